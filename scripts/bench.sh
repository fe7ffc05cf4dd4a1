#!/usr/bin/env bash
# Residue products, powers, square roots and the composite search with both
# working-value backends: one Release build each (build-bench-x87,
# build-bench-soft), residue_bench run three times in each, and the two
# summaries (medians, with their ratio to 128-bit integers) one after the other.
# Extra arguments go to residue_bench (e.g. --benchmark_filter=mul_mod).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh
backends=(x87 soft)
jobs=2  # the build machine is shared
for backend in "${backends[@]}"; do
  build="build-bench-$backend"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON -DWORKING_VALUES="$backend" >/dev/null
  cmake --build "$build" -j"$jobs" --target residue_bench >/dev/null
done
for backend in "${backends[@]}"; do
  echo "== $backend" >&2
  "build-bench-$backend/residue_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_color=false "$@" | tee "build-bench-$backend/residue_bench.txt" >&2
done
# The summary is what follows the "working values:" line.
summary() { sed -n '/^working values:/,$p' "build-bench-$1/residue_bench.txt"; }
for backend in "${backends[@]}"; do
  echo
  summary "$backend"
done
