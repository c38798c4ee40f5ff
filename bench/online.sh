#!/usr/bin/env bash
# Online play, measured: two windows under Xvfb play a duel in real time over
# 127.0.0.1, directly and through the test relay (10 % of datagrams dropped,
# some duplicated, each delayed 0 to 80 ms), at input delays of 1, 2 and 4
# frames. For each: the round trip the handshake measured, and the frames each
# side waited for the other's input, per minute of play (start-up included),
# with the longest wait, and its rollbacks with the longest. The figures come
# from each side's closing line.
#
#   bench/online.sh [BUILD_DIR]     default build/release, built first
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${BENCH_SECONDS:-30}  # of play at each setting
refresh=70.086

source bench/window.sh
window_bench "$build" airbrawl-relay
relay_tool=$(realpath "$build/airbrawl-relay")

# The sound dialog, the menu, F1, the duel; Escape held past the explosions, then F10 in the menu.
duel_end=$(awk -v s="$seconds" -v r="$refresh" 'BEGIN { printf "%d", 800 + s * r }')
end_frame=$((duel_end + 300))
printf '1 tap l\n701 tap f1\n%d down esc\n%d up esc\n%d tap f10\n' "$duel_end" $((duel_end + 200)) "$end_frame" \
  >"$work/host.txt"
: >"$work/joiner.txt"

# The port a hosting side waits on, from its first line.
host_port() {
  for _ in $(seq 200); do
    grep -o 'hosting on port [0-9]*' "$1" 2>/dev/null | grep -o '[0-9]*$' && return
    sleep 0.05
  done
  echo "no port in $1" >&2; exit 1
}

# The closing line of one side: "N frames waited, T ms in all, the longest L ms; R rollbacks, the longest F frames".
figures() {
  awk -v frames="$end_frame" -v r="$refresh" -v who="$2" '
    /round trip [0-9]+ us/ { for (i = 1; i <= NF; i++) if ($i == "trip") rtt = $(i + 1) / 1000 }
    /frames waited/ { waited = $3; longest = $12; rollbacks = $14; rolled = $18 }
    END { printf "  %-7s round trip %6.2f ms   %7.1f frames waited a minute   longest wait %s ms   %7.1f rollbacks a minute, the longest %s frames\n",
                 who, rtt, waited * 60 * r / frames, longest, rollbacks * 60 * r / frames, rolled }' "$1"
}

for path in loopback relay; do
  for delay in 1 2 4; do
    run="$work/$path-$delay"
    mkdir -p "$run/host" "$run/joiner"
    (cd "$run/host" && exec "$game" --script "$work/host.txt" --host 0 --input-delay "$delay" --scale 1 \
      >/dev/null 2>"$run/host.err") &
    host_pid=$!
    port=$(host_port "$run/host.err")
    join_port=$port
    relay_pid=
    if [ "$path" = relay ]; then
      coproc RELAY { exec "$relay_tool" "$port"; }
      relay_pid=$RELAY_PID
      read -r join_port <&"${RELAY[0]}"
    fi
    (cd "$run/joiner" && exec "$game" --script "$work/joiner.txt" --join "127.0.0.1:$join_port" --scale 1 \
      >/dev/null 2>"$run/joiner.err") &
    joiner_pid=$!
    wait "$host_pid" || { echo "$path D=$delay: the host ended with $?"; cat "$run/host.err"; exit 1; }
    wait "$joiner_pid" || { echo "$path D=$delay: the joiner ended with $?"; cat "$run/joiner.err"; exit 1; }
    if [ -n "$relay_pid" ]; then kill "$relay_pid"; wait "$relay_pid" 2>/dev/null || true; fi
    echo "$path, D = $delay ($seconds s of duel):"
    figures "$run/host.err" host
    figures "$run/joiner.err" joiner
  done
done
echo "CPUs visible: $(nproc); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
