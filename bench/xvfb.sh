# Sourced by the benchmarks that need a window: start_xvfb starts an X server on a
# display number that no lock file or socket holds, of this /tmp or (abstract
# sockets, which X clients try first) of any other sandbox sharing the network
# namespace, sets DISPLAY and xvfb_pid, and waits for its socket. The caller kills it.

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
  for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X$number" ] && break; sleep 0.05; done
  [ -S "/tmp/.X11-unix/X$number" ] || { echo "$0: Xvfb did not start on :$number" >&2; exit 1; }
  export DISPLAY=":$number"
}
