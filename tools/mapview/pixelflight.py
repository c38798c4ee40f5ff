"""Flies a chopper's 16x11 box through a battlefield pixel by pixel, as the
game's own collision sees it: where can it go from the left start, and can
it rest on a pad there (the pixel under its column 8 in pad colours)?"""
from collections import deque

import tileart

BOX_W, BOX_H = 16, 11
PROBE_X = 8                             # the column whose pixel below must be pad
START_LEFTS = (4, 300)
START_TOP = 4                           # field row of the start boxes (screen row 12)


def solid_sums(pixels):
    """sums[y][x] = solid pixels above and left of (x, y)."""
    height, width = len(pixels), len(pixels[0])
    sums = [[0] * (width + 1) for _ in range(height + 1)]
    for y in range(height):
        run = 0
        above, here = sums[y], sums[y + 1]
        for x in range(width):
            run += pixels[y][x] != tileart.SKY
            here[x + 1] = above[x + 1] + run
    return sums


def box_open(sums, x, y):
    return (sums[y + BOX_H][x + BOX_W] - sums[y][x + BOX_W] - sums[y + BOX_H][x] + sums[y][x]) == 0


def fly(rows, tiles):
    """(left start reaches the right start, left start can land on a pad)."""
    pixels = tileart.field_pixels(rows, tiles)
    height, width = len(pixels), len(pixels[0])
    sums = solid_sums(pixels)
    start = (START_LEFTS[0], START_TOP)
    if not box_open(sums, *start):
        return False, False
    seen, todo = {start}, deque([start])
    lands = False
    while todo:
        x, y = todo.popleft()
        below = y + BOX_H
        if below < height and pixels[below][x + PROBE_X] in tileart.PAD_COLOURS:
            lands = True
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if (0 <= nx <= width - BOX_W and 0 <= ny <= height - BOX_H and (nx, ny) not in seen
                    and box_open(sums, nx, ny)):
                seen.add((nx, ny))
                todo.append((nx, ny))
    return (START_LEFTS[1], START_TOP) in seen, lands
