#!/bin/sh
# Renders every manual page given with groff's man macros and every warning turned on; any
# warning or error fails, so `man -l` shows each page cleanly.
set -eu
if ! command -v groff >/dev/null 2>&1; then
    echo "groff is missing: scripts/setup.sh installs it (groff-base)"
    exit 1
fi
[ $# -gt 0 ] || { echo "no manual pages given"; exit 1; }
status=0
for page in "$@"; do
    warnings=$(LC_ALL=C groff -ww -man -z -Tutf8 "$page" 2>&1) || status=1
    if [ -n "$warnings" ]; then
        printf '%s:\n%s\n' "$page" "$warnings"
        status=1
    fi
done
exit $status
