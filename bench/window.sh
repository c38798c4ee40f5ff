# Sourced by the benchmarks that run the game in its window. window_bench BUILD_DIR
# [TARGET...] builds the game (and the targets) as Release into BUILD_DIR when
# missing, sets `game` and a scratch folder `work`, starts Xvfb on a free display
# (DISPLAY and xvfb_pid set), and on exit kills every pid in bench_pids and the X
# server and removes `work` (kept with BENCH_KEEP set). Audio goes to SDL's dummy
# driver unless SDL_AUDIODRIVER says otherwise.

bench_pids=()

# Clock ticks of CPU the process has used so far: user plus system.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# A display number no lock file or socket holds, of this /tmp or (abstract sockets,
# which X clients try first) of any other sandbox sharing the network namespace.
display_taken() {
  [ -e "/tmp/.X$1-lock" ] || python3 -c '
import socket, sys
for name in ("\0/tmp/.X11-unix/X" + sys.argv[1], "/tmp/.X11-unix/X" + sys.argv[1]):
    try:
        socket.socket(socket.AF_UNIX).connect(name)
        sys.exit(0)
    except OSError:
        pass
sys.exit(1)' "$1"
}

start_xvfb() {
  local number=$((300 + $$ % 600))
  while display_taken "$number"; do number=$((number + 1)); done
  Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp -nolisten local -noreset 2>/dev/null &
  xvfb_pid=$!
  bench_pids+=("$xvfb_pid")
  for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$number" ] && break; sleep 0.05; done
  [ -S "/tmp/.X11-unix/X$number" ] || { echo "$0: Xvfb did not start on :$number" >&2; exit 1; }
  export DISPLAY=":$number"
}

window_bench_cleanup() {
  local pid
  for pid in "${bench_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${BENCH_KEEP:-}" ] || rm -rf "$work"
}

window_bench() {
  local build=$1
  shift
  if [ ! -d "$build" ]; then cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null; fi
  cmake --build "$build" -j2 --target airbrawl airbrawl-data "$@" >/dev/null 2>&1
  game=$(realpath "$build/airbrawl")
  work=$(mktemp -d)
  trap window_bench_cleanup EXIT
  start_xvfb
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  # A window keeps a replay of each run: into the scratch folder, never the user's own.
  export XDG_DATA_HOME=$work/data
}
