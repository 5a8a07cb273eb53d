#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan and UBSan into build-fuzz/ and runs
# each for a bounded time (QX_FUZZ_SECONDS, default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${QX_FUZZ_SECONDS:-20}
cmake -S . -B build-fuzz -G Ninja -DQX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz --parallel "$(nproc)"
shopt -s nullglob
targets=(build-fuzz/bin/fuzz_*)
for target in "${targets[@]}"; do
    name=$(basename "$target")
    corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    echo "Fuzzing $name for ${seconds}s"
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=0 "$corpus" 2>build-fuzz/$name.log ||
        { tail -n 60 build-fuzz/$name.log; echo "$name found a fault"; exit 1; }
done
