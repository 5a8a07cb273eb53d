#!/bin/sh
# Runs one case of the cycle test as the ordinary user nobody (uid 65534): a copy of the test
# and of the programs it starts lies in a directory that user owns, with its home and
# temporary directory there too, so it works wherever the checkout lies.
#   run_as_ordinary_user.sh <test program> <test name>
# Exit 77: skipped, the machine cannot run it.
set -eu
test_program=$1
test_name=$2
if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/bin/setpriv ]; then
    echo "needs root and setpriv to run the cycle as another user"
    exit 77
fi
bin=$(dirname "$test_program")
own=$(mktemp -d)
trap 'rm -rf "$own"' EXIT
mkdir "$own/bin" "$own/home" "$own/tmp"
cp "$test_program" "$bin/qx_sched" "$bin/qxschnts" "$bin/libqx_sch32.so" "$bin/libqx_schui.so" \
    "$own/bin/"
chown -R 65534:65534 "$own"
status=0
/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -u XDG_RUNTIME_DIR HOME="$own/home" TMPDIR="$own/tmp" LD_LIBRARY_PATH="$own/bin" \
    "$own/bin/$(basename "$test_program")" --gtest_filter="$test_name" >"$own/output" 2>&1 ||
    status=$?
cat "$own/output"
[ "$status" -eq 0 ] && grep -q '^\[  PASSED  \] 1 test' "$own/output"
