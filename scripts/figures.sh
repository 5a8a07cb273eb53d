#!/usr/bin/env bash
# Builds the engine and the benchmarks, runs them, and prints one table of every figure, each
# against its reference measured in the same run:
#   1 tick-to-start latency of the running engine, against a bare timer plus spawn and
#     against cron starting the same job in the same minutes;
#   2 the full read and the save-all of a schedule of 1000 events, against one plain parse
#     and one plain write of the same file;
#   3 a minute pass with nothing due at 10, 100, 1000 and 10000 events, against the least a
#     pass can do (read the clock, stat the file) and against one plain parse of the file;
#   4 wake-ups and resident memory of the running engine, against cron in the same minutes
#     and a bare sleep process;
#   5 the editor's load and its event list's refresh at 1000 events, against a plain parse
#     and a plain QTreeWidget fill;
#   6 the parse of adversarial files, against a normal schedule of the same size.
# For each: the number of samples, their minimum, median and maximum, and the ratio of the
# subject's median to the reference's. A benchmark sample is the mean real time per
# iteration of one repetition (QX_FIGURES_REPETITIONS, default 5). The repetitions of a
# subject and of its reference take turns in random order, so that a machine that slows
# down or speeds up during the run moves both alike and leaves their ratio. The benchmarks
# run with TZ unset, as the installed programs do, and the full reads of row 2 also with a
# zone named.
#
#   scripts/figures.sh [minutes] [table file]
#
# `minutes` (default 5) are the measured minutes of rows 1 and 4; the whole command takes
# about that many minutes plus five. Run it as root: bench/minute_latency.sh then installs
# and starts cron for the run and stops it after; without root the cron references are left
# out. The table is printed at the end and also saved to `table file` when one is named; the
# programs' own output is kept in <build>/figures.log, the raw samples in
# <build>/figures.tsv.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-5}
saved=${2:-}
build=${QX_BUILD_DIR:-build}
repetitions=${QX_FIGURES_REPETITIONS:-5}

scripts/setup.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_TESTS=ON \
        -DQX_GUI=ON >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" --target qxschnts minute_floor \
    bench_schedule_file bench_engine_tick bench_editor_load bench_schedule_view \
    bench_file_shapes >/dev/null

build=$(cd "$build" && pwd)
log=$build/figures.log
lines=$build/figures.tsv
: > "$log"
: > "$lines"
failed=0

# Runs the benchmarks of one program whose names match a filter; its rows go to $lines.
# With TZ unset, unless $zone names one.
zone=
run() {
    echo "== $1${zone:+ (TZ=$zone)}" | tee -a "$log"
    if ! env -u TZ ${zone:+TZ=$zone} QX_FIGURES="$lines" QT_QPA_PLATFORM=offscreen \
        "$build/bin/$1" --benchmark_filter="$2" --benchmark_repetitions="$repetitions" \
        --benchmark_enable_random_interleaving=true \
        >> "$log" 2>&1; then
        echo "$1 failed, see $log" >&2
        failed=1
    fi
}
run bench_schedule_file 'BM_(PlainParse|PlainWrite|EditorRead|EngineRead|EditorSave|EditorSaveWrites)/'
# The full reads again with a zone named, in the same run.
zone=Europe/Berlin run bench_schedule_file 'BM_(PlainParse|EditorRead|EngineRead)/'
run bench_engine_tick 'BM_(IdlePass|ClockAndStat|PlainParse)/'
run bench_editor_load 'BM_(ReloadDocument|OpenSchedule|PlainParse)/1000'
run bench_schedule_view 'BM_(ViewFill|ViewRefreshAfterOneChange|PlainTreeWidgetFill)'
run bench_file_shapes '^Parse/.*/2048KiB'

echo "== minute latency, wake-ups and memory: $minutes minutes after one of settling" |
    tee -a "$log"
if ! QX_FIGURES="$lines" sh bench/minute_latency.sh "$build" "$minutes" >> "$log" 2>&1; then
    echo "bench/minute_latency.sh failed, see $log" >&2
    failed=1
fi

table() {
    echo "Figures of $(git describe --always --dirty 2>/dev/null || echo '?') on $(hostname)," \
        "$(nproc) cores, $(date -u '+%Y-%m-%d %H:%M') UTC"
    echo "Benchmark samples: mean real time per iteration of one repetition." \
        "Ratio: subject median / reference median."
    sort -s -t "$(printf '\t')" -k1,1n "$lines" | awk -F '\t' -f bench/figures_table.awk
}
echo
if [ -n "$saved" ]; then table | tee "$saved"; else table; fi
exit $failed
