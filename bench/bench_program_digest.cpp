// The engine's self-test hashes the loaded image of its program file once at every start: how
// long that takes for program files of the engine's size and larger.

#include "program_digest.h"

#include "elf_image.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_StampDigest(benchmark::State& state) {
    std::string loaded(static_cast<std::size_t>(state.range(0)), 'x');
    for (std::size_t i = 0; i < loaded.size(); ++i)
        loaded[i] = static_cast<char>(i * 131 % 251);
    const std::string image = qx_test::ElfImage(loaded);
    const std::size_t offset = image.size() / 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(StampDigest(image, offset));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(BM_StampDigest)->Arg(1 << 20)->Arg(4 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
