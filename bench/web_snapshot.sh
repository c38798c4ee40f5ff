#!/usr/bin/env bash
# bench-snapshot's line from the browser build: what a save state, its restore and a rollback of
# 8 frames cost in the browser's engine. Builds the page with scripts/web (which configures
# build/web-wasm) and the benchmark beside it, then runs it in headless Chromium as a page runs
# (bench/web_snapshot.js) and, for comparison, in node's engine.
#   bench/web_snapshot.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/web
# Debian's emcc runs its optimiser with the system's node, which needs this module path.
NODE_PATH=/usr/share/nodejs cmake --build build/web-wasm -j"${AIRBRAWL_WEB_JOBS:-8}" --target bench-snapshot
tests/web/install
NODE_PATH=build/web-test/node_modules node bench/web_snapshot.js build/web-wasm
# This emscripten's loader takes node's fetch for a browser's, which cannot read a file.
echo "node $(node --version):"
node --no-experimental-fetch build/web-wasm/bench-snapshot.js
