#!/usr/bin/env bash
# Sets up what is missing, builds everything, and runs every test: the whole test suite
# first, so that a failing test is the first thing reported, then the fuzz targets for a
# short bounded time under ASan and UBSan. The fuzz targets run even after a failing test,
# so one run tells about both; the exit status is not 0 when either failed.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
tests=0
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600 || tests=$?
fuzz=0
scripts/fuzz.sh || fuzz=$?
[ "$tests" -eq 0 ] || echo "test.sh: the test suite failed (status $tests)" >&2
[ "$fuzz" -eq 0 ] || echo "test.sh: a fuzz target failed (status $fuzz)" >&2
[ "$tests" -eq 0 ] && [ "$fuzz" -eq 0 ]
