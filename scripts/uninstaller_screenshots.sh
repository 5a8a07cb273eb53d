#!/usr/bin/env bash
# Runs the built qxuninst for real under a virtual X server (Xvfb) in a relocated system tree
# and takes a picture of each step a user sees: the window with the confirmation (dialog 102),
# the directory options (131), the outcome (129) and the restart question (6456), which is
# answered "Don't Restart Now". Needs Xvfb, xwd and xdotool (packages xvfb, x11-apps, xdotool)
# and netpbm's xwdtopnm, pnmpaste and pnmtopng.
#   scripts/uninstaller_screenshots.sh [build dir] [picture dir]
set -euo pipefail

build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-screenshots}")
for tool in Xvfb xwd xdotool xwdtopnm pnmpaste pnmtopng; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
mkdir -p "$out"

tree=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$tree"
}
trap cleanup EXIT

# The relocated system: its registry store, the toolkit directory with the programs and a
# file list, the program group; nothing outside $tree is touched.
toolkit="$tree/root/opt/Quorvex Zandrel"
mkdir -p "$toolkit" "$tree/home/data/applications/Quorvex Zandrel" "$tree/stand-ins" "$tree/win"
cp "$build/bin/qxuninst" "$build/bin/qxschnts" "$build/bin/libqx_schui.so" "$toolkit/"
echo sample > "$toolkit/qx_sched"
printf '[Files]\n0=%s\n' "$toolkit/qx_sched" > "$toolkit/qxuninst.dat"
printf '[Desktop Entry]\n' > "$tree/home/data/applications/Quorvex Zandrel/qx_sched.desktop"
# A service manager that only records what it was asked.
printf '#!/bin/sh\necho "$*" >> "%s/systemctl.calls"\nexit 3\n' "$tree" > "$tree/stand-ins/systemctl"
chmod 755 "$tree/stand-ins/systemctl"

export QX_SYSTEM_ROOT="$tree/root" HOME="$tree/home" XDG_CONFIG_HOME="$tree/home/config"
export XDG_DATA_HOME="$tree/home/data" QX_WINDIR="$tree/win" QX_SYSLOG_SOCKET="$tree/no-syslog"
export PATH="$tree/stand-ins:/usr/bin:/bin" QT_QPA_PLATFORM=xcb

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# The screen as a user sees it: the root window, with each dialog read from its own window
# and pasted in place (without a window manager a dialog's pixels do not reach the root's).
shot() {
    sleep 1
    xwd -root -silent | xwdtopnm 2>/dev/null > "$tree/screen.pnm"
    local window
    for window in $(xdotool search --onlyvisible --name '^Uninstaller$'); do
        eval "$(xdotool getwindowgeometry --shell "$window")"
        xwd -id "$window" -silent | xwdtopnm 2>/dev/null > "$tree/window.pnm"
        pnmpaste "$tree/window.pnm" "$X" "$Y" "$tree/screen.pnm" > "$tree/pasted.pnm"
        mv "$tree/pasted.pnm" "$tree/screen.pnm"
    done
    pnmtopng "$tree/screen.pnm" > "$out/$1.png"
    echo "$out/$1.png"
}
# Gives the newest window called "Uninstaller" the keyboard and presses a key in it.
press() {
    local window
    window=$(xdotool search --sync --onlyvisible --name '^Uninstaller$' | tail -n 1)
    xdotool windowfocus --sync "$window" key "$1"
    sleep 0.5
}

"$toolkit/qxuninst" &
program_pid=$!
xdotool search --sync --onlyvisible --name '^Uninstaller$' >/dev/null
shot uninstaller-102
press Return
shot uninstaller-131
press Return
shot uninstaller-129
press Return
shot uninstaller-6456
press Escape
wait "$program_pid"
program_pid=""
