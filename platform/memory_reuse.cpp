#include "memory_reuse.h"

#include <malloc.h>

namespace {

// Blocks from this size up are mapped on their own (and unmapped when freed).
constexpr int kOwnMappingFrom = 1 << 20;
// Free memory at the top of the heap up to this size stays with the process.
constexpr int kKeptAtHeapTop = 2 << 20;

} // namespace

void ReuseFreedMemory() {
    // Setting either fixes both: the C library then stops adapting them by itself.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
    mallopt(M_TRIM_THRESHOLD, kKeptAtHeapTop);
}
