#!/bin/sh
# Tick-to-start latency and idle cost of the real engine, side by side in the same minutes
# with a floor program (a bare absolute timer and posix_spawn of the same job,
# build/bin/minute_floor) and with cron, all starting `sh -c "date +%s.%N"` on every whole minute;
# the schedule on disk. Three engines run: one over a schedule of 1 event, one over 1000 (the
# probe and 999 fillers that are never due), and one over 1000 events of which none is due.
# A bare `sleep` runs beside them as the least a resident process costs. Prints one table:
#   - per runner, the latency after the whole minute, over the minutes;
#   - the wake-ups per minute (context switches of all threads, counted from the middle of
#     one minute to the middle of the next) of the engines and of cron;
#   - the resident memory (VmRSS, sampled every minute, and VmHWM at the end) of the engine
#     with nothing due, of cron and of the bare sleep;
# and, for the engine over 1000 events, its CPU time and the bytes it wrote per minute (one
# program start included). The engines run without TZ, as the service does.
#
#   bench/minute_latency.sh [build directory] [minutes]
#
# `minutes` (default 8, or QX_BENCH_MINUTES) are measured after one minute of settling.
# Cron is installed with apt when missing, started when not running and then stopped again;
# the root crontab gets one line for the run and is put back as it was. Needs root for cron
# (without it, cron is left out). The work directory lies under QX_BENCH_DISK_DIR (default
# /var/tmp, on disk rather than tmpfs). With QX_FIGURES set, the table's lines are also
# appended to the file it names (see bench/figures.h) for scripts/figures.sh.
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

# Starts an engine on the schedule in a directory; its process id is left in `started`.
start_engine() {
    dir=$1
    env -u TZ -u NOTIFY_SOCKET QX_WINDIR="$dir" QX_SYSLOG_SOCKET="$dir/no_syslog" \
        "$bin/qxschnts" > "$dir/starts.txt" 2>&1 &
    started=$!
    pids="$pids $started"
}

probe_schedule "$work/one" 1 "$start_text"
probe_schedule "$work/thousand" 1000 "$start_text"
probe_schedule "$work/idle" 1000 "$(date -d "+30 days" '+%d-%m-%Y %H:%M')"
start_engine "$work/one"
engine_one=$started
start_engine "$work/thousand"
engine_thousand=$started
start_engine "$work/idle"
engine_idle=$started
"$bin/minute_floor" $((minutes + 2)) sh -c 'date +%s.%N' > "$work/floor.txt" 2>&1 &
pids="$pids $!"
sleep $(( last + 120 - now )) &
bare_sleep=$!
pids="$pids $bare_sleep"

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
# Context switches of all threads of a process, and one of its memory figures in KiB.
switches() { cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ { s += $2 } END { print s }'; }
memory_kib() { awk -v key="$2:" '$1 == key { print $2 }' /proc/"$1"/status; }

# Samples in the middle of every minute, from half a minute before the first measured whole
# minute to half a minute after the last: each interval between two holds one measured tick.
cron_pid=
sample=0
while [ $sample -le "$minutes" ]; do
    wait_for=$(( first - 30 + 60 * sample - $(date +%s) ))
    if [ $wait_for -gt 0 ]; then sleep $wait_for; fi
    if [ $sample = 0 ]; then
        cpu_before=$(cpu_ns "$engine_thousand")
        written_before=$(written "$engine_thousand")
        if [ -n "$with_cron" ]; then cron_pid=$(pgrep -o -x cron || true); fi
    fi
    for runner in one idle cron sleep; do
        case $runner in
        one) pid=$engine_one ;;
        idle) pid=$engine_idle ;;
        cron) pid=$cron_pid ;;
        sleep) pid=$bare_sleep ;;
        esac
        if [ -n "$pid" ] && [ -d /proc/"$pid" ]; then
            switches "$pid" >> "$work/switches.$runner"
            memory_kib "$pid" VmRSS >> "$work/rss.$runner"
        fi
    done
    sample=$((sample + 1))
done
cpu_after=$(cpu_ns "$engine_thousand")
written_after=$(written "$engine_thousand")
for runner in idle cron sleep; do
    case $runner in idle) pid=$engine_idle ;; cron) pid=$cron_pid ;; sleep) pid=$bare_sleep ;; esac
    if [ -n "$pid" ] && [ -d /proc/"$pid" ]; then memory_kib "$pid" VmHWM > "$work/hwm.$runner"; fi
done

# Samples on one line: the latencies in ms after the whole minute of the measured minutes,
# the differences between successive counts, or the values of a file as they are.
latencies() {
    [ -f "$1" ] || return 0
    grep -E '^[0-9]+\.[0-9]+$' "$1" | awk -v first="$first" -v last="$last" '
    {
        whole = int($1 / 60) * 60
        if (whole < first || whole > last) next
        printf "%s%.3f", sep, ($1 - whole) * 1000
        sep = " "
    }'
}
differences() {
    [ -f "$1" ] || return 0
    awk 'NR > 1 { printf "%s%d", sep, $1 - previous; sep = " " } { previous = $1 }' "$1"
}
values() {
    [ -f "$1" ] || return 0
    paste -s -d ' ' "$1"
}

table=$work/figures.tsv
figure() { printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" "$6" >> "$table"; }
section="1 Tick-to-start latency after the whole minute, $minutes minutes"
for engine in one thousand; do
    case $engine in one) row="engine, 1 event" ;; thousand) row="engine, 1000 events" ;; esac
    figure "$section" "$row" subject "$row" ms "$(latencies "$work/$engine/probe.txt")"
    figure "$section" "$row" reference "floor: bare timer + spawn" ms "$(latencies "$work/floor.txt")"
    if [ -n "$with_cron" ]; then
        figure "$section" "$row" reference "cron, same job" ms "$(latencies "$work/cron.txt")"
    fi
done
section="4 Running engine: wake-ups and resident memory"
cron_label="cron, same minutes (one job a minute)"
for engine in idle one; do
    case $engine in
    idle) row="wake-ups: engine, 1000 events, none due" ;;
    one) row="wake-ups: engine, 1 event due every minute" ;;
    esac
    figure "$section" "$row" subject "$row" "per min" "$(differences "$work/switches.$engine")"
    if [ -n "$with_cron" ]; then
        figure "$section" "$row" reference "$cron_label" "per min" "$(differences "$work/switches.cron")"
    fi
done
for measure in rss hwm; do
    case $measure in
    rss) row="VmRSS: engine, 1000 events, none due" ;;
    hwm) row="VmHWM: engine, 1000 events, none due" ;;
    esac
    figure "$section" "$row" subject "$row" KiB "$(values "$work/$measure.idle")"
    if [ -n "$with_cron" ]; then
        figure "$section" "$row" reference "$cron_label" KiB "$(values "$work/$measure.cron")"
    fi
    figure "$section" "$row" reference "bare sleep process" KiB "$(values "$work/$measure.sleep")"
done

echo "$(date -d "@$first" '+%H:%M')-$(date -d "@$last" '+%H:%M') UTC (TZ unset)"
awk -F '\t' -f "$(dirname "$0")/figures_table.awk" "$table"
if [ -n "${QX_FIGURES:-}" ]; then cat "$table" >> "$QX_FIGURES"; fi
awk -v cpu=$((cpu_after - cpu_before)) -v bytes=$((written_after - written_before)) -v m="$minutes" 'BEGIN {
    printf "engine over 1000 events, per minute (one program start included): %.3f ms CPU, %.0f bytes written\n", cpu / 1e6 / m, bytes / m }'
