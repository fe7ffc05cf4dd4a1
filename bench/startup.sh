#!/usr/bin/env bash
# The time of a whole run, beside a static C program's start, in one run:
# `rootmod 2 576460752340123649` and `mulwalk 9 ...` in print mode, each linked
# two ways (the runtime linked in, static PIEs on Linux, as scripts/run.sh
# and the README's install build do; the shared one, as the Debian package
# does), against bench/startup/empty.c linked with -static. ROUNDS rounds (default 5) of
# RUNS starts each (default 2000), taken in turn so that the machine's load
# falls on all alike; prints each round's medians and the median of the
# rounds, with its ratio to the static C program.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${ROUNDS:-5}"
runs="${RUNS:-2000}"
out=build-bench-startup
mkdir -p "$out"
cc -O2 -o "$out/spawn_time" bench/startup/spawn_time.c
cc -O2 -static -o "$out/empty" bench/startup/empty.c
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
for runtime in static shared; do
  [ "$runtime" = static ] && flag=ON || flag=OFF
  cmake -S . -B "$out/$runtime" "${generator[@]}" -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF \
    -DSTATIC_CXX_RUNTIME="$flag" >/dev/null
  cmake --build "$out/$runtime" -j2 --target mulwalk rootmod >/dev/null
done
names=(c-static rootmod-static rootmod-shared mulwalk-static mulwalk-shared)
commands=("$out/empty"
          "$out/static/rootmod 2 576460752340123649" "$out/shared/rootmod 2 576460752340123649"
          "$out/static/mulwalk 9 123456789012345678 -987654321098765432 333333333333333331"
          "$out/shared/mulwalk 9 123456789012345678 -987654321098765432 333333333333333331")
declare -A all
for ((round = 1; round <= rounds; round++)); do
  for i in "${!names[@]}"; do
    # shellcheck disable=SC2086
    median="$("$out/spawn_time" "$runs" ${commands[$i]} | cut -d' ' -f1)"
    all[${names[$i]}]+="$median "
  done
done
median_of() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
base="$(median_of "${all[c-static]}")"
printf '%-16s %-44s %8s %6s\n' "program" "medians of $rounds rounds of $runs runs (ms)" "median" "ratio"
for name in "${names[@]}"; do
  m="$(median_of "${all[$name]}")"
  printf '%-16s %-44s %8s %6s\n' "$name" "${all[$name]}" "$m" "$(awk -v a="$m" -v b="$base" 'BEGIN {printf "%.2f", a / b}')"
done
