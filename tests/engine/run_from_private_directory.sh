#!/bin/sh
# Runs the test that starts the engine as another user from a copy of the built programs in a
# directory that only its owner may enter (mode 0700, as /root is), so that test keeps working
# wherever the checkout lies. Exit 77: skipped, the machine cannot run it.
set -eu
bin=$1
test_name=EngineProgramTest.AnOrdinaryUserInstallsAUnitOfTheirOwnManager
if [ "$(id -u)" -ne 0 ] || [ ! -x /usr/bin/setpriv ]; then
    echo "needs root and setpriv to run the engine as another user"
    exit 77
fi
private=$(mktemp -d) # made with mode 0700
trap 'rm -rf "$private"' EXIT
mkdir "$private/bin"
cp "$bin/qx_engine_tests" "$bin/qxschnts" "$bin/libqx_schui.so" "$private/bin/"
"$private/bin/qx_engine_tests" --gtest_filter="$test_name" >"$private/output" 2>&1 || {
    cat "$private/output"
    exit 1
}
cat "$private/output"
grep -q '^\[  PASSED  \] 1 test' "$private/output"
