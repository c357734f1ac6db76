#!/usr/bin/env bash
# web.sh -- the browser version: built with Debian's emscripten into a static site.
#   tools/web.sh             builds it in build-web/ and serves it on http://127.0.0.1:8000/
#                            (tools/web_server.py: compressed copies, types, caching)
#   tools/web.sh build DIR   builds it and writes the site into DIR: index.html, the game's
#                            script, its wasm (with SIMD and without), its worker, the
#                            pictures (img/), the web app manifest and its icons, and the
#                            service worker (sw.js); what tools/web_site.py says
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: tools/web.sh [build DIR]" >&2; exit 2; }
case "${1:-}" in
  "") [ $# -eq 0 ] || usage; site='build-web/site'; serve=1 ;;
  build) { [ $# -eq 2 ] && [ -n "$2" ]; } || usage; site=$2; serve=0 ;;
  *) usage ;;
esac

tools/deps.sh web
# em++ runs Debian's Python; its link step runs node, which finds Debian's JavaScript
# modules (acorn) only through NODE_PATH.
export EMSDK_PYTHON=/usr/bin/python3
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

build='build-web'
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake >/dev/null
cmake --build "$build" -j"$(nproc)"

mkdir -p "$site"
if [ "$(realpath "$site")" != "$(realpath "$build/site")" ]; then
  cp -R "$build"/site/. "$site"/
fi
echo "The browser version is in $site"
[ "$serve" -eq 1 ] || exit 0

echo "Play it at http://127.0.0.1:8000/ (Ctrl+C stops the server)"
exec /usr/bin/python3 tools/web_server.py "$site" --port 8000
