#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the scheduler engine in the foreground on its
# default schedule file. Ctrl+C stops it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
engine=build/bin/qxschnts
if [ ! -x "$engine" ]; then
    echo "The system is built; the engine program is not part of it yet."
    exit 0
fi
exec "$engine" "$@"
