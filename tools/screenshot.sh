#!/usr/bin/env bash
# Starts the schedule editor under Xvfb on a sample schedule of a dozen varied events (or on
# a copy of the schedule file given) and saves pictures of its main window, menus and dialogs.
#   tools/screenshot.sh [build directory] [output directory] [schedule file]
# Defaults: build, build/screenshots. Needs Xvfb (scripts/setup.sh installs it).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="${2:-$build/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

cmake --build "$build" --target qx_screenshot_driver -j2

world="$(mktemp -d /tmp/qx_screenshot.XXXXXX)"
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$world"
}
trap cleanup EXIT

mkdir -p "$world"/{win,cfg,data,home,tmp}
export QX_WINDIR="$world/win" XDG_CONFIG_HOME="$world/cfg" XDG_DATA_HOME="$world/data"
export HOME="$world/home" TMPDIR="$world/tmp" QX_HELP_DIR="$build/bin/help"
export XDG_RUNTIME_DIR="$world/tmp" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb

schedule="$QX_WINDIR/qx_sched.sdf"
given="${3:-}"
[ -z "$given" ] || [ -f "$given" ] || { echo "no schedule file $given" >&2; exit 1; }
event() { # name type units value start end enabled description
    printf '\n[Event:%s]\nEventType=%s\nPeriodUnits=%s\nPeriodValue=%s\nStartTime=%s\n' \
        "$1" "$2" "$3" "$4" "$5"
    [ -n "$6" ] && printf 'EndTime=%s\n' "$6"
    printf 'Enabled=%s\nDescription=%s\nCmdLine=/usr/bin/true\nLogAction=ALWAYS\n' "$7" "$8"
}
{
    printf '[SchedulerSetup]\nLogFile=%s/qx_sched.log\nFileStatus=CHANGES_SEEN\n' "$QX_WINDIR"
    event "Nightly backup" SPAWN DAY 1 "05-06-2030 23:00" "" TRUE "Copy the shares to tape"
    event "Weekly scan" NORRIK WEEK 1 "07-06-2030 02:00" "" TRUE "Scan all local drives"
    printf 'CmdParams= /D=c /REPORT="%s/scan reports/weekly.txt" /NOBOOT /BEEP /ANALYSE /MSG="Weekly scan done" /X\n' "$HOME"
    event "Hourly check" SPAWN HOUR 1 "01-01-2030 00:15" "" TRUE "Check the mail queue"
    event "Quarter hour" SPAWN MINUTE 15 "01-01-2030 00:00" "31-12-2030 23:45" TRUE "Poll the door sensors"
    event "Monthly report" SPAWN MONTH 1 "01-02-2030 06:00" "" TRUE "Build the usage report"
    event "Month end" SPAWN END_OF_MONTH 1 "31-01-2030 22:00" "" TRUE "Close the books"
    event "Server reboot notice" MESSAGE ONCE 1 "20-06-2030 17:30" "" TRUE "Tell everyone about the reboot"
    printf 'CmdParams=The server restarts at six.\nUserToNotify=operators\n'
    event "Old import" SPAWN DAY 2 "01-03-2030 04:00" "" FALSE "Retired import job"
    event "Deep scan" NORRIK MONTH 3 "15-03-2030 01:00" "" FALSE "Scan archives and packed files"
    event "Verifier" CALPEX WEEK 2 "10-06-2030 03:00" "" TRUE "Verify program files"
    event "Lunch reminder" MESSAGE DAY 1 "03-06-2030 12:00" "" TRUE "Lunch is served"
    event "Cleanup temp" SPAWN WEEK 1 "02-06-2030 05:45" "" TRUE "Remove old temporary files"
} >"$schedule"
[ -z "$given" ] || cp "$given" "$schedule"

# A history of runs beside the run log, as the engine records them, for the History dialog:
# start (ms), duration (ms), how it ended, code, output file, event.
mkdir -m 700 "$QX_WINDIR/qx_sched.output"
now=$(( $(date +%s) / 60 * 60 ))
run() { # minutes-ago duration-ms end code output-text event
    local start=$(( (now - $1 * 60) * 1000 )) name=""
    if [ -n "$5" ]; then
        name="$(( now - $1 * 60 ))-$1"
        printf '%b' "$5" >"$QX_WINDIR/qx_sched.output/$name"
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$start" "$2" "$3" "$4" "$name" "$6" >>"$QX_WINDIR/qx_sched.history"
}
run 4320 754210 EXIT 0 "Copied 48213 files (61.2 GiB) to /dev/nst0.\n" "Nightly backup"
run 2880 0 NOSTART 2 "" "Nightly backup"
run 1440 3722050 SIGNAL 9 "Copying /srv/share/projects ...\n" "Nightly backup"
run 60 812400 EXIT 3 "Copied 48190 files (61.1 GiB) to /dev/nst0.\nbackup: 23 files changed while they were read:\n  /srv/share/mail/queue/4711\n  /srv/share/mail/queue/4712\n" "Nightly backup"

# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.1
done

"$build/bin/qx_screenshot_driver" "$out" "$schedule"
echo "Pictures in $out"
