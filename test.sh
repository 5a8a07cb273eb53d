#!/usr/bin/env bash
# Sets up what is missing, builds everything, and runs every test: the fuzz targets for a
# short bounded time under ASan and UBSan, then the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/fuzz.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600
