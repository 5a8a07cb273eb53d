#!/bin/sh
# Runs the real engine for a few minutes over a schedule of 1000 events, one of which starts
# a program every minute, and reports:
#   - tick-to-start latency: how long after the whole minute the program had started
#     (median and worst over the minutes);
#   - idle cost: the engine's wake-ups (context switches of all its threads) between ticks,
#     from 5 s after a whole minute to 5 s before the next, and over whole minutes; its
#     resident memory with the events loaded.
#
#   bench/tick_latency.sh [build directory] [minutes] [events]
#
# `events` (default 1000) is the size of the schedule: the probe and never-due fillers.
# Runs in a temporary directory of its own; touches no system file.
set -eu

build=${1:-build}
minutes=${2:-4}
events=${3:-1000}
engine=$(cd "$build/bin" && pwd)/qxschnts
[ -x "$engine" ] || { echo "no engine at $engine" >&2; exit 1; }

work=$(mktemp -d /tmp/qx_latency_XXXXXX)
engine_pid=
cleanup() {
    [ -n "$engine_pid" ] && kill "$engine_pid" 2>/dev/null && wait "$engine_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

. "$(dirname "$0")/probe_schedule.sh"
probe_schedule "$work" "$events" "$(date -d "@$(( ($(date +%s) / 60 + 1) * 60 ))" '+%d-%m-%Y %H:%M')"

# In the console, not as a service: no NOTIFY_SOCKET at all.
env -u NOTIFY_SOCKET QX_WINDIR="$work" QX_SYSLOG_SOCKET="$work/no_syslog" \
    "$engine" > "$work/console.txt" 2>&1 &
engine_pid=$!

switches() {
    total=0
    for status in /proc/"$engine_pid"/task/*/status; do
        v=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$status")
        n=$(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "$status")
        total=$((total + v + n))
    done
    echo $total
}

# Let the first tick pass, then count between two ticks, then over whole minutes.
sleep $(( 60 - $(date +%s) % 60 + 5 ))
idle_start=$(switches)
sleep 50
idle_end=$(switches)
sleep 7
start_switches=$(switches)
sleep $(( (minutes - 1) * 60 ))
end_switches=$(switches)
rss=$(awk '/^VmRSS/ {print $2 " " $3}' /proc/"$engine_pid"/status)

grep -E '^[0-9]+\.[0-9]+$' "$work/console.txt" | awk -v minutes=$((minutes - 1)) \
    -v switches=$((end_switches - start_switches)) -v idle=$((idle_end - idle_start)) \
    -v rss="$rss" -v events="$events" '
{
    whole = int($1 / 60) * 60
    ms[NR] = ($1 - whole) * 1000
}
END {
    n = NR
    if (n == 0) { print "no program start seen"; exit 1 }
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (ms[j] < ms[i]) { t = ms[i]; ms[i] = ms[j]; ms[j] = t }
    median = (n % 2) ? ms[(n + 1) / 2] : (ms[n / 2] + ms[n / 2 + 1]) / 2
    printf "tick-to-start latency over %d minutes: median %.1f ms, worst %.1f ms\n", n, median, ms[n]
    printf "engine context switches between two ticks (50 s): %d\n", idle
    printf "engine context switches (all threads): %d in %d minutes, %.1f per minute, ticks included\n", switches, minutes, switches / minutes
    printf "engine resident memory with %d events: %s\n", events, rss
}'

if command -v cron >/dev/null 2>&1; then
    echo "cron is installed; its latency is not measured by this script"
else
    echo "cron is not installed here: no side-by-side figure"
fi
