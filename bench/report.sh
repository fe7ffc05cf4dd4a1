#!/usr/bin/env bash
# The native figures in one run, each beside its reference:
#   - whole runs beside a static C program's start (bench/startup.sh);
#   - the non-residue search over a family of composites beside the same
#     search in 128-bit integers (residue_bench's search_to_* pairs, from a
#     Release build in build-bench-report);
#   - mulwalk's longest runs in instructions (bench/instructions.sh);
#   - a 1 MB paste beside a plain read of it (bench/paste.sh);
#   - a sheet of ten at every size beside one run (bench/sheets.sh).
# A figure of its own is one more entry in `sections`. The environment
# variables of the scripts (ROUNDS, RUNS, SIZE) pass through.
set -euo pipefail
cd "$(dirname "$0")/.."

startup() {
  echo "== Whole runs beside a static C program's start (goal: rootmod-static within 1.35)"
  bench/startup.sh
}

search() {
  echo "== The search for a non-residue, to the smallest factor, beside 128-bit integers (goal: every ratio within 1.2)"
  local build=build-bench-report generator=()
  [ -f "$build/CMakeCache.txt" ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
  cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=ON \
    >/dev/null
  cmake --build "$build" -j2 --target residue_bench >/dev/null
  "$build/residue_bench" --benchmark_filter='search_to_' --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_color=false >"$build/search.txt" 2>&1
  sed -n '/^working values:/,$p' "$build/search.txt"
}

instructions() {
  echo "== mulwalk's longest runs in print mode (goal: at most 6 M instructions)"
  bench/instructions.sh
}

paste() {
  echo "== A 1 MB paste at a question beside a plain read (goal: within 0.06 s)"
  bench/paste.sh
}

sheets() {
  echo "== A sheet of ten at every size beside one run (goal: within 20)"
  bench/sheets.sh
}

sections=(startup search instructions paste sheets)
for section in "${sections[@]}"; do
  "$section"
  echo
done
