#!/usr/bin/env bash
# Builds everything and runs the benchmarks: each bench/bench_* program twice, with TZ unset
# (as the installed programs run) and with a zone named (QX_BENCH_ZONE, default
# Europe/Berlin); then the real engine's minute latency, wake-ups and memory side by side
# with the floor program and cron (QX_BENCH_MINUTES, default 8), and the schedule file soak.
# scripts/figures.sh runs the figures of all these as one table.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
export QT_QPA_PLATFORM=offscreen
zone=${QX_BENCH_ZONE:-Europe/Berlin}
for program in build/bin/bench_*; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program") (TZ unset)"
    env -u TZ "$program"
    echo "== $(basename "$program") (TZ=$zone)"
    env TZ="$zone" "$program"
done
echo "== minute latency, wake-ups and memory: engine, floor and cron in the same minutes"
sh bench/minute_latency.sh build "${QX_BENCH_MINUTES:-8}"
echo "== schedule file soak"
sh bench/schedule_soak.sh build "${QX_SOAK_SECONDS:-300}"
