#!/bin/sh
# Where the room server's time goes: perf samples of the server's own thread
# ("bench-server") while bench-server-relay carries PAIRS pairs, the
# simulated players' threads left out. Kernel symbols need root or
# kernel.perf_event_paranoid at 1 or below.
#
#   bench/server_profile.sh BUILD_DIR [PAIRS] [SECONDS]
set -eu
build=${1:?usage: server_profile.sh BUILD_DIR [PAIRS] [SECONDS]}
pairs=${2:-1000}
seconds=${3:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$build/bench-server-relay" "$pairs" >"$out/bench.txt" 2>/dev/null &
bench=$!
# The straight run comes first (5 s with its start); then the server relays.
sleep 7
server=
for task in /proc/$bench/task/*; do
    [ "$(cat "$task/comm")" = bench-server ] && server=${task##*/}
done
[ -n "$server" ] || { echo "no bench-server thread in $bench" >&2; exit 1; }
perf record -q -o "$out/perf.data" -t "$server" -F 4999 -g -- sleep "$seconds" 2>/dev/null
wait "$bench"
cat "$out/bench.txt"
echo
echo "user space and kernel:"
perf report -i "$out/perf.data" --no-children --sort dso --stdio -g none 2>/dev/null | grep '%' | head -5
echo
echo "the system calls and the parts of the network stack under them:"
perf report -i "$out/perf.data" --children --sort sym --stdio -g none 2>/dev/null |
    grep -E '__(send|recv)mmsg|epoll_wait|do_softirq|udp_sendmsg|udp_recvmsg|ip_make_skb|sock_def_readable|__udp4_lib_lookup|ip_route_output' |
    head -12
echo
echo "the server's own code:"
perf report -i "$out/perf.data" --no-children --sort sym --stdio -g none 2>/dev/null | grep '\[\.\]' | head -12
