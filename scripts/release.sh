#!/usr/bin/env bash
# Makes the release files of the commit checked out (HEAD), the same bytes
# each time from the same commit, into OUT (default build-release/dist):
#   numtheory-console-VERSION.tar.gz         the sources (git archive of HEAD)
#   numtheory-console_VERSION_amd64.deb      the Debian package for x86-64
#   numtheory-console_VERSION_arm64.deb      the same for 64-bit Arm
#   numtheory-console-debug-VERSION-ARCH.tar.gz  the programs' debug
#                                            information for each, by build ID
#   numtheory-console-page-VERSION.tar.gz    the page, one folder for a web space
#   SHA256SUMS                               the checksums of them all
# Everything is built from the source tarball unpacked in build-release/src,
# never from the working tree, with SOURCE_DATE_EPOCH the commit's time; the
# packages link the shared C++ runtime, as Debian's policy asks. lintian must
# find no error or warning on either package and hardening-check must pass
# their programs, or no release is made.
#
# PACKAGE_MAINTAINER names the packages' Maintainer ("Name <address>"): a
# release needs one (lintian rightly refuses a placeholder's address).
# --check makes the release twice, in build-release/ and build-release-again/,
# and fails unless both SHA256SUMS are the same. --sources OUT makes the
# source tarball alone, into OUT.
set -euo pipefail
cd "$(dirname "$0")/.."
here="$(pwd)"

# A release is of a commit: from a source tarball (no .git) there is none.
if ! git rev-parse --verify --quiet HEAD^{commit} >/dev/null 2>&1; then
    echo "release.sh: a release is made from a git clone of the sources (it archives the commit checked" \
        "out); $here is not one (a source tarball?): build it with cmake as the README says" >&2
    exit 1
fi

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

version="$(sed -n 's/^project(numtheory_console VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
name="numtheory-console-$version"
# The same archives whatever the caller's umask: git archive takes its own
# (tar.umask, 002 by default) unless told, which would make the files 0664.
source_tarball() {  # commit, file
    git -c tar.umask=022 archive --format=tar --prefix="$name/" "$1" | gzip -n -9 >"$2"
}
if [ "${1:-}" = --sources ]; then
    mkdir -p "${2:?usage: scripts/release.sh --sources OUT}"
    source_tarball HEAD "$2/$name.tar.gz"
    exit 0
fi

root="${BUILD_ROOT:-$here/build-release}"
out="${1:-$root/dist}"
maintainer="${PACKAGE_MAINTAINER:-}"
case "$maintainer" in
"" | *@localhost\>)
    echo "release.sh: no release without a maintainer: set PACKAGE_MAINTAINER=\"Name <address>\"" \
        "(the packages' Maintainer; lintian rightly refuses the build's placeholder)" >&2
    exit 1
    ;;
esac
scripts/ensure-deps.sh release
for tool in git lintian hardening-check dpkg-deb; do
    command -v "$tool" >/dev/null || { echo "release.sh: $tool is needed (Debian: git, lintian, devscripts, dpkg)" >&2; exit 1; }
done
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
source_tarball "$commit" "$out/$name.tar.gz"
src="$root/src"
mkdir -p "$src"
tar -xzf "$out/$name.tar.gz" -C "$src" --strip-components=1

# The build folders' names stay out of the programs and their debug data
# (FILE_PREFIX_MAP): the sources are "." wherever this runs.
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cache() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }  # build folder, name
package() {  # architecture, extra cmake arguments
    local arch="$1" build="$root/$1"
    shift
    cmake -S "$src" -B "$build" "${generator[@]}" -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATIC_CXX_RUNTIME=OFF -DHARDENING=ON -DFILE_PREFIX_MAP=ON \
        "-DPACKAGE_MAINTAINER=$maintainer" "$@" >/dev/null
    cmake --build "$build" -j"$(nproc)" >/dev/null
    (cd "$build" && cpack -G DEB -B "$build/cpack" >/dev/null)
    cp "$build"/cpack/*.deb "$out/"
    # The debug information the package's programs were stripped of, where
    # gdb and debuginfod look for it: usr/lib/debug/.build-id/NN/REST.debug.
    local debug="$root/debug-$arch" objcopy readelf program id
    objcopy="$(cache "$build" CMAKE_OBJCOPY)"
    readelf="$(cache "$build" CMAKE_READELF)"
    for program in mulwalk rootmod; do
        id="$("$readelf" -n "$build/$program" | sed -n 's/^ *Build ID: \([0-9a-f]*\)$/\1/p')"
        [ -n "$id" ] || { echo "release.sh: $build/$program has no build ID" >&2; exit 1; }
        mkdir -p "$debug/usr/lib/debug/.build-id/${id:0:2}"
        "$objcopy" --only-keep-debug --compress-debug-sections "$build/$program" \
            "$debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
    done
    chmod -R u=rwX,go=rX "$debug"
    find "$debug" -type f -exec chmod 0644 {} +
    deterministic_tar -C "$debug" -cf - usr | gz >"$out/numtheory-console-debug-$version-$arch.tar.gz"
    # hardening-check reads the programs with readelf and objdump by those
    # names: the target's own, for a cross build.
    mkdir -p "$root/tools-$arch"
    ln -sf "$readelf" "$root/tools-$arch/readelf"
    ln -sf "$(cache "$build" CMAKE_OBJDUMP)" "$root/tools-$arch/objdump"
}
package amd64
package arm64 -DCMAKE_TOOLCHAIN_FILE="$src/cmake/aarch64-linux-gnu.cmake"

# The page, built by its own script from the same sources.
BUILD_DIR="$root/web" "$src/scripts/web.sh" --build-only >/dev/null
page="numtheory-console-page-$version"
mkdir -p "$root/page"
cp -R "$root/web/site" "$root/page/$page"
# Files to be read, not run (the compiler leaves the .wasm executable).
find "$root/page" -type d -exec chmod 0755 {} +
find "$root/page" -type f -exec chmod 0644 {} +
deterministic_tar -C "$root/page" -cf - "$page" | gz >"$out/$page.tar.gz"

# The checks that a distribution would run.
for arch in amd64 arm64; do
    deb="$out/numtheory-console_${version}_$arch.deb"
    lintian --no-cfg --fail-on error,warning "$deb" >&2
    unpacked="$root/check/$(basename "$deb" .deb)"
    mkdir -p "$unpacked"
    dpkg-deb -x "$deb" "$unpacked"
    # Not control flow protection: Debian 12's C start files are not marked for it.
    PATH="$root/tools-$arch:$PATH" hardening-check --quiet --nocfprotection \
        "$unpacked/usr/bin/mulwalk" "$unpacked/usr/bin/rootmod" >&2
done
# Every file of the archives readable by all, executable only where it is run.
for archive in "$out"/*.tar.gz; do
    odd="$(tar -tvzf "$archive" | awk '$1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x)$/' | head -3)"
    if [ -n "$odd" ]; then
        echo "release.sh: $(basename "$archive") holds files of other modes than 0644 and 0755:" >&2
        echo "$odd" >&2
        exit 1
    fi
done
if tar -tvzf "$out/$page.tar.gz" | grep -q '^-rwx'; then
    echo "release.sh: the page's archive holds executable files" >&2
    exit 1
fi

(cd "$out" && sha256sum "$name.tar.gz" ./*.deb ./numtheory-console-debug-*.tar.gz "$page.tar.gz" |
    sed 's| \./| |' >SHA256SUMS)
echo "release $version of ${commit:0:12} in $out:" >&2
cat "$out/SHA256SUMS"
