#!/usr/bin/env bash
# What a paused game costs: the game in its window under Xvfb, paused with the
# Pause key on the menu, its CPU (share of one core) measured over the seconds
# that follow. That no frame passes meanwhile is the comforts test's to check.
#
#   bench/paused.sh [BUILD_DIR]     default build/release, built first
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${BENCH_SECONDS:-30}

source bench/window.sh
window_bench "$build"

(cd "$work" && exec "$game" --no-config --sound EI >/dev/null 2>"$work/err") &
game_pid=$!
bench_pids+=("$game_pid")
window=$(xdotool search --sync --onlyvisible --name Airbrawl | head -1)
sleep 10  # the menu, with its music
xdotool windowfocus --sync "$window" key --window "$window" Pause
sleep 1
ticks0=$(cpu_ticks "$game_pid"); wall0=$(date +%s.%N); title0=$(xdotool getwindowname "$window")
sleep "$seconds"
ticks1=$(cpu_ticks "$game_pid"); wall1=$(date +%s.%N)
xdotool key --window "$window" Pause
sleep 1
kill -TERM "$game_pid" 2>/dev/null || true
xdotool windowclose "$window" 2>/dev/null || true
wait "$game_pid" 2>/dev/null || true
awk -v t0="$ticks0" -v t1="$ticks1" -v w0="$wall0" -v w1="$wall1" -v hz="$(getconf CLK_TCK)" -v title="$title0" \
  'BEGIN { printf "paused (title \"%s\"): CPU %.2f%% of one core over %.1f s\n", title, 100 * (t1 - t0) / hz / (w1 - w0), w1 - w0 }'
