#!/usr/bin/env bash
# Configures and builds the whole system, its tests and benchmarks included, into build/
# (or $QX_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QX_BUILD_DIR:-build}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_WERROR=$werror \
    -DQX_TESTS=ON -DQX_GUI=ON >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
