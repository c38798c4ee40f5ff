#!/usr/bin/env bash
# Real time, measured: the game in its window under Xvfb, with music (Sound
# Blaster at 22000 Hz on SDL's dummy audio driver), for each presenter path
# (--renderer surface and gpu): 60 seconds on the menu at scale 3, and 60
# seconds of a duel at scale 3 and at scale 4. For each: CPU used by the game
# and by the X server (share of one core, over those 60 seconds), retrace
# starts shown a second (70.086 expected) and pictures presented a second
# (only changed pictures are drawn again), the largest gap between two retrace
# starts in wall time once the window has settled, audio underruns, and the
# game's resident memory. The frame figures come from the window host's
# --stats file and cover the whole run. Xvfb has no GPU: there the gpu
# path is OpenGL on Mesa's llvmpipe, on the CPU.
#
#   bench/realtime.sh [BUILD_DIR]     default build/release, built first
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${BENCH_SECONDS:-60}  # of each phase
refresh=70.086
menu_ready=700  # the frame the menu takes keys from, 10 s in
duel_start=800  # F1 at 700, then the wipe

source bench/window.sh
window_bench "$build"

frames() { awk -v s="$1" -v r="$refresh" 'BEGIN { printf "%d", s * r }'; }

# measure NAME SCRIPT_FILE FROM_FRAME RENDERER SCALE: runs the game, samples CPU over the 60 s from FROM_FRAME.
measure() {
  local name=$1 script=$2 from=$3 renderer=$4 scale=$5
  local stats="$work/$name.stats"
  (cd "$work" && exec "$game" --no-config --renderer "$renderer" --scale "$scale" --script "$script" \
    --stats "$stats" >/dev/null 2>"$work/$name.err") &
  local pid=$!
  sleep "$(awk -v f="$from" -v r="$refresh" 'BEGIN { print f / r }')"
  local ticks0 xticks0 wall0 ticks1 xticks1 wall1
  ticks0=$(cpu_ticks "$pid"); xticks0=$(cpu_ticks "$xvfb_pid"); wall0=$(date +%s.%N)
  sleep "$seconds"
  ticks1=$(cpu_ticks "$pid"); xticks1=$(cpu_ticks "$xvfb_pid"); wall1=$(date +%s.%N)
  local rss hwm
  rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
  hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
  wait "$pid" || { echo "$name: the game ended with $? ($(cat "$work/$name.err"))"; exit 1; }
  awk -v name="$name" -v t0="$ticks0" -v t1="$ticks1" -v x0="$xticks0" -v x1="$xticks1" -v w0="$wall0" -v w1="$wall1" \
      -v hz="$(getconf CLK_TCK)" -v rss="$rss" -v hwm="$hwm" -v scale="$scale" '
    { stat[$1] = $2 }
    END {
      printf "| %s | %s | %d | %.1f %% | %.1f %% | %.3f | %.2f | %.1f ms | %d | %.1f MiB (peak %.1f) |\n",
        name, stat["presenter"], scale, 100 * (t1 - t0) / hz / (w1 - w0), 100 * (x1 - x0) / hz / (w1 - w0),
        (stat["shown"] - 1) / stat["seconds"], stat["presents"] / stat["seconds"], stat["largest_settled_gap_ms"],
        stat["underruns"], rss / 1024, hwm / 1024
    }' "$stats"
}

menu_end=$((menu_ready + $(frames "$seconds") + 70))
printf '1 tap g\n3 tap i\n%d down f10\n' "$menu_end" >"$work/menu.txt"

# Both players fly: up held and fire tapped in turns, so choppers climb, fall, shoot and crash.
duel_end=$((duel_start + $(frames "$seconds") + 70))
{
  printf '1 tap g\n3 tap i\n%d tap f1\n' "$menu_ready"
  for ((f = duel_start; f < duel_end - 70; f += 70)); do
    printf '%d down up\n%d down r\n%d tap rshift\n%d tap lshift\n%d up up\n%d up r\n' \
      "$f" "$((f + 5))" "$((f + 10))" "$((f + 12))" "$((f + 30))" "$((f + 35))"
  done
  # Held longer than two explosions, during which the duel does not look at Escape.
  printf '%d down esc\n%d up esc\n%d down f10\n' "$duel_end" "$((duel_end + 120))" "$((duel_end + 180))"
} >"$work/duel.txt"

echo "Airbrawl real time, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs visible ($(uname -m)), SDL $(sdl2-config --version 2>/dev/null || echo '?'), Xvfb (no GPU), audio driver $SDL_AUDIODRIVER, ${seconds} s each:"
echo
echo "| what | presenter | scale | game CPU | X server CPU | shown/s | presented/s | largest gap | underruns | game RSS |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for renderer in ${BENCH_RENDERERS:-surface gpu}; do
  measure menu "$work/menu.txt" "$menu_ready" "$renderer" 3
  measure duel "$work/duel.txt" "$duel_start" "$renderer" 3
  measure duel "$work/duel.txt" "$duel_start" "$renderer" 4
done
