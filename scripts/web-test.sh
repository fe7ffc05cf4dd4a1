#!/usr/bin/env bash
# Builds the page and tests it in headless Chromium (Debian's, driven by
# puppeteer-core; nothing downloads a browser), then prints its speed figures.
# The saved text is held against print mode of the x86-64 programs in
# NATIVE (default build), which this builds first when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
export NATIVE="${NATIVE:-build}"
if [ ! -x "$NATIVE/rootmod" ] || [ ! -x "$NATIVE/mulwalk" ]; then
    scripts/ensure-deps.sh
    cmake -S . -B "$NATIVE" >/dev/null
    cmake --build "$NATIVE" -j"${JOBS:-$(nproc)}" --target mulwalk rootmod
fi
scripts/ensure-deps.sh browser
NPM_DEV=1 scripts/web.sh --build-only
export SITE="${BUILD_DIR:-build-web}/site" SCREENS="${BUILD_DIR:-build-web}/screens"
node --test --test-concurrency=1 tests/web/
node tests/web/figures.mjs
