#!/bin/sh
# The schedule file soak for longer than the test command runs it: the editor's apply and
# Save against the engine's minute pass, and each with either side killed at random
# moments; then an outside writer that takes no lock, saving by rename and in place at
# moments aimed at the pass. Usage: bench/schedule_soak.sh [build directory] [seconds per
# run, default 300]
set -eu
build=${1:-build}
seconds=${2:-300}
soak="$build/bin/qx_schedule_soak"
[ -x "$soak" ] || { echo "build $soak first" >&2; exit 2; }
status=0
for mode in apply save; do
    for victim in none editor engine; do
        directory=$(mktemp -d)
        "$soak" "$directory" "$seconds" "$mode" "$victim" || status=1
        rm -rf "$directory"
    done
done
for mode in rename inplace; do
    directory=$(mktemp -d)
    "$soak" "$directory" "$seconds" "$mode" none || status=1
    rm -rf "$directory"
done
exit $status
