#!/bin/sh
# Runs the real engine for a few minutes over a schedule of 1000 events, one of which starts
# a program every minute, and reports:
#   - tick-to-start latency: how long after the whole minute the program had started
#     (median and worst over the minutes);
#   - idle cost: the engine's wake-ups (context switches of all its threads) per minute, and
#     its resident memory with 1000 events loaded.
#
#   bench/tick_latency.sh [build directory] [minutes]
#
# Runs in a temporary directory of its own; touches no system file.
set -eu

build=${1:-build}
minutes=${2:-4}
engine=$(cd "$build/bin" && pwd)/qxschnts
[ -x "$engine" ] || { echo "no engine at $engine" >&2; exit 1; }

work=$(mktemp -d /tmp/qx_latency_XXXXXX)
engine_pid=
cleanup() {
    [ -n "$engine_pid" ] && kill "$engine_pid" 2>/dev/null && wait "$engine_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The probe prints its own start time on the engine's standard output.
first=$(date -d "@$(( ($(date +%s) / 60 + 1) * 60 ))" '+%d-%m-%Y %H:%M')
far=$(date -d "+30 days" '+%d-%m-%Y %H:%M')
{
    printf '[SchedulerSetup]\nLogFile=%s/qx_sched.log\nFileStatus=CHANGES_MADE\n\n' "$work"
    printf '[Event:Probe]\nStartTime=%s\nEndTime= \nWeekendDisable=FALSE\nEnabled=TRUE\n' "$first"
    printf 'PeriodUnits=MINUTE\nPeriodValue=1\nEventType=SPAWN\nCmdLine=date\n'
    printf 'CmdParams=+%%s.%%N\nWindowType=HIDDEN\nLogAction=NEVER\n\n'
    i=1
    while [ $i -lt 1000 ]; do
        printf '[Event:Filler %d]\nDescription=Never due in this run\nStartTime=%s\n' $i "$far"
        printf 'EndTime= \nWeekendDisable=FALSE\nEnabled=TRUE\nPeriodUnits=DAY\nPeriodValue=1\n'
        printf 'EventType=SPAWN\nCmdLine=true\nCmdParams=/scan %%HOST\nWindowType=NORMAL\n'
        printf 'TargetMachine=LOCAL\nUserToNotify= \nLogAction=ALWAYS\n\n'
        i=$((i + 1))
    done
} > "$work/qx_sched.sdf"
chmod 0644 "$work/qx_sched.sdf"

QX_WINDIR=$work QX_SYSLOG_SOCKET=$work/no_syslog NOTIFY_SOCKET= \
    "$engine" > "$work/console.txt" 2>&1 &
engine_pid=$!
unset NOTIFY_SOCKET 2>/dev/null || true

switches() {
    total=0
    for status in /proc/"$engine_pid"/task/*/status; do
        v=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$status")
        n=$(awk '/^nonvoluntary_ctxt_switches/ {print $2}' "$status")
        total=$((total + v + n))
    done
    echo $total
}

# Let the first tick pass, then count from there.
sleep $(( 60 - $(date +%s) % 60 + 2 ))
start_switches=$(switches)
sleep $(( minutes * 60 ))
end_switches=$(switches)
rss=$(awk '/^VmRSS/ {print $2 " " $3}' /proc/"$engine_pid"/status)

grep -E '^[0-9]+\.[0-9]+$' "$work/console.txt" | awk -v minutes="$minutes" \
    -v switches=$((end_switches - start_switches)) -v rss="$rss" '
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
    printf "engine wake-ups (all threads): %d in %d minutes, %.1f per minute\n", switches, minutes, switches / minutes
    printf "engine resident memory with 1000 events: %s\n", rss
}'

if command -v cron >/dev/null 2>&1; then
    echo "cron is installed; its latency is not measured by this script"
else
    echo "cron is not installed here: no side-by-side figure"
fi
