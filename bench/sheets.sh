#!/usr/bin/env bash
# The time of a sheet against one run of the program, at every size, in one
# run: for each size, `--sheet=10 --digits=D --seed=S` started RUNS times
# (default 40), and its ten exercises' own print-mode runs, each started
# RUNS/4 times; one run is the mean of their medians. ROUNDS rounds (default
# 3), taken in turn so that the machine's load falls on all alike; prints the
# median of the rounds and the sheet's ratio to one run (the goal: at most
# 20). The build is the README's (scripts/run.sh's), in build-bench-sheets/.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${ROUNDS:-3}"
runs="${RUNS:-40}"
seed="${SEED:-1}"
out=build-bench-sheets
mkdir -p "$out"
cc -O2 -o "$out/spawn_time" bench/startup/spawn_time.c
generator=()
[ -f "$out/build/CMakeCache.txt" ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
cmake -S . -B "$out/build" "${generator[@]}" -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$out/build" -j2 --target mulwalk rootmod >/dev/null

median_of() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
time_of() { "$out/spawn_time" "$1" "${@:2}" | cut -d' ' -f1; }

printf '%-8s %6s %10s %10s %7s\n' program digits "sheet (ms)" "run (ms)" ratio
for program in rootmod mulwalk; do
  [ "$program" = rootmod ] && top=18 || top=9
  for ((digits = 1; digits <= top; digits++)); do
    binary="$out/build/$program"
    sheet_args=(--sheet=10 --digits="$digits" --seed="$seed")
    # The exercises' command lines, from the answer key.
    mapfile -t commands < <("$binary" "${sheet_args[@]}" --part=key |
                            grep -E "^ +$program [-0-9 ]+\$" | sed 's/^ *//')
    sheets="" singles=""
    for ((round = 1; round <= rounds; round++)); do
      sheets+="$(time_of "$runs" "$binary" "${sheet_args[@]}") "
      total=0
      for command in "${commands[@]}"; do
        # shellcheck disable=SC2086
        total="$(awk -v t="$total" -v m="$(time_of $((runs / 4 > 0 ? runs / 4 : 1)) "$out/build/"$command)" \
                 'BEGIN {print t + m}')"
      done
      singles+="$(awk -v t="$total" -v n="${#commands[@]}" 'BEGIN {printf "%.3f", t / n}') "
    done
    sheet="$(median_of "$sheets")" single="$(median_of "$singles")"
    printf '%-8s %6s %10s %10s %7s\n' "$program" "$digits" "$sheet" "$single" \
      "$(awk -v a="$sheet" -v b="$single" 'BEGIN {printf "%.1f", a / b}')"
  done
done
