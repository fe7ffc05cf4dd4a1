#!/usr/bin/env bash
# Builds what is needed and starts a program: scripts/run.sh mulwalk|rootmod
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
program="${1:-mulwalk}"
case "$program" in
  mulwalk|rootmod) ;;
  *) echo "usage: scripts/run.sh mulwalk|rootmod" >&2; exit 2 ;;
esac
"$here/scripts/ensure-deps.sh"
cmake -S "$here" -B "$here/build" >/dev/null
cmake --build "$here/build" --target "$program" -j"$(nproc)" >/dev/null
exec "$here/build/$program"
