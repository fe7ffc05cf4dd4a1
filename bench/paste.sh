#!/usr/bin/env bash
# A 1 MB paste at rootmod's first question, beside a plain read of the same
# bytes, in one run: bench/paste/paste_time starts each on a pseudo-terminal
# of its own and pastes SIZE bytes (default 1048576) as fast as the terminal
# takes them, timing from the first byte to the program's end; the plain read
# (bench/paste/plain_read.c) reads them in raw mode, a page at a time, and
# does nothing else. rootmod is the README's build (bench/startup.sh's, in
# build-bench-startup/static, brought up to date here). ROUNDS rounds
# (default 5) of RUNS pastes each (default 5), taken in turn; prints each
# round's medians, the median of the rounds, per byte, and the ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${ROUNDS:-5}"
runs="${RUNS:-5}"
size="${SIZE:-1048576}"
out=build-bench-paste
mkdir -p "$out"
cc -O2 -o "$out/paste_time" bench/paste/paste_time.c -lutil
cc -O2 -o "$out/plain_read" bench/paste/plain_read.c
rootmod=build-bench-startup/static/rootmod
generator=()
[ -f build-bench-startup/static/CMakeCache.txt ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
cmake -S . -B build-bench-startup/static "${generator[@]}" -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF \
  -DSTATIC_CXX_RUNTIME=ON >/dev/null
cmake --build build-bench-startup/static -j2 --target rootmod >/dev/null
names=(plain-read rootmod)
commands=("$out/plain_read" "$rootmod")
median_of() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
declare -A all
for ((round = 1; round <= rounds; round++)); do
  for i in "${!names[@]}"; do
    times=""
    for ((run = 1; run <= runs; run++)); do
      times+="$("$out/paste_time" "$size" "${commands[$i]}" | cut -d' ' -f1) "
    done
    all[${names[$i]}]+="$(median_of "$times") "
  done
done
base="$(median_of "${all[plain-read]}")"
printf '%-12s %-44s %8s %8s %6s\n' "program" "medians of $rounds rounds of $runs pastes (ms)" "median" "ns/byte" "ratio"
for name in "${names[@]}"; do
  m="$(median_of "${all[$name]}")"
  printf '%-12s %-44s %8s %8s %6s\n' "$name" "${all[$name]}" "$m" \
    "$(awk -v t="$m" -v n="$size" 'BEGIN {printf "%.1f", t * 1e6 / n}')" \
    "$(awk -v a="$m" -v b="$base" 'BEGIN {printf "%.2f", a / b}')"
done
