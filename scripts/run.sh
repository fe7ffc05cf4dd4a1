#!/usr/bin/env bash
# Builds one program and starts it: scripts/run.sh mulwalk|rootmod [ARGUMENTS]
# The first run installs a compiler and CMake when they are missing and
# configures build/ (without the tests); later runs only bring the program up
# to date, quietly, and start it.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-}"
case "$program" in
  mulwalk|rootmod) shift ;;
  *) echo "usage: scripts/run.sh mulwalk|rootmod [arguments]" >&2; exit 2 ;;
esac
build="${BUILD_DIR:-$here/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "run.sh: first build: checking for a C++ compiler and CMake" >&2
  "$here/scripts/ensure-deps.sh" build
  echo "run.sh: configuring $build (programs only)" >&2
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$here" -B "$build" "${generator[@]}" -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
  echo "run.sh: building $program" >&2
  cmake --build "$build" --target "$program" -j"$(nproc)" >/dev/null
elif [ -x "$build/$program" ] &&
     [ -z "$(find "$here/CMakeLists.txt" "$here/common" "$here/$program" -newer "$build/$program" -print -quit)" ]; then
  : # No source is newer than the program: start it at once (a make no-op takes 0.3 s).
else
  # Quiet when up to date; a failing build shows its log.
  if ! log="$(cmake --build "$build" --target "$program" -j"$(nproc)" 2>&1)"; then
    printf '%s\n' "$log" >&2
    exit 1
  fi
fi
exec "$build/$program" "$@"
