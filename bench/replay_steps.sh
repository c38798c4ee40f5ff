#!/usr/bin/env bash
# What a replay's steps cost: thirty minutes of two hard bots kept as a replay, played back
# headless straight and then with STEPS pairs of a step back and a step forward, one pair a
# second from the 29th minute on (each back step puts back a keyframe and simulates up to
# 10 s again, each forward step simulates 10 s). Prints the CPU time a pair adds, and the
# largest resident memory of the straight and the stepped playback (the keyframes are in both).
#
#   bench/replay_steps.sh [BUILD_DIR]     default build/release, built first
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
pairs=${STEPS:-60}
frames=126154 # thirty minutes
from=121800   # the 29th minute

if [ ! -d "$build" ]; then cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null; fi
cmake --build "$build" -j4 --target airbrawl airbrawl-data >/dev/null
game=$(realpath "$build/airbrawl")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '1 tap l\n' >"$work/start.txt"
"$game" --headless --no-config --script "$work/start.txt" --bot 1:hard --bot 2:hard --replay-dir "$work/kept" \
  --max-frames "$frames" 2>/dev/null || true
replay=$(ls "$work"/kept/*.replay)
: >"$work/straight.txt"
for ((i = 0; i < pairs; i++)); do
  printf '%d replay back\n%d replay forward\n' $((from + 70 * i)) $((from + 70 * i + 1))
done >"$work/steps.txt"

# CPU seconds (user plus system) and the largest resident set in KB, of one playback.
play() {
  /usr/bin/time -f '%U %S %M' -o "$work/time" "$game" --headless --no-config --script "$1" --replay "$replay" \
    >/dev/null 2>"$work/game.err"
  grep -q 'played whole' "$work/game.err" || { echo "the game said: $(cat "$work/game.err")"; exit 1; }
  cat "$work/time"
}
read -r su ss sm < <(play "$work/straight.txt")
read -r tu ts tm < <(play "$work/steps.txt")
echo "Airbrawl replay steps, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs visible ($(uname -m)), $(basename "$build"):"
awk -v su="$su" -v ss="$ss" -v sm="$sm" -v tu="$tu" -v ts="$ts" -v tm="$tm" -v n="$pairs" -v f="$frames" 'BEGIN {
  printf "straight playback  %d frames  %.2f s CPU  %.1f MB resident\n", f, su + ss, sm / 1024
  printf "with %d pairs      %.2f s CPU  %.1f MB resident  %.2f ms a pair of a step back and forward\n",
    n, tu + ts, tm / 1024, 1000 * (tu + ts - su - ss) / n }'
