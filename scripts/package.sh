#!/usr/bin/env bash
# Builds the Debian package of the suite from this tree and checks it, without installing it:
# the package lists the files of the installed layout, lintian finds no error, the maintainer
# scripts enable and start the unit and remove it on purge, and the contents, unpacked into a
# temporary root, run there.
#
#   scripts/package.sh [output directory]      (default: build/package)
#
# The .deb (and its debugging symbols) end up in the output directory; install it with
#   sudo apt install ./build/package/quorvex_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
out_dir=$(mkdir -p "${1:-build/package}" && cd "${1:-build/package}" && pwd)
scripts/setup.sh --packaging

work=$(realpath "$(mktemp -d /tmp/qx_package_XXXXXX)")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The package is built from a copy of the tree with the packaging's debian/ at its top, so
# the tree itself stays as it is.
version=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
stage=$work/quorvex-$version
mkdir -p "$stage"
tar -C "$source_dir" --exclude=./build --exclude='./build-*' --exclude=./.git -cf - . |
    tar -C "$stage" -xf -
cp -r packaging/debian "$stage/debian"
echo "Building the package in $stage"
(cd "$stage" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -b -us -uc) \
    >"$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log"
    fail "dpkg-buildpackage (log above)"
}
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
deb=$out_dir/quorvex_${version}_${arch}.deb
rm -f "$out_dir"/quorvex*_"${version}"_"${arch}".*deb
cp "$work"/*.deb "$out_dir"/
[ -f "$deb" ] || fail "no $deb was built"

# The files of the installed layout.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for file in /usr/bin/qx_sched /usr/bin/qxschnts \
    "/usr/lib/$multiarch/quorvex/libqx_sch32.so" "/usr/lib/$multiarch/quorvex/libqx_schui.so" \
    /usr/share/quorvex/help/150.html /usr/share/quorvex/sample.sdf \
    "$(pkg-config --variable=systemdsystemunitdir systemd)/ZandrelScheduler.service" \
    /usr/share/applications/qx_sched.desktop /usr/share/icons/hicolor/scalable/apps/qx_sched.svg \
    /usr/share/mime/packages/quorvex.xml /usr/share/doc/quorvex/copyright; do
    grep -qx "$file" "$work/contents" || fail "the package lacks $file"
done
for page in doc/man/*.[1-8]; do
    [ -e "$page" ] || continue
    file=/usr/share/man/man${page##*.}/$(basename "$page").gz
    grep -qx "$file" "$work/contents" || fail "the package lacks $file"
done

# Dependencies: the Qt 6 run-time libraries, never a development package.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ $depends == *libqt6widgets6* ]] || fail "the package does not depend on Qt 6 Widgets"
[[ $depends != *-dev* ]] || fail "the package depends on a development package"

# The maintainer scripts: the unit enabled and started the Debian way, stopped on removal,
# forgotten on purge.
dpkg-deb -e "$deb" "$work/control"
grep -q 'deb-systemd-helper.*enable.*ZandrelScheduler.service' "$work/control/postinst" ||
    fail "postinst does not enable the unit"
grep -q '_dh_action=start' "$work/control/postinst" &&
    grep -q 'deb-systemd-invoke $_dh_action .ZandrelScheduler.service' "$work/control/postinst" ||
    fail "postinst does not start the unit"
grep -q 'deb-systemd-invoke stop.*ZandrelScheduler.service' "$work/control/prerm" ||
    fail "prerm does not stop the unit"
grep -q 'deb-systemd-helper purge.*ZandrelScheduler.service' "$work/control/postrm" ||
    fail "postrm does not purge the unit"

lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$deb" ||
    fail "lintian found errors"

# The contents, unpacked into a temporary root, run there.
root=$work/root
dpkg-deb -x "$deb" "$root"
export QX_WINDIR=$work/win QX_SYSTEM_ROOT=$work/system QX_SYSLOG_SOCKET=$work/syslog.sock
mkdir -p "$QX_WINDIR" "$QX_SYSTEM_ROOT"
env -u LD_LIBRARY_PATH "$root/usr/bin/qxschnts" /!ivn >"$work/engine.out" ||
    fail "the unpacked engine did not run"
printf 'Tooolkit Version: 1.07\nFile Version    : 1.07.4\n' | cmp -s - "$work/engine.out" ||
    fail "the unpacked (stripped) engine printed: $(cat "$work/engine.out")"
# ldd's whole output first: "grep -q" stops reading at its match, and under pipefail the
# writer it leaves behind would fail the check now and then.
libraries=$(env -u LD_LIBRARY_PATH ldd "$root/usr/bin/qx_sched")
grep -q "libqx_sch32.so => $root/" <<<"$libraries" ||
    fail "the unpacked editor does not find its settings library in the package"
grep -q "^ExecStart=\"/usr/bin/qxschnts\"$" \
    "$root$(pkg-config --variable=systemdsystemunitdir systemd)/ZandrelScheduler.service" ||
    fail "the packaged unit does not start /usr/bin/qxschnts"

echo "Package in order: $deb"
