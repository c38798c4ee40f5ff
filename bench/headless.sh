#!/usr/bin/env bash
# Whole-program frames a second, headless: the real program on its virtual
# time (`airbrawl --headless --script`), menu and duels with both players
# flying, firing and crashing, the music off. A new duel starts every
# DUEL_FRAMES frames (Escape held to end the last one, then F1), so all but
# the start-up and the menu's few frames between duels are duel frames.
# Prints the frames run, the share of them in a duel, and frames a second
# of CPU time over the whole run (start-up included), the best of RUNS runs.
#
#   bench/headless.sh [BUILD_DIR]     default build/release, built first
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
total=${BENCH_FRAMES:-2000000}
runs=${BENCH_RUNS:-3}
duel_frames=20000
menu_ready=700  # the frame the menu takes keys from
wipe_frames=80  # F1, then the wipe before the duel
escape_hold=150 # longer than two explosions, during which the duel does not look at Escape
menu_frames=100 # back on the menu before the next F1

if [ ! -d "$build" ]; then cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null; fi
cmake --build "$build" -j8 --target airbrawl airbrawl-data >/dev/null
game=$(realpath "$build/airbrawl")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "No sound" in the dialog, the menu, then duels until `total`, then F10.
{
  printf '1 tap l\n'
  start=$menu_ready duel_total=0
  while ((start + wipe_frames + duel_frames + escape_hold + menu_frames < total)); do
    printf '%d tap f1\n' "$start"
    from=$((start + wipe_frames)) to=$((start + wipe_frames + duel_frames))
    for ((f = from; f < to; f += 70)); do
      printf '%d down up\n%d down r\n%d tap rshift\n%d tap lshift\n%d up up\n%d up r\n' \
        "$f" "$((f + 5))" "$((f + 10))" "$((f + 12))" "$((f + 30))" "$((f + 35))"
    done
    printf '%d down esc\n%d up esc\n' "$to" "$((to + escape_hold))"
    duel_total=$((duel_total + duel_frames + escape_hold))
    start=$((to + escape_hold + menu_frames))
  done
  printf '%d down f10\n' "$start"
  echo "$duel_total $start" >"$work/counts"
} >"$work/script.txt"
read -r duel_total last_frame <"$work/counts"

# CPU seconds of the game (user plus system): other work on the machine does not count.
TIMEFORMAT='%U %S'
best=
for ((run = 0; run < runs; run++)); do
  { time "$game" --headless --script "$work/script.txt" --max-frames $((last_frame + 1000)) >/dev/null 2>"$work/game.err"; } 2>"$work/time"
  grep -q . "$work/game.err" && { echo "the game said: $(cat "$work/game.err")"; exit 1; }
  rate=$(awk -v f="$last_frame" '{ printf "%d", f / ($1 + $2) }' "$work/time")
  if [ -z "$best" ] || ((rate > best)); then best=$rate; fi
done
echo "Airbrawl headless, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs visible ($(uname -m)), $(basename "$build"):"
awk -v f="$last_frame" -v d="$duel_total" -v r="$best" -v n="$runs" \
  'BEGIN { printf "whole program  %d frames, %.1f%% in a duel   %.2f M frames a CPU second (best of %d)\n", f, 100 * d / f, r / 1e6, n }'
