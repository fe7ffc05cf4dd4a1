#!/usr/bin/env bash
# The long differential campaign of the software extended backend against
# the x87 unit: every test of extended_test with [cases] cases per operation
# (default 10^8), one process per test, in parallel, from a Release build.
# EXTENDED_SEED picks another generator seed; JOBS the parallel processes
# (default 8); PORTABLE=1 builds the double-width steps from their portable
# versions; BUILD_DIR the build folder (default build-campaign, or
# build-campaign-portable).
set -euo pipefail
cd "$(dirname "$0")/.."
cases="${1:-100000000}"
jobs="${JOBS:-8}"
flags=()
build="${BUILD_DIR:-build-campaign}"
if [ "${PORTABLE:-0}" = 1 ]; then
    flags=(-DCMAKE_CXX_FLAGS=-DWIDE_FORCE_PORTABLE)
    build="${BUILD_DIR:-build-campaign-portable}"
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=OFF "${flags[@]}" >/dev/null
cmake --build "$build" -j"$jobs" --target extended_test
mapfile -t tests < <("$build/extended_test" --gtest_list_tests |
    awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
echo "${#tests[@]} tests, $cases cases per operation, seed ${EXTENDED_SEED:-default}"
start=$SECONDS
printf '%s\n' "${tests[@]}" |
    EXTENDED_CASES="$cases" xargs -P "$jobs" -I{} sh -c \
        'log="$3/$(echo "$2" | tr / _).log"; "$1" --gtest_filter="$2" >"$log" 2>&1 || echo "FAILED $2"' \
        _ "$build/extended_test" {} "$logs"
grep -h "mismatch" "$logs"/*.log | grep -v '^  ' || true
echo "elapsed $((SECONDS - start)) s"
! grep -l "FAILED" "$logs"/*.log
