#include "memory_reuse.h"

#include <malloc.h>

namespace {

// Blocks from this size up (the most the C library allows) are mapped on their own.
constexpr int kOwnMappingFrom = 32 << 20;
// Free memory at the top of the heap up to this size stays with the process.
constexpr int kKeptAtHeapTop = 32 << 20;

} // namespace

void ReuseFreedMemory() {
    // Setting either fixes both: the C library then stops adapting them by itself.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
    mallopt(M_TRIM_THRESHOLD, kKeptAtHeapTop);
}

void ReturnFreedMemory() {
    malloc_trim(0);
}
