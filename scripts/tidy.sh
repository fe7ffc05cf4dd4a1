#!/usr/bin/env bash
# Runs clang-tidy's bugprone checks over the program sources; fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh tidy
build="${BUILD_DIR:-build}"
# Only the programs' sources are checked: a build of its own needs no tests.
[ -f "$build/compile_commands.json" ] || cmake -S . -B "$build" -DBUILD_TESTING=OFF >/dev/null
# The page's platform layer needs Emscripten's headers: its own build checks it.
mapfile -t sources < <(git ls-files 'common/*.cpp' 'mulwalk/*.cpp' 'rootmod/*.cpp' ':!common/platform/web/*')
clang-tidy -p "$build" --quiet "${sources[@]}" 2> >(grep -v "warnings generated" >&2)
