#!/usr/bin/env python3
"""Draws battlefields as a contact sheet PNG, rough tiles in rough colours,
to judge a layout by eye before the game itself draws it.

usage: mapview.py battlefields.txt out.png [FIRST LAST]
"""
import struct
import sys
import zlib

from checkmaps import COLS, ROWS, read_battlefields

TILE = 16
GAP = 8                                 # pixels between maps on the sheet
ACROSS = 5                              # maps per sheet row
SKY = (90, 150, 220)
SPAWN = (255, 255, 255)                 # outline of the chopper start boxes

FILL = {
    "D": (70, 40, 20), "#": (140, 90, 45), "R": (120, 120, 125), "B": (170, 60, 40),
    "C": (175, 175, 170), "S": (90, 110, 140), "w": (20, 40, 140), "L": (240, 90, 10),
    "U": (110, 100, 90),
}


def tile_pixel(tile, x, y):
    """Colour of pixel (x, y) inside one tile, or None for sky."""
    if tile in FILL:
        if tile == "U" and x % 6 in (2, 3) and y % 6 in (2, 3):
            return (250, 230, 120)      # a lit window
        return FILL[tile]
    if tile == "g":
        return (60, 170, 50) if y < 4 else FILL["#"]
    if tile == "W":
        return (120, 170, 250) if y < 3 else FILL["w"]
    if tile == "H":
        return (60, 60, 70) if y < 5 else None
    if tile == "I":
        return (60, 60, 70) if x in (3, 4, 11, 12) or (x + y) % 8 == 0 else None
    if tile == "P":
        if y < 10:
            return None
        return (240, 240, 60) if y == 10 else (100, 100, 100)
    if tile == "T":
        if (x - 8) ** 2 + (y - 6) ** 2 < 26:
            return (30, 120, 30)
        return (100, 60, 20) if 7 <= x <= 8 and y >= 10 else None
    return None


def draw_field(canvas, width, left, top, rows):
    for r in range(ROWS):
        for c in range(COLS):
            for y in range(TILE):
                for x in range(TILE):
                    colour = tile_pixel(rows[r][c], x, y) or SKY
                    canvas[(top + r * TILE + y) * width + left + c * TILE + x] = colour
    for box_left in (4, 300):           # start boxes, 16x11 from pixel row 4 of the field
        for x in range(box_left, box_left + 16):
            for y in (4, 14):
                canvas[(top + y) * width + left + x] = SPAWN


def write_png(path, width, height, canvas):
    raw = b"".join(b"\0" + bytes(v for p in canvas[y * width:(y + 1) * width] for v in p)
                   for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    source, out = sys.argv[1], sys.argv[2]
    first, last = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (1, 50)
    fields = [f for f in read_battlefields(source)[0] if first <= f["n"] <= last]
    field_w, field_h = COLS * TILE, ROWS * TILE
    down = (len(fields) + ACROSS - 1) // ACROSS
    width = ACROSS * (field_w + GAP) + GAP
    height = down * (field_h + GAP) + GAP
    canvas = [(0, 0, 0)] * (width * height)
    for i, f in enumerate(fields):
        left = GAP + (i % ACROSS) * (field_w + GAP)
        top = GAP + (i // ACROSS) * (field_h + GAP)
        draw_field(canvas, width, left, top, f["rows"])
    write_png(out, width, height, canvas)


if __name__ == "__main__":
    main()
