#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and tries the installed copy as a user would:
# the files are where the layout puts them, the engine prints its version, the editor starts
# offscreen and reaches its first question, no installed program loads a library of the build
# tree, and the unit "qxschnts -install" writes for the installed engine is the packaged one.
# Every location is a temporary directory; the real system is never touched.
#
#   check_install.sh <build directory>
set -euo pipefail

build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath "$(mktemp -d /tmp/qx_install_XXXXXX)")
editor_pid=""
cleanup() {
    [ -n "$editor_pid" ] && kill "$editor_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

prefix=$work/usr
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install"

# The layout.
library_dir=$(dirname "$(realpath "$(find "$prefix/lib" -name libqx_schui.so -path '*/quorvex/*')")")
[ -d "$library_dir" ] || fail "no private library directory"
expected=(
    bin/qx_sched bin/qxschnts bin/qxuninst
    "${library_dir#"$prefix"/}/libqx_schui.so" "${library_dir#"$prefix"/}/libqx_sch32.so"
    share/quorvex/help/150.html share/quorvex/sample.sdf
    lib/systemd/system/ZandrelScheduler.service
    share/applications/qx_sched.desktop share/icons/hicolor/scalable/apps/qx_sched.svg
    share/mime/packages/quorvex.xml
)
for page in "$source_dir"/doc/man/*.[1-8]; do
    [ -e "$page" ] || continue
    expected+=("share/man/man${page##*.}/$(basename "$page")")
done
for file in "${expected[@]}"; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
done

# Nothing in the environment points at the build tree: the programs find their libraries
# through their own RUNPATH.
unset LD_LIBRARY_PATH LD_PRELOAD QX_HELP_DIR
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
export QX_WINDIR=$work/win QX_SYSTEM_ROOT=$work/root QX_SYSLOG_SOCKET=$work/syslog.sock
export TMPDIR=$work
mkdir -p "$HOME" "$QX_WINDIR" "$QX_SYSTEM_ROOT"

readelf -d "$prefix/bin/qx_sched" | grep -q 'RUNPATH.*\[\$ORIGIN/' ||
    fail "qx_sched has no RUNPATH relative to itself"
# The file a library of the suite was loaded from, as the loader's output names it.
loaded_from() { # <loader output> <library file name>
    local path
    path=$(sed -n "s#.*\(calling init: \|=> \)\(/[^ ]*/$2\).*#\2#p" "$1" | head -n 1)
    [ -n "$path" ] && realpath "$path"
}
ldd "$prefix/bin/qx_sched" >"$work/ldd" || fail "ldd qx_sched"
[ "$(loaded_from "$work/ldd" libqx_sch32.so)" = "$library_dir/libqx_sch32.so" ] ||
    fail "qx_sched does not find its settings library installed: $(cat "$work/ldd")"

# The programs that check their own loaded image at start are installed as built: installing
# must not rewrite them (a RUNPATH rewrite would make them fail that check).
for program in qxschnts qxuninst; do
    cmp -s "$build/bin/$program" "$prefix/bin/$program" ||
        fail "$program was changed by installing it"
done

# The engine's version switch; the loader names every library it loads.
LD_DEBUG=libs "$prefix/bin/qxschnts" /!ivn >"$work/engine.out" 2>"$work/engine.libs" ||
    fail "qxschnts /!ivn"
printf 'Tooolkit Version: 1.07\nFile Version    : 1.07.4\n' | cmp -s - "$work/engine.out" ||
    fail "qxschnts /!ivn printed: $(cat "$work/engine.out")"
[ "$(loaded_from "$work/engine.libs" libqx_schui.so)" = "$library_dir/libqx_schui.so" ] ||
    fail "the engine did not load its resource library from $library_dir"
[ ! -e "$QX_WINDIR/qx_sched.sdf" ] || fail "qxschnts /!ivn touched the schedule file"

# The editor, offscreen, on a Windows directory without a schedule file: it loads its
# libraries, checks its files and asks whether to create the file.
question="$QX_WINDIR/qx_sched.sdf does not exist. Create a new, empty schedule file there?"
QT_QPA_PLATFORM=offscreen LD_DEBUG=libs "$prefix/bin/qx_sched" >/dev/null 2>"$work/editor.err" &
editor_pid=$!
grep -q -F -m1 "$question" < <(timeout 60 tail -n +1 -f --pid="$editor_pid" "$work/editor.err") ||
    fail "the installed editor did not start: $(grep -v '^ *[0-9]*:' "$work/editor.err")"
kill "$editor_pid"
wait "$editor_pid" 2>/dev/null || true
editor_pid=""
[ "$(loaded_from "$work/editor.err" libqx_schui.so)" = "$library_dir/libqx_schui.so" ] ||
    fail "the editor did not load its resource library from $library_dir"

for output in "$work/engine.libs" "$work/editor.err"; do
    if grep -F "$build/" "$output" | grep -q 'calling init\|trying file'; then
        fail "an installed program looked into the build tree: $(grep -F "$build/" "$output")"
    fi
done

# "qxschnts -install" from the installed copy, as root, writes the unit the tree installed.
if [ "$(id -u)" -ne 0 ]; then
    echo "unit comparison skipped: it needs root, whose unit is the system's"
    exit 77
fi
mkdir -p "$work/stand-ins" "$QX_SYSTEM_ROOT/run/systemd/system"
printf '#!/bin/sh\nexit 0\n' >"$work/stand-ins/systemctl"
chmod 755 "$work/stand-ins/systemctl"
(
    unset QX_WINDIR
    PATH=$work/stand-ins:/usr/bin:/bin QX_UNIT_DIR=$work/units "$prefix/bin/qxschnts" -install \
        >/dev/null 2>"$work/install.err"
)
grep -q 'installed OK' "$work/install.err" || fail "qxschnts -install: $(cat "$work/install.err")"
diff -u "$prefix/lib/systemd/system/ZandrelScheduler.service" "$work/units/ZandrelScheduler.service" ||
    fail "the unit qxschnts -install writes differs from the installed one"
grep -qx "ExecStart=\"$prefix/bin/qxschnts\"" "$work/units/ZandrelScheduler.service" ||
    fail "the unit does not start the installed engine"
echo "installed tree in order"
