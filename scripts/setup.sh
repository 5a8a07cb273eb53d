#!/usr/bin/env bash
# Installs, from Debian's packages, what the build needs: with --engine only what building
# and running the engine needs (run.sh), with --packaging also what building and checking the
# Debian package needs (scripts/package.sh), otherwise everything the whole build, the tests
# and the benchmarks need. Idempotent: when everything is present it installs nothing and says
# nothing.
set -euo pipefail

# libsystemd-dev: the engine records each run in the journal with fields of its own.
engine_packages=(build-essential cmake ninja-build tzdata pkg-config libsystemd-dev)
packages=("${engine_packages[@]}"
    ccache
    clang libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev
    xvfb qt6-qpa-plugins # tools/screenshot.sh: the editor under a real X server
    util-linux procps groff-base
    libc-bin # zic: tests compile time zones of their own
)
if [ "${1:-}" = "--engine" ]; then
    packages=("${engine_packages[@]}")
elif [ "${1:-}" = "--packaging" ]; then
    packages+=(debhelper dpkg-dev fakeroot lintian desktop-file-utils)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
