#!/usr/bin/env bash
# Installs what the engine needs, builds the engine and its resource library (nothing else),
# and runs it in the foreground on its default schedule file. Ctrl+C stops it. Arguments go
# to the engine: ./run.sh --help says what it takes.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh --engine
build_dir=${QX_BUILD_DIR:-build}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    # A first build: leave out the tests, the benchmarks and the windowed programs, which
    # need packages the engine does not (scripts/build.sh turns them on again).
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQX_TESTS=OFF -DQX_GUI=OFF >/dev/null
fi
cmake --build "$build_dir" --target qxschnts --parallel "$(nproc)"
exec "$build_dir/bin/qxschnts" "$@"
