#!/bin/sh
# Tick-to-start latency of the real engine, side by side in the same minutes with a floor
# program (a bare absolute timer and posix_spawn of the same job, build/bin/minute_floor) and
# with cron, all starting `date +%s.%N` on every whole minute; the schedule on disk. Two
# engines run: one over a schedule of 1 event, one over 1000 (the probe and 999 fillers that
# are never due). Reports, per runner, the latency after the whole minute (min, median, max
# over the minutes) and, for the engine over 1000 events, its CPU time and the bytes it wrote
# per minute (one program start included). The engines run without TZ, as the service does.
#
#   bench/minute_latency.sh [build directory] [minutes]
#
# `minutes` (default 8, or QX_BENCH_MINUTES) are measured after one minute of settling.
# Cron is installed with apt when missing, started when not running and then stopped again;
# the root crontab gets one line for the run and is put back as it was. Needs root for cron
# (without it, cron is left out). The work directory lies under QX_BENCH_DISK_DIR (default
# /var/tmp, on disk rather than tmpfs).
set -eu

build=${1:-build}
minutes=${2:-${QX_BENCH_MINUTES:-8}}
bin=$(cd "$build/bin" && pwd)
[ -x "$bin/qxschnts" ] && [ -x "$bin/minute_floor" ] || {
    echo "build qxschnts and minute_floor first" >&2
    exit 1
}

work=$(mktemp -d "${QX_BENCH_DISK_DIR:-/var/tmp}/qx_minute_XXXXXX")
pids=
cron_started=
crontab_saved=
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    for pid in $pids; do wait "$pid" 2>/dev/null || true; done
    if [ -n "$crontab_saved" ]; then
        if [ -s "$work/crontab.saved" ]; then crontab "$work/crontab.saved"; else crontab -r 2>/dev/null || true; fi
    fi
    if [ -n "$cron_started" ] && [ -f /var/run/crond.pid ]; then
        kill "$(cat /var/run/crond.pid)" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

now=$(date +%s)
# Settling: the minute after the next one is the first measured.
first=$(( (now / 60 + 2) * 60 ))
last=$(( first + (minutes - 1) * 60 ))
start_text=$(date -d "@$first" '+%d-%m-%Y %H:%M')

. "$(dirname "$0")/probe_schedule.sh"

start_engine() {
    dir=$1
    env -u TZ -u NOTIFY_SOCKET QX_WINDIR="$dir" QX_SYSLOG_SOCKET="$dir/no_syslog" \
        "$bin/qxschnts" > "$dir/starts.txt" 2>&1 &
    pids="$pids $!"
    echo $!
}

probe_schedule "$work/one" 1 "$start_text"
probe_schedule "$work/thousand" 1000 "$start_text"
engine_one=$(start_engine "$work/one")
engine_thousand=$(start_engine "$work/thousand")
"$bin/minute_floor" $((minutes + 2)) date +%s.%N > "$work/floor.txt" 2>&1 &
pids="$pids $!"

with_cron=
if [ "$(id -u)" = 0 ]; then
    if ! command -v cron >/dev/null 2>&1; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq cron > "$work/apt.txt" 2>&1 ||
            echo "cron could not be installed (see apt)" >&2
    fi
    if command -v cron >/dev/null 2>&1; then
        crontab -l > "$work/crontab.saved" 2>/dev/null || : > "$work/crontab.saved"
        crontab_saved=1
        { cat "$work/crontab.saved"; echo "* * * * * date +\\%s.\\%N >> $work/cron.txt"; } |
            crontab -
        if ! pgrep -x cron >/dev/null 2>&1; then
            cron && cron_started=1
        fi
        with_cron=1
    fi
else
    echo "not root: cron is left out" >&2
fi

# CPU time (ns) and bytes handed to write calls of the engine over 1000 events, summed over
# its threads (the process's own figures would include the reaped probes' output).
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { print s }'; }
written() { cat /proc/"$1"/task/*/io | awk '/^wchar/ { s += $2 } END { print s }'; }

sleep $(( first - $(date +%s) - 5 ))
cpu_before=$(cpu_ns "$engine_thousand")
written_before=$(written "$engine_thousand")
sleep $(( last + 55 - $(date +%s) ))
cpu_after=$(cpu_ns "$engine_thousand")
written_after=$(written "$engine_thousand")

# Latency in ms after the whole minute, for the measured minutes only.
report() {
    name=$1
    file=$2
    [ -f "$file" ] || { printf '%-26s no starts seen\n' "$name"; return; }
    grep -E '^[0-9]+\.[0-9]+$' "$file" | awk -v first="$first" -v last="$last" -v name="$name" '
    {
        whole = int($1 / 60) * 60
        if (whole < first || whole > last) next
        ms[++n] = ($1 - whole) * 1000
    }
    END {
        if (n == 0) { printf "%-26s no starts seen\n", name; exit }
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (ms[j] < ms[i]) { t = ms[i]; ms[i] = ms[j]; ms[j] = t }
        median = (n % 2) ? ms[(n + 1) / 2] : (ms[n / 2] + ms[n / 2 + 1]) / 2
        printf "%-26s %2d minutes  min %8.1f ms  median %8.1f ms  max %8.1f ms\n", name, n, ms[1], median, ms[n]
    }'
}

echo "tick-to-start latency, $(date -d "@$first" '+%H:%M')-$(date -d "@$last" '+%H:%M') UTC, schedule in $work (TZ unset)"
report "floor (timer + spawn)" "$work/floor.txt"
report "engine, 1 event" "$work/one/starts.txt"
report "engine, 1000 events" "$work/thousand/starts.txt"
if [ -n "$with_cron" ]; then report "cron" "$work/cron.txt"; fi
median_of() {
    grep -E '^[0-9]+\.[0-9]+$' "$1" | awk -v first="$first" -v last="$last" '
    { whole = int($1 / 60) * 60; if (whole >= first && whole <= last) print ($1 - whole) * 1000 }' |
        sort -n | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
floor=$(median_of "$work/floor.txt")
for engine in one thousand; do
    m=$(median_of "$work/$engine/starts.txt")
    [ -n "$m" ] && [ -n "$floor" ] &&
        awk -v e="$m" -v f="$floor" -v name="$engine" 'BEGIN {
            printf "engine (%s) median / floor median = %.2f (target <= 1.2)\n", name, e / f }'
done
awk -v cpu=$((cpu_after - cpu_before)) -v bytes=$((written_after - written_before)) -v m="$minutes" 'BEGIN {
    printf "engine over 1000 events, per minute (one program start included): %.3f ms CPU, %.0f bytes written\n", cpu / 1e6 / m, bytes / m }'
