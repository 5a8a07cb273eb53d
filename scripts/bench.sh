#!/usr/bin/env bash
# Builds everything and runs the benchmarks: each bench/bench_* program, then the real
# engine's tick latency, wake-ups and memory over a few minutes (QX_BENCH_MINUTES, default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
export QT_QPA_PLATFORM=offscreen
for program in build/bin/bench_*; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program"
done
echo "== tick latency"
sh bench/tick_latency.sh build "${QX_BENCH_MINUTES:-3}" 1000
echo "== schedule file soak"
sh bench/schedule_soak.sh build "${QX_SOAK_SECONDS:-300}"
