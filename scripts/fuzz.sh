#!/usr/bin/env bash
# Feeds random keys to both programs under libFuzzer with the sanitizers.
# Arguments go to libFuzzer (default: a fixed seed and run count, as CI uses).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh
build="${BUILD_DIR:-build-fuzz}"
CXX=clang++ cmake -S . -B "$build" -DSANITIZE=ON -DBUILD_FUZZERS=ON -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target programs_fuzz
[ $# -gt 0 ] || set -- -seed=1 -runs=300000
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
"$build/programs_fuzz" -timeout=5 -max_len=256 "$@" "$corpus" tests/fuzz/seeds
