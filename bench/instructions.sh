#!/usr/bin/env bash
# mulwalk's longest runs in print mode, in instructions (valgrind's
# callgrind, the whole process from its first instruction): d = 9 with the
# largest moduli, 38 passes of the loop each, for the README's build
# (bench/startup.sh's, in build-bench-startup/static, brought up to date
# here). Instructions, unlike times, do not depend on the machine's load.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v valgrind >/dev/null || { echo "bench/instructions.sh needs valgrind" >&2; exit 1; }
build="build-bench-startup/static"
generator=()
[ -f "$build/CMakeCache.txt" ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF -DSTATIC_CXX_RUNTIME=ON >/dev/null
cmake --build "$build" -j2 --target mulwalk >/dev/null
runs=("9 123456789012345678 987654321098765432 333333333333333331"
      "9 123456789012345678 987654321098765432 333333333333333333")
printf '%-66s %12s\n' "run" "instructions"
for answers in "${runs[@]}"; do
  # shellcheck disable=SC2086
  count="$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/mulwalk" $answers 2>&1 >/dev/null |
           sed -n 's/.*Collected : \([0-9]*\).*/\1/p')"
  printf '%-66s %12s\n' "mulwalk $answers" "$(awk -v n="$count" 'BEGIN {printf "%.2f M", n / 1e6}')"
done
