#!/usr/bin/env bash
# Tries the Debian package the way an administrator would, in a small Debian system booted
# with a real systemd: installs it with apt-get and checks that the service runs, runs jobs
# at their minute (one written into root's schedule, one planned with the editor), comes back
# after a crash, stops cleanly, runs a user's own engine as a user service, and that a purge
# leaves nothing behind. The project's service cycle test runs there too, with the real
# manager.
#
#   scripts/systemd_check.sh [package .deb]
#   scripts/systemd_check.sh --prepare        (only makes the Debian system)
#
# Without an argument it uses build/package/quorvex_<version>_<arch>.deb, building it with
# scripts/package.sh first when it is not there. Needs root. The Debian system is made once
# with debootstrap from the mirror that apt uses here and kept in
# $QX_SYSTEMD_CHECK_CACHE (default /var/cache/quorvex-systemd-check); each run boots a
# throw-away copy of it (an overlay) with systemd-nspawn and removes it at the end.
# Each check prints "ok" or "FAILED"; the exit status is 0 only when all passed.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build_dir=$(mkdir -p "${QX_BUILD_DIR:-build}" && cd "${QX_BUILD_DIR:-build}" && pwd)
cache=${QX_SYSTEMD_CHECK_CACHE:-/var/cache/quorvex-systemd-check}
began=$(date +%s)

say() { printf '%s\n' "$*"; }
die() {
    say "systemd check: $*" >&2
    exit 1
}
[ "$(id -u)" = 0 ] || die "needs root (debootstrap, mounts and systemd-nspawn)"

missing=()
for tool in debootstrap:debootstrap systemd-nspawn:systemd-container nsenter:util-linux; do
    command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "Installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

# --- The Debian system, made once. ---

# Debian's mirror and release as apt uses them here.
mirror=$({ cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } | awk '
        /^deb / && $2 ~ /debian\/?$/ { print $2; exit }
        /^URIs:/ && $2 ~ /debian\/?$/ { print $2; exit }')
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
# What the system holds besides the minimal base: systemd with its log-in manager, and the
# run-time libraries of the package and of the programs that drive the checks, so that
# installing the package needs nothing from the network.
include=systemd,systemd-sysv,dbus,libpam-systemd,procps,libqt6widgets6,libqt6gui6,libqt6network6,fonts-dejavu-core
extra="libqt6test6 man-db"
base_id="$suite $mirror $include $extra user:ann 1"
base=$cache/base
if [ "$(cat "$base/.qx-base" 2>/dev/null)" != "$base_id" ]; then
    started=$(date +%s)
    rm -rf "$base"
    mkdir -p "$cache"
    if [ ! -e "$cache/base.tmp/.qx-debootstrap-done" ]; then
        rm -rf "$cache/base.tmp"
        say "Making the Debian system ($suite from $mirror) in $cache: a few minutes, once"
        debootstrap --variant=minbase --include="$include" "$suite" "$cache/base.tmp" "$mirror" \
            >"$cache/debootstrap.log" 2>&1 || die "debootstrap failed, see $cache/debootstrap.log"
        touch "$cache/base.tmp/.qx-debootstrap-done"
    fi
    # shellcheck disable=SC2086
    systemd-nspawn --register=no --keep-unit -q -M qxcheck-prepare -D "$cache/base.tmp" sh -c "
        set -e
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends $extra >/dev/null
        apt-get clean
        id ann >/dev/null 2>&1 || useradd -m -s /bin/sh ann
        echo qxcheck >/etc/hostname" >"$cache/prepare.log" 2>&1 ||
        die "preparing the system failed, see $cache/prepare.log"
    echo "$base_id" >"$cache/base.tmp/.qx-base"
    mv "$cache/base.tmp" "$base"
    say "The Debian system took $(($(date +%s) - started)) s to make"
fi
[ "${1:-}" != --prepare ] || exit 0


# --- The package and the programs that drive the checks. ---

deb=${1:-}
if [ -z "$deb" ]; then
    version=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
    deb=$build_dir/package/quorvex_${version}_$(dpkg --print-architecture).deb
    [ -f "$deb" ] || scripts/package.sh "$build_dir/package"
fi
[ -f "$deb" ] || die "no package $deb"
deb=$(realpath "$deb")
# The editor's code planning a job on root's schedule, and the service cycle test; both run
# inside from the build tree, which the system sees at the same path.
if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_TESTS=ON \
        -DQX_GUI=ON >/dev/null
fi
cmake --build "$build_dir" --target qx_plan_driver qx_cycle_tests --parallel "$(nproc)" \
    >/dev/null || die "the editor's driver and the cycle test do not build"
plan_driver=$(find "$build_dir" -name qx_plan_driver -type f -perm -u+x | head -n 1)
cycle_tests=$(find "$build_dir" -name qx_cycle_tests -type f -perm -u+x | head -n 1)

# --- A throw-away copy of it, booted. ---

run=$(mktemp -d "$cache/run.XXXXXX")
root=$run/root
mkdir -p "$run/upper" "$run/work" "$root"
nspawn_pid=
cleanup() {
    if [ -n "$nspawn_pid" ] && kill -0 "$nspawn_pid" 2>/dev/null; then
        kill -TERM "$nspawn_pid" 2>/dev/null || true
        for _ in $(seq 1 60); do
            kill -0 "$nspawn_pid" 2>/dev/null || break
            sleep 0.5
        done
        kill -KILL "$nspawn_pid" 2>/dev/null || true
        wait "$nspawn_pid" 2>/dev/null || true
    fi
    mountpoint -q "$root" && umount "$root"
    rm -rf "$run"
}
trap cleanup EXIT
mount -t overlay overlay -o "lowerdir=$base,upperdir=$run/upper,workdir=$run/work" "$root" ||
    cp -a "$base/." "$root/"

boot_began=$(date +%s)
systemd-nspawn --register=no --keep-unit --boot -q -D "$root" -M qxcheck --console=passive \
    --bind-ro="$build_dir" </dev/null >"$run/nspawn.log" 2>&1 &
nspawn_pid=$!
leader=
for _ in $(seq 1 100); do
    leader=$(pgrep -P "$nspawn_pid" | head -n 1 || true)
    [ -n "$leader" ] && [ "$(cat "/proc/$leader/comm" 2>/dev/null)" = systemd ] && break
    leader=
    sleep 0.2
done
[ -n "$leader" ] || die "the system did not boot: $(cat "$run/nspawn.log")"

# A command inside, as root with a clean environment; `as USER command...` as that user.
box() {
    nsenter -t "$leader" -a -r -w env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 TERM=dumb "$@"
}
as_user() {
    local user=$1 uid
    shift
    uid=$(box id -u "$user")
    nsenter -t "$leader" -a -r -w env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="/home/$user" \
        USER="$user" LOGNAME="$user" XDG_RUNTIME_DIR="/run/user/$uid" LANG=C.UTF-8 \
        setpriv --reuid="$user" --regid="$user" --init-groups "$@"
}

passed=0
failed=0
results=()
check() { # description, then a command that succeeds when the check holds
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        results+=("ok      $what")
        say "ok      $what"
    else
        failed=$((failed + 1))
        results+=("FAILED  $what")
        say "FAILED  $what"
    fi
}
# Waits up to $1 seconds for a command to succeed.
within() {
    local limit=$1 until
    shift
    until=$(($(date +%s) + limit))
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -lt "$until" ] || return 1
        sleep 1
    done
}
contains() { grep -qF -- "$2" <<<"$1"; }

# The manager answers once it has set itself up; then it says when the boot is over.
system_state() { box timeout 120 systemctl is-system-running --wait 2>/dev/null || true; }
manager_answers() {
    case "$(box systemctl is-system-running 2>/dev/null)" in
    initializing | starting | running | degraded | maintenance) return 0 ;;
    *) return 1 ;;
    esac
}
booted() {
    local state
    within 60 manager_answers || true
    state=$(system_state)
    say "        the system is $state"
    [ "$state" = running ] || [ "$state" = degraded ]
}
check "the system boots under systemd" booted
boot_seconds=$(($(date +%s) - boot_began))

# --- Install. ---

cp "$deb" "$root/root/"
installed() {
    box env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/root/$(basename "$deb")" \
        >"$run/install.log" 2>&1 || { tail -n 20 "$run/install.log"; return 1; }
}
check "apt-get installs $(basename "$deb")" installed
unit=ZandrelScheduler.service
check "the unit is active after the install" \
    within 20 sh -c "[ \"\$(nsenter -t $leader -a -r -w systemctl is-active $unit)\" = active ]"
check "the unit is enabled" sh -c "[ \"\$(nsenter -t $leader -a -r -w systemctl is-enabled $unit)\" = enabled ]"
verified() {
    local said
    said=$(box systemd-analyze verify /lib/systemd/system/$unit 2>&1) || { say "$said"; return 1; }
    [ -z "$said" ] || { say "$said"; return 1; }
}
check "systemd-analyze verify finds nothing in the packaged unit (its manual page included)" verified
status_line() {
    local status
    status=$(box systemctl status --no-pager $unit 2>&1 || true)
    contains "$status" 'Status: "Running (check point 1)"' || { say "$status"; return 1; }
}
check "systemctl status shows the engine's status line" status_line
journal_has() { # text, and optionally a cursor file to read from
    box journalctl -t Quorvex --no-pager -q 2>/dev/null | grep -qF -- "$1"
}
check "journalctl -t Quorvex has the start record" within 20 journal_has "Event 1001"

# --- Jobs on root's schedule. ---

# The job every check plans: it appends its name, the time and its user to a file.
box sh -c 'cat >/usr/local/bin/qx-job && chmod 755 /usr/local/bin/qx-job' <<'EOF'
#!/bin/sh
echo "$1 $(date +%s) $(id -u)" >>"$2"
EOF
# The whole minute at least `margin` seconds ahead.
next_minute() { echo $((($(date +%s) + $1) / 60 * 60 + 60)); }
# The run log's stamp of a minute: "13-Dec-2026 13:05:".
log_minute() { box env LC_ALL=C date -d "@$1" '+%d-%b-%Y %H:%M:'; }
# The job that wrote `tag` into the file `ran` ran in the minute `at` as the user `uid`.
ran_in_minute() { # ran-file tag at uid
    box cat "$1" 2>/dev/null | awk -v n="$2" -v at="$3" -v uid="$4" \
        '$1 == n && $2 >= at && $2 < at + 60 && $3 == uid { found = 1 } END { exit !found }'
}
logged() { # run log, event name, minute
    local stamp
    stamp=$(log_minute "$3")
    box cat "$1" 2>/dev/null | grep -F -- "$stamp" | grep -qF -- "Event \"$2\" ran."
}
# The event `name` ran its job at its minute, and its run log says so.
wait_for_run() { # ran-file tag at uid run-log name
    within $(($3 - $(date +%s) + 40)) ran_in_minute "$1" "$2" "$3" "$4" &&
        within 20 logged "$5" "$6" "$3"
}

schedule=/var/lib/quorvex/qx_sched.sdf
root_log=/var/lib/quorvex/qx_sched.log
first_due=$(next_minute 15)
write_root_event() {
    box sh -c "umask 022; mkdir -p /var/lib/quorvex; cat >$schedule.new && mv $schedule.new $schedule" <<EOF
[SchedulerSetup]
FileStatus=CHANGES_MADE

[Event:First job]
StartTime=$(box date -d "@$first_due" '+%d-%m-%Y %H:%M')
PeriodUnits=MINUTE
PeriodValue=1
EventType=SPAWN
CmdLine=/usr/local/bin/qx-job
CmdParams=first /root/jobs.ran
LogAction=ALWAYS
WeekendDisable=FALSE
EOF
}
check "an event written into root's schedule is accepted" write_root_event
check "it runs at its minute, with its run-log line" \
    wait_for_run /root/jobs.ran first "$first_due" 0 "$root_log" "First job"

# The editor, offscreen, plans a second job on root's schedule; the service runs it.
second_due=$(next_minute 25)
planned() {
    box env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp "$plan_driver" "Second job" \
        "/usr/local/bin/qx-job second /root/jobs.ran" "$second_due" >"$run/editor.log" 2>&1 ||
        { cat "$run/editor.log"; return 1; }
}
check "the editor, offscreen on root's schedule, plans a second job" planned
check "the second job runs at its minute, with its run-log line" \
    wait_for_run /root/jobs.ran second "$second_due" 0 "$root_log" "Second job"

# A crash: the manager starts the engine again, which runs the next minute's job.
main_pid() { box systemctl show -p MainPID --value $unit; }
killed_pid=$(main_pid)
box kill -9 "$killed_pid"
restarted() {
    local pid
    pid=$(main_pid)
    [ "$(box systemctl is-active $unit)" = active ] && [ "$pid" != 0 ] && [ "$pid" != "$killed_pid" ]
}
check "kill -9 of the engine: Restart= brings it back" within 30 restarted
say "        restarts counted by the manager: $(box systemctl show -p NRestarts --value $unit)"
after_crash=$(next_minute 0)
check "the engine started again runs the next minute's job" \
    wait_for_run /root/jobs.ran first "$after_crash" 0 "$root_log" "First job"

# A stop.
stops_before=$(box journalctl -t Quorvex --no-pager -q 2>/dev/null | grep -c "Event 1004" || true)
stopped() {
    box systemctl stop $unit || return 1
    [ "$(box systemctl show -p Result --value $unit)" = success ] &&
        [ "$(box systemctl is-active $unit || true)" = inactive ]
}
check "systemctl stop ends it with the result success" stopped
stop_recorded() {
    [ "$(box journalctl -t Quorvex --no-pager -q 2>/dev/null | grep -c "Event 1004")" -gt "$stops_before" ]
}
check "the journal has its stop record" within 20 stop_recorded

# -remove and -install with the package's unit.
remove_said=$(box qxschnts -remove 2>&1) && remove_status=0 || remove_status=$?
say "        qxschnts -remove said: $remove_said"
check "qxschnts -remove stops and disables the packaged service and keeps the package's file" \
    sh -c "[ $remove_status = 0 ] && [ \"\$(nsenter -t $leader -a -r -w systemctl is-enabled $unit)\" = disabled ] &&
           [ -f '$root/lib/systemd/system/$unit' ]"
again_said=$(box qxschnts -remove 2>&1 || true)
check "a second -remove says it is not currently installed" \
    contains "$again_said" 'Service "Quorvex Scheduler" not currently installed'
install_said=$(box qxschnts -install -autostart 2>&1) && install_status=0 || install_status=$?
say "        qxschnts -install -autostart said: $(tr '\n' ' ' <<<"$install_said")"
check "qxschnts -install -autostart turns the package's unit on again, with no second unit in /etc" \
    sh -c "[ $install_status = 0 ] && [ ! -e '$root/etc/systemd/system/$unit' ] &&
           [ \"\$(nsenter -t $leader -a -r -w systemctl is-active $unit)\" = active ] &&
           [ \"\$(nsenter -t $leader -a -r -w systemctl is-enabled $unit)\" = enabled ]"

# --- The service cycle test, with the real manager. ---

cycle() {
    box env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp "$cycle_tests" \
        --gtest_filter=PlanAndRunCycleTest.TheEngineAsAServiceRunsWhatTheEditorPlanned \
        >"$run/cycle.log" 2>&1 || { tail -n 40 "$run/cycle.log"; return 1; }
    grep -q '^\[  PASSED  \] 1 test' "$run/cycle.log" && ! grep -q SKIPPED "$run/cycle.log" &&
        # It took the branch of the real manager: a transient unit of its own ran the engine.
        box journalctl --no-pager -q | grep -q 'qx-cycle-test-[0-9]*\.service'
}
check "the service cycle test passes with the real manager (a transient unit ran the engine)" cycle

# --- A user's own engine, as a user service. ---

user_manager() { [ "$(box systemctl is-active user@"$(box id -u ann)".service)" = active ]; }
box loginctl enable-linger ann
check "a lingering user manager runs for ann" within 30 user_manager
user_said=$(as_user ann /usr/bin/qxschnts -install -autostart 2>&1) && user_status=0 || user_status=$?
say "        ann's qxschnts -install -autostart said: $(tr '\n' ' ' <<<"$user_said")"
user_unit_active() { [ "$(as_user ann systemctl --user is-active $unit)" = active ]; }
check "ann's -install -autostart makes and starts a user service" \
    sh -c "[ $user_status = 0 ] && [ -f '$root/home/ann/.config/systemd/user/$unit' ]"
check "ann's user service is active" within 20 user_unit_active
ann_uid=$(box id -u ann)
user_due=$(next_minute 15)
write_user_event() {
    as_user ann sh -c 'umask 022; d=$HOME/.local/share/quorvex; mkdir -p "$d"; cat >"$d/qx_sched.sdf.new" &&
        mv "$d/qx_sched.sdf.new" "$d/qx_sched.sdf"' <<EOF
[SchedulerSetup]
FileStatus=CHANGES_MADE

[Event:User job]
StartTime=$(box date -d "@$user_due" '+%d-%m-%Y %H:%M')
PeriodUnits=MINUTE
PeriodValue=1
EventType=SPAWN
CmdLine=/usr/local/bin/qx-job
CmdParams=user /home/ann/jobs.ran
LogAction=ALWAYS
WeekendDisable=FALSE
EOF
}
check "an event written into ann's schedule is accepted" write_user_event
check "ann's engine runs ann's job at its minute, as ann, with its run-log line" \
    wait_for_run /home/ann/jobs.ran user "$user_due" "$ann_uid" \
    /home/ann/.local/share/quorvex/qx_sched.log "User job"
user_removed() {
    as_user ann /usr/bin/qxschnts -remove >/dev/null 2>&1 &&
        [ ! -e "$root/home/ann/.config/systemd/user/$unit" ] &&
        [ "$(as_user ann systemctl --user is-active $unit || true)" != active ]
}
check "ann's -remove stops and deletes the user service" user_removed
box loginctl disable-linger ann

# --- Purge. ---

purged() {
    box env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q quorvex >"$run/purge.log" 2>&1 ||
        { tail -n 20 "$run/purge.log"; return 1; }
}
check "apt-get purge quorvex" purged
no_unit() {
    ! box systemctl list-unit-files --no-legend 2>/dev/null | grep -q Zandrel &&
        [ -z "$(box find /etc/systemd /lib/systemd /usr/lib/systemd -name "$unit" 2>/dev/null)" ]
}
check "no unit is left" no_unit
no_process() { ! box pgrep -x qxschnts >/dev/null; }
check "no engine process is left" within 10 no_process
no_file() {
    local left
    left=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' |
        while read -r path; do [ -e "$root$path" ] && echo "$path"; done)
    [ ! -e "$root/etc/quorvex" ] || left+=" /etc/quorvex"
    [ -z "$left" ] || { say "        left behind: $left"; return 1; }
}
check "no file of the package is left" no_file
# Root's schedule (with its lock and engine-lock companions beside it), run log, run history
# and kept output are the administrator's, and stay; nothing else of the engine does.
only_data() {
    local kept
    kept=$(box ls -A /var/lib/quorvex 2>/dev/null | tr '\n' ' ')
    say "        /var/lib/quorvex holds: $kept"
    [ -z "$(box ls -A /var/lib/quorvex 2>/dev/null | grep -vx -e qx_sched.sdf -e qx_sched.sdf.lock \
        -e qx_sched.sdf.engine -e qx_sched.log -e qx_sched.history -e qx_sched.output)" ]
}
check "only root's schedule, its companions, run log and run history stay in /var/lib/quorvex" \
    only_data

total=$(($(date +%s) - began))
say ""
say "systemd check summary ($(basename "$deb"), systemd $(box systemctl --version | awk 'NR==1{print $2}') in Debian $suite):"
for line in "${results[@]}"; do say "  $line"; done
say "$passed passed, $failed failed; boot took ${boot_seconds} s, the whole check $((total / 60)) min $((total % 60)) s"
[ "$failed" = 0 ]
