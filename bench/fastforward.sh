#!/usr/bin/env bash
# How long fast forward takes from the sound dialog to the menu: the game in its
# window under Xvfb, F9 held from frame 2 until the script's capture at frame 700
# is written (698 frames, ten seconds at the machine's clock), for each presenter
# path, five runs each; prints the fastest, median and slowest.
#
#   bench/fastforward.sh [BUILD_DIR]     default build/release, built first
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${BENCH_RUNS:-5}

source bench/window.sh
window_bench "$build"
printf '2 capture dialog-gone\n700 capture menu\n' >"$work/watch.txt"

# once RENDERER: prints the seconds from F9 going down to the menu's capture.
once() {
  rm -f "$work"/*.png
  (cd "$work" && exec "$game" --no-config --renderer "$1" --sound L --script watch.txt >/dev/null 2>&1) &
  local pid=$!
  local window
  window=$(xdotool search --sync --onlyvisible --name Airbrawl | head -1)
  while [ ! -e "$work/dialog-gone.png" ]; do sleep 0.01; done
  local start
  start=$(date +%s.%N)
  xdotool keydown --window "$window" F9
  while [ ! -e "$work/menu.png" ]; do sleep 0.005; done
  awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.3f\n", e - s }'
  xdotool keyup --window "$window" F9 windowclose "$window" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

echo "Airbrawl fast forward to the menu, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs visible, Xvfb (no GPU), $runs runs:"
for renderer in surface gpu; do
  for _ in $(seq "$runs"); do once "$renderer"; done | sort -n |
    awk -v r="$renderer" '{ t[NR] = $1 } END { printf "%s: fastest %.2f s, median %.2f s, slowest %.2f s\n", r, t[1], t[int((NR + 1) / 2)], t[NR] }'
done
