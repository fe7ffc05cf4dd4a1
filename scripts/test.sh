#!/usr/bin/env bash
# Builds everything and runs every test: the unit and in-process program
# tests, the real-terminal tests, the command line, the manual pages and the
# install. Extra arguments go to cmake, and BUILD_DIR names the build folder
# (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh test
build="${BUILD_DIR:-build}"
generator=()
[ -f "$build/CMakeCache.txt" ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DBUILD_TESTING=ON -DREQUIRE_TTY_TESTS=ON -DREQUIRE_DOCUMENT_TOOLS=ON -DBUILD_BENCHMARKS=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
