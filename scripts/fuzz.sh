#!/usr/bin/env bash
# The libFuzzer targets of tests/fuzz/ under the sanitizers, with the
# libraries they drive instrumented for coverage:
#   programs_fuzz     random keys to both programs
#   key_decoder_fuzz  the terminal's key decoder on raw bytes and timing
#   print_mode_fuzz   the command line and print mode on fuzzed arguments
#
#   scripts/fuzz.sh                          each target, a fixed seed and run count (CI)
#   scripts/fuzz.sh -max_total_time=600      each target for ten minutes
#   scripts/fuzz.sh key_decoder_fuzz -max_total_time=3600   one target, for an hour
#
# Arguments after the optional target name go to libFuzzer in place of the
# fixed seed and run count. Each run starts from tests/fuzz/seeds/<target>/
# and ends with libFuzzer's last status line (its cov: figure counts the
# edges it has seen).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh fuzz
build="${BUILD_DIR:-build-fuzz}"
targets=(programs_fuzz key_decoder_fuzz print_mode_fuzz)
if [ $# -gt 0 ] && [[ "$1" != -* ]]; then
    targets=("$1")
    shift
fi
CXX=clang++ cmake -S . -B "$build" -DSANITIZE=ON -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF \
    -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# CI's run: a fixed seed, and as many runs of each as fit in about half a
# minute here.
fixed_runs() {
    case "$1" in
    programs_fuzz) echo 150000 ;;
    key_decoder_fuzz) echo 700000 ;;
    print_mode_fuzz) echo 300000 ;;
    esac
}

for target in "${targets[@]}"; do
    arguments=("$@")
    [ ${#arguments[@]} -gt 0 ] || arguments=(-seed=1 -runs="$(fixed_runs "$target")")
    # The print mode's refusals on standard error would drown libFuzzer's own lines.
    [ "$target" != print_mode_fuzz ] || arguments=(-close_fd_mask=2 "${arguments[@]}")
    corpus="$(mktemp -d)"
    log="$(mktemp)"
    echo "== $target ${arguments[*]}"
    if ! "$build/$target" -timeout=5 -max_len=256 -artifact_prefix="$build/" "${arguments[@]}" "$corpus" \
        "tests/fuzz/seeds/$target" 2>"$log"; then
        cat "$log"
        rm -rf "$corpus" "$log"
        exit 1
    fi
    grep -E '^#[0-9]+' "$log" | tail -n 1
    grep -E '^Done' "$log" || true
    rm -rf "$corpus" "$log"
done
