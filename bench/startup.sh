#!/usr/bin/env bash
# How soon the window is on the screen: the game started under Xvfb (--sound L,
# no settings file) while a watcher on the root window waits for the X server
# to map the game's window; the time from the fork to the MapNotify, ten runs,
# the fastest, median and slowest. The data files are read once before, so the
# page cache holds them as it does on any second start.
#
#   bench/startup.sh [BUILD_DIR]     default build/release, built first
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${BENCH_RUNS:-10}
source bench/window.sh
window_bench "$build"
cat "$(dirname "$game")"/airbrawl.00* >/dev/null

python3 - "$game" "$runs" "$work" <<'PY'
import ctypes, os, subprocess, sys, time

game, runs, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]
SUBSTRUCTURE_NOTIFY, MAP_NOTIFY = 1 << 19, 19

display = x.XOpenDisplay(None)
x.XSelectInput(display, x.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY)
event = (ctypes.c_long * 24)()  # an XEvent is 24 longs; its first int is the type

def mapped_after(start):
    while True:
        while x.XPending(display):
            x.XNextEvent(display, event)
            if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] == MAP_NOTIFY:
                return time.monotonic() - start
        time.sleep(0.0002)

times = []
for _ in range(runs):
    x.XPending(display)
    start = time.monotonic()
    game_process = subprocess.Popen([game, "--no-config", "--sound", "L"], cwd=work,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(mapped_after(start))
    game_process.terminate()
    game_process.wait()
times.sort()
print("Airbrawl start-up, %s, %d CPUs visible, Xvfb (no GPU), %d runs: window mapped after "
      "fastest %.1f ms, median %.1f ms, slowest %.1f ms" % (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
      os.cpu_count(), runs, times[0] * 1000, times[len(times) // 2] * 1000, times[-1] * 1000))
PY
