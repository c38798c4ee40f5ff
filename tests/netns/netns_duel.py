#!/usr/bin/env python3
"""Two real airbrawl processes play one scripted duel through a network made here of
network namespaces: each player on its own, optionally behind a NAT router of its own,
the room server between them, and a player's link slowed, jittered and lossy, dead for a
while mid-duel, or its UDP blocked, when the case says so. Both sides must show the very frames of one local run of their merged
input moved by the input delay.

    netns_duel.py --case NAME --airbrawl BIN --server BIN --data DIR --work DIR

Needs root, `ip netns`, nftables, conntrack and vde2 (vde_switch, wirefilter): this
kernel has no netem, so delay and jitter come from two vde switches joined by a
wirefilter, and loss from nftables. Exits 77 (skipped) when not root or without
`ip netns`, 0 when the case holds, 1 when it does not.

Every namespace, interface, switch and process is named after this run and removed at
the end, also on a failure, a signal, or a kill: a watcher process outside the run
tears down whatever is left once this one is gone.
"""

import argparse
import dataclasses
import filecmp
import json
import os
import re
import secrets
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import Optional

SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests
PLAY_SECONDS = 120  # for both sides to play the duel and end, at most; then they are killed

# ---------------------------------------------------------------- the cases, as data


@dataclasses.dataclass(frozen=True)
class Link:
    """A player's own link to the rest of the network; each figure holds each way."""

    delay_ms: int = 0
    jitter_ms: int = 0  # the delay varies this much either side, uniformly
    loss_percent: int = 0  # of the UDP datagrams


@dataclasses.dataclass(frozen=True)
class Player:
    nat: Optional[str] = None  # None: on the open network; else a key of NAT_RULES
    link: Link = Link()
    udp_blocked: bool = False  # its UDP dropped beyond loopback, TCP let through: the room server's WebSocket


@dataclasses.dataclass(frozen=True)
class Limits:
    """What each side's play must keep to through its case's network; None: no limit."""

    input_delay: Optional[int] = None  # frames, at most
    waited_share: Optional[float] = None  # frames waited, under this share of the duel's frames
    longest_wait_frames: Optional[float] = None  # no one wait longer than this many frames


@dataclasses.dataclass(frozen=True)
class Cut:
    """Player 2's network goes dead mid-duel, both ways, while both games run, and then comes
    back: within the silence rule both sides wait, and go on where they stood."""

    after_seconds: float  # once player 2 plays, this long
    seconds: float  # how long nothing passes


@dataclasses.dataclass(frozen=True)
class Case:
    players: tuple
    meet: str  # "address": --host PORT and --join ADDRESS; "room": by the server's room code
    path: Optional[str] = None  # meeting in a room: the path both must say, "direct" or "relayed"
    realtime: bool = False  # at the machine's own pace, as players play
    limits: Limits = Limits()
    cut: Optional[Cut] = None
    fault_at: Optional[int] = None  # player 2's machine comes apart at this frame (--test-disagree-at)


SLOW_150 = Link(delay_ms=75, jitter_ms=20, loss_percent=5)  # a 150 ms round trip
SLOW_300 = Link(delay_ms=150, jitter_ms=20, loss_percent=5)  # a 300 ms round trip

CASES = {
    "open": Case(players=(Player(), Player()), meet="room", path="direct"),
    "nat-keeps-port": Case(players=(Player(nat="keeps-port"), Player(nat="keeps-port")), meet="room", path="direct"),
    "nat-port-per-destination": Case(
        players=(Player(nat="port-per-destination"), Player(nat="port-per-destination")), meet="room", path="relayed"
    ),
    "udp-blocked": Case(players=(Player(udp_blocked=True), Player()), meet="room", path="relayed"),
    "slow-150": Case(players=(Player(), Player(link=SLOW_150)), meet="address", realtime=True,
                     limits=Limits(input_delay=2, waited_share=0.01)),
    "slow-300": Case(players=(Player(), Player(link=SLOW_300)), meet="address", realtime=True,
                     limits=Limits(longest_wait_frames=2)),
    # The host's state crosses the slow, lossy link to set the joiner's machine right mid-duel.
    "mended": Case(players=(Player(), Player(link=SLOW_150)), meet="address", realtime=True, fault_at=880),
    # Relayed, so that the room server too must keep the silent player's seat; 11 s in is mid-duel.
    "dropout": Case(players=(Player(nat="port-per-destination"), Player(nat="port-per-destination")), meet="room",
                    path="relayed", realtime=True, cut=Cut(after_seconds=11, seconds=8)),
}

# How a NAT router maps its players' UDP: plain masquerade keeps the port a player sent from (one
# mapping for every destination, as most home routers); `random` draws the port from a
# hash of the flow, destination included, so each destination gets a port of its own.
NAT_RULES = {"keeps-port": "masquerade", "port-per-destination": "masquerade random"}
UDP_BLOCK_TABLE = "airbrawl_udp_blocked"  # a player's nftables table that drops its UDP

# ---------------------------------------------------------------- the duel

# Player 1 answers the sound dialog, starts the duel, climbs, turns and fires, ends the
# duel with Esc and quits with F10; both sides fly with the grey keys.
HOST_SCRIPT = [
    "1 tap l", "701 tap f1",
    "800 down up", "830 up up", "840 down right", "870 up right",
    "850 down rshift", "852 up rshift", "905 down rshift", "907 up rshift",
    "960 down left", "985 up left", "1010 down up", "1030 up up",
    "1100 down esc", "1300 up esc", "1400 tap f10",
]  # fmt: skip
JOINER_SCRIPT = [
    "790 down up", "820 up up", "850 down left", "880 up left",
    "860 down rshift", "862 up rshift", "940 down down", "950 up down",
    "970 down right", "1000 up right", "1020 down rshift", "1022 up rshift",
]  # fmt: skip
CAPTURES = ["690 capture menu", "760 capture start", "900 capture flying", "1000 capture later",
            "1080 capture turned", "1350 capture back"]  # fmt: skip
# The grey keys that player 2 pressed reach the game as its own scheme's keys.
PLAYER2_KEYS = {"up": "r", "right": "g", "down": "f", "left": "d", "rshift": "lshift"}


def frame_of(line):
    return int(line.split(" ", 1)[0])


FRAMES_PER_SECOND = 70.086  # the machine's own pace, which --realtime keeps
DUEL_FRAMES = max(frame_of(line) for line in HOST_SCRIPT)  # F10: the run's last frame


def in_frame_order(lines):
    return sorted(lines, key=frame_of)  # stable: one frame's lines stay in the order given


def moved(lines, delay):
    return [f"{frame_of(line) + delay} {line.split(' ', 1)[1]}" for line in lines]


def as_player2(line):
    frame, verb, key = line.split(" ")
    return f"{frame} {verb} {PLAYER2_KEYS[key]}"


def merged_script(delay):
    """What both machines took, as one local script: each side's input `delay` frames on."""
    player2 = [as_player2(line) for line in JOINER_SCRIPT]
    return in_frame_order(moved(HOST_SCRIPT, delay) + moved(player2, delay) + CAPTURES)


# ---------------------------------------------------------------- addresses (documentation ranges: never routed)

WAN_PREFIX = 24
SERVER_ADDRESS = "203.0.113.1"
SERVER_PORT = 6470
HOST_PORT = 27470
LAN_PREFIX = 25


def wan_address(player):  # a player on the open network, or its router's outside
    return f"203.0.113.{11 + player}"


def lan_addresses(player):  # its router's inside, and the player behind it
    base = 128 * player
    return f"192.0.2.{base + 1}", f"192.0.2.{base + 2}"


# ---------------------------------------------------------------- running commands


def run(*command, ns=None, check=True):
    full = (["ip", "netns", "exec", ns] if ns else []) + [str(part) for part in command]
    done = subprocess.run(full, capture_output=True, text=True)
    if check and done.returncode != 0:
        raise RuntimeError(f"{' '.join(full)}: {done.stderr.strip() or done.returncode}")
    return done.stdout


def nft(ns, ruleset):
    done = subprocess.run(["ip", "netns", "exec", ns, "nft", "-f", "-"], input=ruleset, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"nft in {ns}: {done.stderr.strip()}\n{ruleset}")


def wait_for(predicate, seconds, what):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        value = predicate()
        if value:
            return value
        time.sleep(0.02)
    raise RuntimeError(f"no {what} within {seconds} s")


# ---------------------------------------------------------------- the network


class Network:
    """The namespaces of one run, all named `airbrawl-RUN-ROLE`, and what runs in them."""

    def __init__(self, run_id, directory):
        self.run_id = run_id
        self.directory = directory
        self.namespaces = []
        self.helpers = []  # switches and wirefilters: each stops when its standard input closes
        self.interfaces = 0

    def namespace(self, role):
        name = f"airbrawl-{self.run_id}-{role}"
        run("ip", "netns", "add", name)
        self.namespaces.append(name)
        run("ip", "link", "set", "lo", "up", ns=name)  # the relay's path goes through loopback
        return name

    def interface_name(self):
        self.interfaces += 1
        return f"ab{self.run_id}{self.interfaces}"  # at most 15 characters

    def wire(self, near, far, link):
        """Joins two namespaces; returns the interface names, near's and far's."""
        if link.delay_ms or link.jitter_ms:
            return self.slow_wire(near, far, link)
        a, b = self.interface_name(), self.interface_name()
        run("ip", "link", "add", a, "netns", near, "type", "veth", "peer", "name", b, "netns", far)
        return a, b

    def slow_wire(self, near, far, link):
        # A tap in each namespace, each on a vde switch of its own, the two switches joined by
        # a wirefilter that holds every frame back, both ways.
        sockets = []
        names = []
        for ns in (near, far):
            tap = self.interface_name()
            run("ip", "tuntap", "add", tap, "mode", "tap", ns=ns)
            socket = self.directory / f"switch-{tap}"
            self.helper(ns, ["vde_switch", "--hub", "--tap", tap, "--sock", socket], f"switch-{tap}")
            sockets.append(socket)
            names.append(tap)
        for socket in sockets:
            wait_for(lambda: (socket / "ctl").exists(), 5, f"vde switch at {socket}")
        delay = f"{link.delay_ms}+{link.jitter_ms}U" if link.jitter_ms else str(link.delay_ms)
        self.helper(near, ["wirefilter", "-v", f"{sockets[0]}:{sockets[1]}", "-d", delay], f"wire-{names[0]}")
        return names[0], names[1]

    def helper(self, ns, command, log):
        out = open(self.directory / f"{log}.log", "w")
        process = subprocess.Popen(["ip", "netns", "exec", ns] + [str(c) for c in command], stdin=subprocess.PIPE,
                                   stdout=out, stderr=subprocess.STDOUT)  # fmt: skip
        self.helpers.append(process)

    def address(self, ns, interface, address, prefix):
        run("ip", "addr", "add", f"{address}/{prefix}", "dev", interface, ns=ns)
        run("ip", "link", "set", interface, "up", ns=ns)

    def lose(self, ns, percent):
        """Drops `percent` of the UDP datagrams that leave `ns`, and of those that reach it."""
        rule = f"meta l4proto udp numgen random mod 100 < {percent} drop"
        nft(ns, f"""table inet airbrawl_loss {{
  chain in {{ type filter hook input priority 0; {rule}; }}
  chain out {{ type filter hook output priority 0; {rule}; }}
}}""")

    def cut_off(self, ns):
        """Nothing leaves `ns` or reaches it but on its loopback (the relay's shim) until `restore`."""
        nft(ns, """table inet airbrawl_cut {
  chain in { type filter hook input priority -10; iifname != "lo" drop; }
  chain out { type filter hook output priority -10; oifname != "lo" drop; }
}""")

    def restore(self, ns):
        run("nft", "delete", "table", "inet", "airbrawl_cut", ns=ns)

    def block_udp(self, ns):
        """Drops every UDP datagram that leaves `ns` or reaches it, but on loopback, counting them."""
        nft(ns, f"""table inet {UDP_BLOCK_TABLE} {{
  chain in {{ type filter hook input priority 0; iifname != "lo" meta l4proto udp counter drop; }}
  chain out {{ type filter hook output priority 0; oifname != "lo" meta l4proto udp counter drop; }}
}}""")

    def router(self, ns, outside, inside, kind):
        """A home router: its players' UDP leaves masqueraded as `kind` says; from outside comes
        only what answers a flow from inside."""
        run("sysctl", "-qw", "net.ipv4.ip_forward=1", ns=ns)
        nft(ns, f"""table ip airbrawl_nat {{
  chain postrouting {{ type nat hook postrouting priority srcnat; oifname "{outside}" {NAT_RULES[kind]}; }}
}}
table inet airbrawl_firewall {{
  chain input {{ type filter hook input priority 0; iifname "{outside}" ct state new drop; }}
  chain forward {{ type filter hook forward priority 0; policy drop;
    iifname "{inside}" accept; ct state established,related accept; }}
}}""")

    def pids(self):
        pids = []
        for ns in self.namespaces:
            done = subprocess.run(["ip", "netns", "pids", ns], capture_output=True, text=True)
            pids += [int(p) for p in done.stdout.split()]
        return pids

    def tear_down(self):
        for helper in self.helpers:
            if helper.stdin:
                helper.stdin.close()
        end_processes(self.pids())
        for helper in self.helpers:
            try:
                helper.wait(timeout=5)
            except subprocess.TimeoutExpired:
                helper.kill()
        for ns in self.namespaces:
            subprocess.run(["ip", "netns", "delete", ns], capture_output=True)
        self.namespaces = []


def end_processes(pids):
    """Ends the processes of this run's namespaces, by their ids: politely, then for good."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        until = time.monotonic() + 3
        while time.monotonic() < until and any(Path(f"/proc/{pid}").exists() for pid in pids):
            time.sleep(0.05)


def watch_over(run_id, directory):
    """Forks a watcher that outlives a kill of this process: once its pipe from here closes,
    whatever this run left (namespaces, their processes, its files) goes."""
    read_end, write_end = os.pipe()
    if os.fork() == 0:
        os.close(write_end)
        os.setsid()  # a signal to this process's group does not reach the watcher
        quiet = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(quiet, fd)  # nor does ctest wait for its output
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        while os.read(read_end, 1):
            pass
        prefix = f"airbrawl-{run_id}-"
        listed = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout.split("\n")
        mine = [line.split()[0] for line in listed if line.startswith(prefix)]
        pids = []
        for ns in mine:
            pids += [int(p) for p in subprocess.run(["ip", "netns", "pids", ns], capture_output=True,
                                                    text=True).stdout.split()]  # fmt: skip
        end_processes(pids)
        for ns in mine:
            subprocess.run(["ip", "netns", "delete", ns], capture_output=True)
        if (directory / "remove-when-done").exists():
            shutil.rmtree(directory, ignore_errors=True)
        os._exit(0)
    os.close(read_end)
    return write_end


# ---------------------------------------------------------------- the topology


class Topology:
    """The server and two players on one switch (the open network), each player directly on it
    or behind its own NAT router, each player's own link as its case says."""

    def __init__(self, network, case):
        self.network = network
        self.routers = [None, None]
        self.players = []
        self.player_addresses = []
        self.wan = network.namespace("wan")
        run("ip", "link", "add", "name", "switch", "type", "bridge", ns=self.wan)
        run("ip", "link", "set", "switch", "up", ns=self.wan)
        self.server = network.namespace("server")
        self.join_wan(self.server, SERVER_ADDRESS, Link())
        for player, setup in enumerate(case.players):
            self.add_player(player, setup)

    def join_wan(self, ns, address, link):
        mine, theirs = self.network.wire(ns, self.wan, link)
        run("ip", "link", "set", theirs, "master", "switch", ns=self.wan)
        run("ip", "link", "set", theirs, "up", ns=self.wan)
        self.network.address(ns, mine, address, WAN_PREFIX)
        return mine

    def add_player(self, player, setup):
        ns = self.network.namespace(f"player{player + 1}")
        if setup.nat is None:
            self.join_wan(ns, wan_address(player), setup.link)
            self.player_addresses.append(wan_address(player))
        else:
            router = self.network.namespace(f"router{player + 1}")
            outside = self.join_wan(router, wan_address(player), Link())
            inside_address, player_address = lan_addresses(player)
            mine, inside = self.network.wire(ns, router, setup.link)
            self.network.address(router, inside, inside_address, LAN_PREFIX)
            self.network.address(ns, mine, player_address, LAN_PREFIX)
            run("ip", "route", "add", "default", "via", inside_address, ns=ns)
            self.network.router(router, outside, inside, setup.nat)
            self.routers[player] = router
            self.player_addresses.append(player_address)
        if setup.link.loss_percent:
            self.network.lose(ns, setup.link.loss_percent)
        if setup.udp_blocked:
            self.network.block_udp(ns)
        self.players.append(ns)


# ---------------------------------------------------------------- the sides


class Side:
    """One airbrawl in a namespace, in its own folder: its script, its captures, its output."""

    def __init__(self, tools, name, ns, script, arguments):
        self.directory = tools.work / name
        (self.directory / "captures").mkdir(parents=True)
        (self.directory / "script.txt").write_text("\n".join(in_frame_order(script)) + "\n")
        command = [tools.airbrawl, "--headless", "--no-config", "--data", tools.data, "--script", "script.txt",
                   "--capture-dir", "captures", "--max-frames", "20000"] + arguments  # fmt: skip
        prefix = ["ip", "netns", "exec", ns] if ns else []
        self.started = time.monotonic()
        self.seconds = None  # how long it ran, once it ended
        self.process = subprocess.Popen(prefix + [str(c) for c in command], cwd=self.directory,
                                        stdin=subprocess.DEVNULL, stdout=open(self.directory / "stdout.txt", "w"),
                                        stderr=open(self.directory / "stderr.txt", "w"))  # fmt: skip

    def wait(self, seconds):
        try:
            code = self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            code = None
        self.seconds = time.monotonic() - self.started
        return code

    def out(self):
        return (self.directory / "stdout.txt").read_text()

    def err(self):
        return (self.directory / "stderr.txt").read_text()

    def captures(self):
        return self.directory / "captures"

    def figures(self):
        """What the side says of its play on standard error: delay, waits, rollbacks."""
        err = self.err()

        def number(pattern):
            found = re.search(pattern, err)
            return int(found.group(1)) if found else None

        round_trip = number(r"round trip (\d+) us")
        return {
            "input delay": number(r"input delay (\d+) frames"),
            "round trip ms": None if round_trip is None else round_trip // 1000,
            "frames waited": number(r"(\d+) frames waited"),
            "waited ms": number(r"frames waited, (\d+) ms in all"),
            "longest wait ms": number(r"the longest (\d+) ms"),
            "rollbacks": number(r"(\d+) rollbacks?"),
            "mended after ms": number(r"both go on after (\d+) ms"),
        }


@dataclasses.dataclass
class Tools:
    airbrawl: Path
    server: Path
    data: Path
    work: Path


def server_stats(ns):
    """The server's /stats, asked from inside its namespace."""
    url = f"http://{SERVER_ADDRESS}:{SERVER_PORT}/stats"
    code = f"import urllib.request; print(urllib.request.urlopen('{url}', timeout=5).read().decode())"
    return json.loads(run(sys.executable, "-c", code, ns=ns))


def start_server(tools, ns):
    log_path = tools.work / "server.log"
    log = open(log_path, "w")
    command = ["ip", "netns", "exec", ns, str(tools.server), "--listen", f"{SERVER_ADDRESS}:{SERVER_PORT}"]
    server = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    wait_for(lambda: "listening on" in log_path.read_text(), 10, "server listening")
    return server


def room_code(host):
    found = wait_for(lambda: re.search(r"^room ([A-Z0-9]{6})$", host.out(), re.M), 20, "room code from the host")
    return found.group(1)


def nat_mappings(router, player_address):
    """The router's UDP mappings of a player, from conntrack: {(its port, destination): outside port}."""
    mappings = {}
    for line in run("conntrack", "-L", "-p", "udp", ns=router).splitlines():
        fields = re.findall(r"(src|dst|sport|dport)=(\S+)", line)
        if len(fields) < 8:
            continue
        sent, answered = dict(fields[:4]), dict(fields[4:8])
        if sent["src"] == player_address:
            mappings[(int(sent["sport"]), f"{sent['dst']}:{sent['dport']}")] = int(answered["dport"])
    return mappings


# ---------------------------------------------------------------- the checks


class Verdict:
    def __init__(self):
        self.faults = []

    def expect(self, holds, fault):
        if not holds:
            self.faults.append(fault)
            print(f"FAULT: {fault}", flush=True)
        return holds


def same_captures(a, b):
    names = sorted(p.name for p in a.iterdir())
    if names != sorted(p.name for p in b.iterdir()):
        return f"{a} has {names}, {b} has {sorted(p.name for p in b.iterdir())}"
    differing = [n for n in names if not filecmp.cmp(a / n, b / n, shallow=False)]
    return f"{', '.join(differing)} differ between {a} and {b}" if differing else None


def check_nat(kind, mappings, verdict):
    """The routers map as their kind says: else a case would test another NAT than it names."""
    print(f"{kind} NAT mapped " + ", ".join(f"{port} to {to} as {out}" for (port, to), out in sorted(mappings.items())))
    game_port = max({port for port, _ in mappings}, key=lambda p: sum(1 for q, _ in mappings if q == p), default=None)
    outside = [out for (port, _), out in mappings.items() if port == game_port]
    verdict.expect(len(outside) >= 2, f"the game's socket sent to the server and the other player: {mappings}")
    if kind == "keeps-port":
        verdict.expect(set(outside) == {game_port}, f"a port-keeping NAT kept port {game_port}: {mappings}")
    else:
        verdict.expect(len(set(outside)) == len(outside), f"each destination got a port of its own: {mappings}")


def start_sides(case, tools, topology):
    """Player 1 hosts, player 2 joins: by the room's code through the server, or by address."""
    realtime = ["--realtime"] if case.realtime else []
    at = f"{SERVER_ADDRESS}:{SERVER_PORT}"
    hosting = ["--host", "--server", at] if case.meet == "room" else ["--host", str(HOST_PORT)]
    host = Side(tools, "player1", topology.players[0], HOST_SCRIPT + CAPTURES, hosting + realtime)
    if case.meet == "room":
        joining = ["--join", room_code(host), "--server", at]
    else:
        wait_for(lambda: "hosting on port" in host.err(), 20, "the host's port")
        joining = ["--join", f"{topology.player_addresses[0]}:{HOST_PORT}"]
    fault = ["--test-disagree-at", str(case.fault_at)] if case.fault_at else []
    joiner = Side(tools, "player2", topology.players[1], JOINER_SCRIPT + CAPTURES, joining + realtime + fault)
    return host, joiner


def check_duel(tools, sides, came_apart, verdict):
    """Both sides show the same frames, and so does one local run of their input moved by the delay;
    their machines came apart only where the case made them, and then each was set alike once."""
    host, joiner = sides
    delay = host.figures()["input delay"]
    if not verdict.expect(delay is not None and delay == joiner.figures()["input delay"],
                          f"both sides name one input delay:\n{host.err()}\n{joiner.err()}"):  # fmt: skip
        return
    for side in sides:  # a mended disagreement leaves the frames alike, but the machines came apart
        said = side.err().count("the two sides disagree")
        verdict.expect(said == came_apart, f"{side.directory.name} said {said} times that the two disagreed:\n{side.err()}")
    verdict.expect(len(list(host.captures().iterdir())) == len(CAPTURES), f"player1 took all {len(CAPTURES)} captures")
    verdict.expect((fault := same_captures(host.captures(), joiner.captures())) is None, f"the sides' frames: {fault}")
    local = Side(tools, "local", None, merged_script(delay), [])
    verdict.expect(local.wait(60) == 0, f"the local run ended badly:\n{local.err()}")
    fault = same_captures(host.captures(), local.captures())
    verdict.expect(fault is None, f"the online and the local run's frames: {fault}")


def check_path(case, topology, sides, verdict):
    """Each side says the path its case expects (through the WebSocket when its UDP is blocked), and
    the server's count of relayed datagrams agrees."""
    for side, setup in zip(sides, case.players):
        path = case.path + (" through the room server's WebSocket" if setup.udp_blocked else "")
        said = f"connected to the other player, {path}\n" in side.err()
        verdict.expect(said, f"{side.directory.name} says it played {path}:\n{side.err()}")
    relayed = server_stats(topology.server)["relayedDatagrams"]
    print(f"the server relayed {relayed} datagrams", flush=True)
    if case.path == "direct":
        verdict.expect(relayed == 0, f"a direct duel sends the server none of its datagrams; it relayed {relayed}")
    else:
        verdict.expect(relayed > 1000, f"a relayed duel goes whole through the server; it relayed {relayed}")


def udp_dropped(ns):
    """How many datagrams the block in `ns` dropped."""
    listed = run("nft", "list", "table", "inet", UDP_BLOCK_TABLE, ns=ns)
    return sum(int(n) for n in re.findall(r"counter packets (\d+)", listed))


def check_udp_blocked(case, topology, verdict):
    """A blocked player's UDP really was dropped: else the case would test the open network."""
    for ns, setup in zip(topology.players, case.players):
        if setup.udp_blocked:
            dropped = udp_dropped(ns)
            print(f"{ns}: its block dropped {dropped} UDP datagrams", flush=True)
            verdict.expect(dropped > 0, f"{ns} tried UDP before the WebSocket, and its block dropped it")


def check_limits(limits, sides, verdict):
    """Rollback play keeps the delay small and hardly ever waits, however far the other side is."""
    for side in sides:
        name, figures = side.directory.name, side.figures()
        if limits.input_delay is not None:
            delay = figures["input delay"]
            verdict.expect(delay <= limits.input_delay, f"{name} plays {delay} frames late, over {limits.input_delay}")
        if limits.waited_share is not None:
            waited, most = figures["frames waited"], limits.waited_share * DUEL_FRAMES
            verdict.expect(waited < most, f"{name} waited {waited} frames of {DUEL_FRAMES}, not under {most:g}")
        if limits.longest_wait_frames is not None:
            longest, most = figures["longest wait ms"], limits.longest_wait_frames * 1000 / FRAMES_PER_SECOND
            verdict.expect(longest <= most, f"{name} waited {longest} ms at once, over {most:.1f} ms")


def cut_mid_duel(cut, network, topology, sides):
    """Player 2's network dead for a while once it has played `cut.after_seconds`."""
    wait_for(lambda: "playing online" in sides[1].err(), 30, "player2 playing")
    time.sleep(cut.after_seconds)
    network.cut_off(topology.players[1])
    print(f"player2's network is dead for {cut.seconds:g} s", flush=True)
    time.sleep(cut.seconds)
    network.restore(topology.players[1])


def check_cut(cut, sides, verdict):
    """Both sides waited the cut out, the whole of it, and neither took the other to have left."""
    for side in sides:
        name, longest = side.directory.name, side.figures()["longest wait ms"]
        verdict.expect("The other player has left" not in side.err(), f"{name} took the other to have left")
        least = (cut.seconds - 1) * 1000
        verdict.expect(longest is not None and longest >= least, f"{name} waited at most {longest} ms, not {least:g}")


def play(case, tools, topology, verdict):
    server = start_server(tools, topology.server) if case.meet == "room" else None
    sides = start_sides(case, tools, topology)
    if case.cut:
        cut_mid_duel(case.cut, topology.network, topology, sides)
    until = time.monotonic() + PLAY_SECONDS
    for side in sides:
        code = side.wait(max(0, until - time.monotonic()))
        verdict.expect(code == 0, f"{side.directory.name} ended with {code}:\n{side.err()}")
    if verdict.faults:
        return
    if case.realtime:
        print(f"{DUEL_FRAMES} frames last {DUEL_FRAMES / FRAMES_PER_SECOND:.1f} s at the machine's pace", flush=True)
    for side in sides:
        figures = ", ".join(f"{k} {v}" for k, v in side.figures().items() if v is not None)
        print(f"{side.directory.name}: {figures}, ran {side.seconds:.1f} s", flush=True)
    check_duel(tools, sides, case.fault_at is not None, verdict)
    check_limits(case.limits, sides, verdict)
    if case.cut:
        check_cut(case.cut, sides, verdict)
    if case.path:
        check_path(case, topology, sides, verdict)
    check_udp_blocked(case, topology, verdict)
    for player, router in enumerate(topology.routers):
        if router:
            check_nat(case.players[player].nat, nat_mappings(router, topology.player_addresses[player]), verdict)
    if server:
        server.terminate()
        server.wait()


def netns_missing(run_id):
    """Why this machine cannot make a network namespace, or None when it can."""
    if not shutil.which("ip"):
        return "no ip command"
    probe = f"airbrawl-{run_id}-probe"
    made = subprocess.run(["ip", "netns", "add", probe], capture_output=True, text=True)
    if made.returncode != 0:
        return made.stderr.strip()
    subprocess.run(["ip", "netns", "delete", probe], capture_output=True)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--airbrawl", required=True, type=Path)
    parser.add_argument("--server", required=True, type=Path)
    parser.add_argument("--data", required=True, type=Path)
    parser.add_argument("--work", required=True, type=Path, help="a folder for the run's files")
    parser.add_argument("--keep", action="store_true", help="keep the run's files")
    args = parser.parse_args()

    os.environ["PATH"] += ":/usr/sbin:/sbin"  # ip, nft, conntrack and sysctl, for a user whose PATH lacks them
    if os.geteuid() != 0:
        print("skipped: network namespaces need root", flush=True)
        return SKIP
    run_id = secrets.token_hex(3)
    if why := netns_missing(run_id):
        print(f"skipped: no `ip netns` here: {why}", flush=True)
        return SKIP
    work = args.work.resolve() / f"{args.case}-{run_id}"
    work.mkdir(parents=True)
    if not args.keep:
        (work / "remove-when-done").touch()
    watcher = watch_over(run_id, work)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda number, frame: sys.exit(128 + number))

    case = CASES[args.case]
    tools = Tools(args.airbrawl.resolve(), args.server.resolve(), args.data.resolve(), work)
    network = Network(run_id, work)
    verdict = Verdict()
    passed = False
    try:
        play(case, tools, Topology(network, case), verdict)
        passed = not verdict.faults
    finally:
        network.tear_down()
        if not passed:
            (work / "remove-when-done").unlink(missing_ok=True)  # kept for a look
        os.close(watcher)
    if not passed:
        print(f"{args.case}: {len(verdict.faults)} faults; the run's files are in {work}", flush=True)
        return 1
    print(f"{args.case}: both sides and the local run showed the same {len(CAPTURES)} frames", flush=True)
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
