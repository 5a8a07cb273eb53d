#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (the libraries under test with
# coverage guidance, ASan and UBSan, like the harnesses) and runs each for a bounded time
# (QX_FUZZ_SECONDS, default 20). Each starts from its seeds in tests/fuzz/corpus/<target>/,
# copied into its working corpus build-fuzz/corpus/<target>/ so the repository stays clean,
# and with its dictionary tests/fuzz/<target>.dict. A line per target tells the coverage
# (cov: edges reached) and the executions (#) it reached.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${QX_FUZZ_SECONDS:-20}
cmake -S . -B build-fuzz -G Ninja -DQX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz --parallel "$(nproc)"
# The harnesses write files, and every rewrite is flushed to the disk: in memory, where there
# is a place for it, a run makes several times as many executions.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    TMPDIR=$(mktemp -d /dev/shm/qx_fuzz.XXXXXX)
    export TMPDIR
    trap 'rm -rf "$TMPDIR"' EXIT
fi
shopt -s nullglob
targets=(build-fuzz/bin/fuzz_*)
for target in "${targets[@]}"; do
    name=$(basename "$target")
    corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    seeds=(tests/fuzz/corpus/"$name"/*)
    [ ${#seeds[@]} -eq 0 ] || cp -n "${seeds[@]}" "$corpus"/
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
    [ -f "tests/fuzz/$name.dict" ] && options+=(-dict="tests/fuzz/$name.dict")
    echo "Fuzzing $name for ${seconds}s"
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$target" "${options[@]}" "$corpus" 2>"build-fuzz/$name.log" ||
        { tail -n 60 "build-fuzz/$name.log"; echo "$name found a fault"; exit 1; }
    grep -E '^#[0-9]+' "build-fuzz/$name.log" | tail -n 1 | sed "s/^/  $name: /"
done
