#!/usr/bin/env python3
"""Draws battlefields as a contact sheet PNG in the game's own tiles and
colours, to judge a layout by eye. The start boxes are outlined in white.

usage: mapview.py battlefields.txt out.png [FIRST LAST]
"""
import os
import struct
import sys
import zlib

import tileart
from checkmaps import COLS, ROWS, read_battlefields

GAP = 8                                 # pixels between maps on the sheet
ACROSS = 5                              # maps per sheet row
OUTLINE = (255, 255, 255)
START_LEFTS = (4, 300)                  # start boxes: 16x11, field rows 4..14
START_TOP, BOX_W, BOX_H = 4, 16, 11


def draw_field(canvas, width, left, top, rows, palette, tiles):
    for y, line in enumerate(tileart.field_pixels(rows, tiles)):
        base = (top + y) * width + left
        canvas[base:base + len(line)] = [palette[e] for e in line]
    for box_left in START_LEFTS:
        for x in range(box_left, box_left + BOX_W):
            for y in (START_TOP, START_TOP + BOX_H - 1):
                canvas[(top + y) * width + left + x] = OUTLINE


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
    palette, tiles = tileart.load(os.path.dirname(os.path.abspath(source)))
    fields = [f for f in read_battlefields(source)[0] if first <= f["n"] <= last]
    field_w, field_h = COLS * tileart.TILE, ROWS * tileart.TILE
    down = (len(fields) + ACROSS - 1) // ACROSS
    width = ACROSS * (field_w + GAP) + GAP
    height = down * (field_h + GAP) + GAP
    canvas = [(0, 0, 0)] * (width * height)
    for i, f in enumerate(fields):
        left = GAP + (i % ACROSS) * (field_w + GAP)
        top = GAP + (i // ACROSS) * (field_h + GAP)
        draw_field(canvas, width, left, top, f["rows"], palette, tiles)
    write_png(out, width, height, canvas)


if __name__ == "__main__":
    main()
