#!/usr/bin/env bash
# Builds the browser page (both programs as WebAssembly, with xterm.js) into
# build-web/site/ and serves that folder at http://127.0.0.1:8000/ with
# Python's http.server; another port as the one argument. --build-only stops
# after the build. Any static file server will do for the site.
#
# Needs Debian's emscripten (with node-acorn) and node with npm;
# scripts/ensure-deps.sh installs them when missing. BUILD_DIR names the
# build folder (default build-web).
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
port=8000
for arg in "$@"; do
    case "$arg" in
    --build-only) build_only=1 ;;
    *[!0-9]* | "") echo "usage: scripts/web.sh [--build-only] [port]" >&2; exit 2 ;;
    *) port="$arg" ;;
    esac
done
build="${BUILD_DIR:-build-web}"

scripts/ensure-deps.sh web
# Debian's emscripten finds acorn through Debian's node folder, which another
# node does not search by itself.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# xterm.js, exactly as the lock file pins it, and nothing else: the test
# tools (puppeteer-core, axe-core) are scripts/web-test.sh's to install.
# NPM_DEV=1 keeps them (npm ci removes what it is not asked for).
if [ "${NPM_DEV:-0}" = 1 ]; then
    (cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
else
    (cd web && npm ci --omit=dev --ignore-scripts --no-audit --no-fund --loglevel=error)
fi

emcmake cmake -S . -B "$build" -DWORKING_VALUES=soft -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target mulwalk_page rootmod_page

site="$build/site"
rm -rf "$site"
mkdir -p "$site"
cp web/index.html web/page.js web/worker.js web/practice.js web/style.css web/manifest.json "$site/"
cp web/node_modules/@xterm/xterm/lib/xterm.js web/node_modules/@xterm/xterm/css/xterm.css "$site/"
# The notices of what the site carries: the programs' licence, xterm.js's,
# and those of the Emscripten runtime and libraries compiled into the
# programs, from the emscripten package on this machine.
cp LICENSE "$site/LICENSE.txt"
cp web/node_modules/@xterm/xterm/LICENSE "$site/LICENSE.xterm.txt"
emscripten_root="$(em-config EMSCRIPTEN_ROOT)"
node web/licences.mjs /usr/share/doc/emscripten/copyright "$emscripten_root/system/lib/libc/musl/COPYRIGHT" \
    /usr/share/common-licenses/Apache-2.0 >"$site/LICENSE.emscripten.txt"
for program in mulwalk rootmod; do
    cp "$build/page/$program.js" "$build/page/$program.wasm" "$site/"
done
# The icons, the service worker that names this build by the hash of the
# rest, and each file's gzip and brotli copies beside it.
node web/site.mjs "$site"
echo "site: $site ($(du -sk "$site" | cut -f1) KiB)"

[ "$build_only" -eq 1 ] && exit 0
echo "serving $site at http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
