#!/usr/bin/env bash
# The browser version measured in headless Chromium (bench/web.js says what): builds it
# with scripts/web, installs playwright-core into build/web-test, and runs 60 s each of the
# menu and a duel (BENCH_SECONDS to change).
#   bench/web.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/web
tests/web/install
NODE_PATH=build/web-test/node_modules exec node bench/web.js build/web "${BENCH_SECONDS:-60}"
