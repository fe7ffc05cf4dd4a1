#!/usr/bin/env bash
# Builds for aarch64 Linux with Debian's cross compiler and runs the tests
# under qemu-user: the unit and in-process program tests, the command line
# and install tests, and one real-terminal test. Working values come from the
# software backend there. Extra arguments go to cmake; BUILD_DIR names the
# build folder (default: build-aarch64).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh cross
build="${BUILD_DIR:-build-aarch64}"
generator=()
[ -f "$build/CMakeCache.txt" ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DWORKING_VALUES=soft -DBUILD_TESTING=ON -DREQUIRE_TTY_TESTS=ON -DBUILD_BENCHMARKS=OFF "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
