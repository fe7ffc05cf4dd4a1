#!/usr/bin/env bash
# Builds the Debian source package (debian/) as a distribution would, with
# dpkg-buildpackage -us -uc in a copy of the sources under build-debian/
# (BUILD_DIR names another), has lintian check the source package, the
# binary package and its -dbgsym package (which must hold each program's
# debug information by build ID), and runs the autopkgtest
# (debian/tests/cli, the command-line tests) against the package unpacked
# there. The packages are left in build-debian/. About a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh debian
root="$(pwd)/${BUILD_DIR:-build-debian}"
version="$(sed -n '1s/^numtheory-console (\([^)]*\)).*/\1/p' debian/changelog)"
rm -rf "$root"
mkdir -p "$root/numtheory-console-$version"
# The sources as they stand (committed or not), without what git ignores.
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
    [ -e "$file" ] && printf '%s\0' "$file"
done | tar --null -T - -cf - | tar -xf - -C "$root/numtheory-console-$version"
(cd "$root/numtheory-console-$version" && dpkg-buildpackage -us -uc >"$root/build.log" 2>&1) || {
    tail -40 "$root/build.log" >&2
    echo "debian.sh: dpkg-buildpackage failed (all of it in $root/build.log)" >&2
    exit 1
}
arch="$(dpkg --print-architecture)"
lintian --no-cfg --fail-on error,warning --display-level ">=warning" \
    "$root/numtheory-console_${version}_$arch.changes" >&2
dpkg-deb -x "$root/numtheory-console_${version}_$arch.deb" "$root/installed"
# The debug information of each program, by its build ID, in the -dbgsym package.
dbgsym="$(dpkg-deb -c "$root/numtheory-console-dbgsym_${version}_$arch.deb")"
for program in mulwalk rootmod; do
    id="$(readelf -n "$root/installed/usr/bin/$program" | sed -n 's/^ *Build ID: \([0-9a-f]*\)$/\1/p')"
    if [ -z "$id" ] || ! grep -q "usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug$" <<<"$dbgsym"; then
        echo "debian.sh: no debug information for $program (build ID '$id') in the -dbgsym package" >&2
        exit 1
    fi
done
(cd "$root/numtheory-console-$version" && ROOT="$root/installed" AUTOPKGTEST_TMP="$root/autopkgtest" debian/tests/cli)
echo "debian.sh: the packages of $version in $root, lintian clean, their tests passed" >&2
