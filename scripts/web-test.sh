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
# The programs' check build, for tests/web/asyncify.test.mjs: what Asyncify
# leaves alone held to runs that wait at every look for keys.
NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}" cmake --build "${BUILD_DIR:-build-web}" -j"${JOBS:-$(nproc)}" \
    --target mulwalk_page_check rootmod_page_check
export SITE="${BUILD_DIR:-build-web}/site" SCREENS="${BUILD_DIR:-build-web}/screens" \
    PAGE_CHECK="${BUILD_DIR:-build-web}/page-check"
node --test --test-concurrency=1 tests/web/
node tests/web/figures.mjs
