#!/usr/bin/env python3
"""Checks assets/battlefields.txt the way a pilot would: can both choppers
start, reach a pad, and never fall out through the floor.

usage: checkmaps.py [battlefields.txt] [--show N]

Beside a battlefields.txt in the game's assets/, the flight is also tried in
the game's own tile pixels.
"""
import os
import sys
from collections import deque

import pixelflight
import tileart

ROWS, COLS = 12, 20
LEGEND = set(".D#RgBCHIWwLTUPS")
OPEN = set(".")                       # tiles a chopper may fly through freely
FLOOR_SAFE = set("D#RgBCWwLS")        # bottom-row tiles with no hole in them
STANDS_ON = set("D#RgBCHISUW")        # what a tree or pad may rest upon
SOLID_BLOCKS = set("D#RBCUSwL")       # tiles solid in every pixel, alike in play
SPAWN_CELLS = [(r, c) for r in (0, 1) for c in (0, 1, 18, 19)]


def read_battlefields(path):
    """Headers and comments as the data compiler reads them; the 12 lines after
    a header are tile rows taken as they stand, since '#' is earth there."""
    fields, errors = [], []
    lines = [line.rstrip("\n").rstrip() for line in open(path)]
    i = 0
    while i < len(lines):
        text = lines[i]
        i += 1
        if not text.strip() or text.lstrip().startswith("#"):
            continue
        words = text.split(None, 2)
        if words[0] != "battlefield" or len(words) < 3 or not words[1].isdigit():
            errors.append(f"line {i}: expected \"battlefield N NAME\"")
            continue
        fields.append({"n": int(words[1]), "name": words[2], "rows": lines[i:i + ROWS]})
        i += ROWS
    return fields, errors


def clear(rows, r, c):
    """A 2x2-tile window with its top-left at (r, c) is open sky."""
    if r < 0 or c < 0 or r + 1 >= ROWS or c + 1 >= COLS:
        return False
    return all(rows[r + dr][c + dc] in OPEN for dr in (0, 1) for dc in (0, 1))


def reachable(rows, start):
    seen, todo = {start}, deque([start])
    while todo:
        r, c = todo.popleft()
        for nr, nc in ((r + 1, c), (r - 1, c), (r, c + 1), (r, c - 1)):
            if (nr, nc) not in seen and clear(rows, nr, nc):
                seen.add((nr, nc))
                todo.append((nr, nc))
    return seen


def pad_reached(rows, seen, r, c):
    """The chopper reaches the row of sky above the pad, then slides along it
    onto the pad: that row plus the pad's open top is room enough."""
    for step in (-1, 1):
        x = c
        while r > 0 and 0 <= x < COLS and rows[r - 1][x] == ".":
            if any((wr, wc) in seen for wr in (r - 2, r - 1) for wc in (x - 1, x)):
                return True
            x += step
    return False


def shape_faults(rows):
    faults = []
    if len(rows) != ROWS:
        return [f"{len(rows)} rows, not {ROWS}"]
    for r, row in enumerate(rows):
        if len(row) != COLS:
            faults.append(f"row {r} is {len(row)} wide")
        bad = set(row) - LEGEND
        if bad:
            faults.append(f"row {r} has unknown tiles {''.join(sorted(bad))}")
    return faults


def standing_faults(rows, pads):
    faults = []
    for r, c in pads:
        if r == 0 or rows[r - 1][c] != ".":
            faults.append(f"pad row {r} col {c} has no open sky above")
    for r in range(ROWS):
        for c in range(COLS):
            if rows[r][c] in "TP" and (r + 1 >= ROWS or rows[r + 1][c] not in STANDS_ON):
                faults.append(f"{rows[r][c]} at row {r} col {c} stands on nothing")
    return faults


def flying_faults(rows, pads):
    faults = []
    for side, start, other in (("left", (0, 0), (0, 18)), ("right", (0, 18), (0, 0))):
        seen = reachable(rows, start)
        if not any(pad_reached(rows, seen, r, c) for r, c in pads):
            faults.append(f"{side} chopper can reach no pad")
        if other not in seen:
            faults.append(f"{side} chopper cannot reach the other side")
    return faults


def pixel_faults(rows, tiles):
    reaches_other, lands = pixelflight.fly(rows, tiles)
    faults = [] if reaches_other else ["pixel by pixel, the left start cannot reach the right"]
    return faults + ([] if lands else ["pixel by pixel, no pad can be landed on"])


def check(field, tiles=None):
    """Faults the game cannot live with, and notes worth a second look.
    Given the game's tiles, the flight is also tried pixel by pixel."""
    rows = field["rows"]
    faults = shape_faults(rows)
    if faults:
        return faults, []
    for r, c in SPAWN_CELLS:
        if rows[r][c] != ".":
            faults.append(f"start cell row {r} col {c} is not open sky")
    if set(rows[-1]) - FLOOR_SAFE:
        faults.append("bottom row has a hole: " + rows[-1])
    pads = [(r, c) for r in range(ROWS) for c in range(COLS) if rows[r][c] == "P"]
    if not pads:
        faults.append("no landing pad")
    faults += standing_faults(rows, pads)
    if not faults:
        faults += flying_faults(rows, pads)
    if not faults and tiles:
        faults += pixel_faults(rows, tiles)
    notes = [f"pad row {r} col {c} is one tile wide" for r, c in pads
             if "P" not in rows[r][max(c - 1, 0):c + 2].replace("P", "", 1)]
    if not mirrored(rows):
        notes.append("not mirrored: check the balance by eye")
    return faults, notes


def mirrored(rows):
    """Left and right halves have the same shape; solid blocks may differ in look."""
    def shape(tile):
        return "X" if tile in SOLID_BLOCKS else tile
    return all([shape(t) for t in row] == [shape(t) for t in row[::-1]] for row in rows)


def main():
    args = sys.argv[1:]
    show = None
    if "--show" in args:
        show = int(args[args.index("--show") + 1])
        del args[args.index("--show"):args.index("--show") + 2]
    path = args[0] if args else "assets/battlefields.txt"
    fields, errors = read_battlefields(path)
    tiles = None
    assets = os.path.dirname(os.path.abspath(path))
    if os.path.exists(os.path.join(assets, "sprites", "tiles.txt")):
        tiles = tileart.load(assets)[1]
    numbers = [f["n"] for f in fields]
    if numbers != list(range(1, 51)):
        errors.append(f"battlefields numbered {numbers}, not 1..50 in order")
    failed = bool(errors)
    for e in errors:
        print(e)
    for f in fields:
        faults, notes = check(f, tiles)
        failed |= bool(faults)
        for text in faults + ["note: " + n for n in notes]:
            print(f"battlefield {f['n']} ({f['name']}): {text}")
        if show == f["n"]:
            print("\n".join(f["rows"]))
    print("bad" if failed else "ok")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
