#!/usr/bin/env bash
# Makes the release files of the commit checked out (HEAD), the same bytes
# each time from the same commit, into OUT (default build-release/dist):
#   numtheory-console-VERSION.tar.gz         the sources (git archive of HEAD)
#   numtheory-console_VERSION_amd64.deb      the Debian package for x86-64
#   numtheory-console_VERSION_arm64.deb      the same for 64-bit Arm
#   numtheory-console-page-VERSION.tar.gz    the page, one folder for a web space
#   SHA256SUMS                               the checksums of the four
# Everything is built from the source tarball unpacked in build-release/src,
# never from the working tree, with SOURCE_DATE_EPOCH the commit's time; the
# packages link the shared C++ runtime, as Debian's policy asks. lintian must
# find no error or warning on either package and hardening-check must pass
# their programs, or no release is made.
#
# PACKAGE_MAINTAINER names the packages' Maintainer ("Name <address>").
# --check makes the release twice, in build-release/ and build-release-again/,
# and fails unless both SHA256SUMS are the same.
set -euo pipefail
cd "$(dirname "$0")/.."
here="$(pwd)"

if [ "${1:-}" = --check ]; then
    head="$(git rev-parse --short HEAD)"
    BUILD_ROOT="$here/build-release" "$0" >/dev/null
    BUILD_ROOT="$here/build-release-again" "$0" >/dev/null
    if ! diff build-release/dist/SHA256SUMS build-release-again/dist/SHA256SUMS; then
        echo "release.sh --check: two releases of one commit differ" >&2
        exit 1
    fi
    cat build-release/dist/SHA256SUMS
    echo "release.sh --check: two releases of $head are the same" >&2
    exit 0
fi

root="${BUILD_ROOT:-$here/build-release}"
out="${1:-$root/dist}"
maintainer="${PACKAGE_MAINTAINER:-numtheory-console maintainers <maintainers@localhost>}"
scripts/ensure-deps.sh cross
for tool in git lintian hardening-check dpkg-deb; do
    command -v "$tool" >/dev/null || { echo "release.sh: $tool is needed (Debian: git, lintian, devscripts, dpkg)" >&2; exit 1; }
done
version="$(sed -n 's/^project(numtheory_console VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
commit="$(git rev-parse HEAD)"
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct "$commit")"
export SOURCE_DATE_EPOCH
# The same archives whatever the caller's locale, time zone and umask.
export LC_ALL=C TZ=UTC
umask 022
gz() { gzip -n -9; }
deterministic_tar() { tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner "$@"; }

rm -rf "$root" "$out"
mkdir -p "$root" "$out"
name="numtheory-console-$version"
git archive --format=tar --prefix="$name/" "$commit" | gz >"$out/$name.tar.gz"
src="$root/src"
mkdir -p "$src"
tar -xzf "$out/$name.tar.gz" -C "$src" --strip-components=1

# The build folders' names stay out of the programs (and the debug data the
# packages strip): the sources are "." wherever this runs.
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
package() {  # build folder, extra cmake arguments
    local build="$1"
    shift
    cmake -S "$src" -B "$build" "${generator[@]}" -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATIC_CXX_RUNTIME=OFF -DHARDENING=ON \
        "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$src=. -ffile-prefix-map=$build=build" \
        "-DPACKAGE_MAINTAINER=$maintainer" "$@" >/dev/null
    cmake --build "$build" -j"$(nproc)" >/dev/null
    (cd "$build" && cpack -G DEB -B "$build/cpack" >/dev/null)
    cp "$build"/cpack/*.deb "$out/"
}
package "$root/amd64"
package "$root/arm64" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/aarch64-linux-gnu.cmake"

# The page, built by its own script from the same sources.
BUILD_DIR="$root/web" "$src/scripts/web.sh" --build-only >/dev/null
page="numtheory-console-page-$version"
mkdir -p "$root/page"
cp -R "$root/web/site" "$root/page/$page"
deterministic_tar -C "$root/page" -cf - "$page" | gz >"$out/$page.tar.gz"

# The checks that a distribution would run.
suppress=()
case "$maintainer" in
*@localhost\>) suppress=(--suppress-tags "bogus-mail-host,bogus-mail-host-in-debian-changelog") ;;
esac
for deb in "$out"/*.deb; do
    lintian --no-cfg --fail-on error,warning "${suppress[@]}" "$deb" >&2
    unpacked="$root/check/$(basename "$deb" .deb)"
    mkdir -p "$unpacked"
    dpkg-deb -x "$deb" "$unpacked"
    # Not control flow protection: Debian 12's C start files are not marked for it.
    hardening-check --quiet --nocfprotection "$unpacked/usr/bin/mulwalk" "$unpacked/usr/bin/rootmod" >&2
done

(cd "$out" && sha256sum "$name.tar.gz" ./*.deb "$page.tar.gz" | sed 's| \./| |' >SHA256SUMS)
echo "release $version of ${commit:0:12} in $out:" >&2
cat "$out/SHA256SUMS"
