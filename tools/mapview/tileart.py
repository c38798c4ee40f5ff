"""Reads the game's palette and tile images from assets/, so the preview and
the checks see the battlefields pixel for pixel as the game draws them."""
import os

TILE = 16
SKY = 0
PAD_COLOURS = range(128, 133)           # the deck a chopper refuels on
TILE_IMAGES = {                         # tile letter -> image number in tiles.txt
    ".": 0, "D": 13, "#": 26, "R": 27, "g": 28, "B": 29, "C": 30, "H": 31,
    "I": 32, "W": 33, "w": 34, "L": 35, "T": 36, "U": 37, "P": 38, "S": 39,
}


def words_of(line):
    return line.split("#", 1)[0].split() if not line.startswith("#") else []


def read_palette(path):
    """256 entries of 8-bit (r, g, b); the file gives them 0..63."""
    palette = [(0, 0, 0)] * 256
    for line in open(path):
        text = line.split("#", 1)[0].strip()
        if not text:
            continue
        left, right = (part.strip() for part in text.split("=", 1)) if "=" in text else text.split(None, 1)
        first, last = (int(n) for n in left.split("..")) if ".." in left else (int(left), int(left))
        if right.startswith("ramp"):
            a, b = (tuple(int(v) for v in side.split(",")) for side in right[4:].split("->"))
            span = max(last - first, 1)
            for i in range(first, last + 1):
                palette[i] = tuple(a[k] + (b[k] - a[k]) * (i - first) // span for k in range(3))
        elif right.startswith("copy"):
            source = int(right[4:].split("..")[0])
            for i in range(first, last + 1):
                palette[i] = palette[source + i - first]
        else:
            colour = tuple(int(v) for v in right.split(","))
            for i in range(first, last + 1):
                palette[i] = colour
    return [tuple(v * 255 // 63 for v in c) for c in palette]


def read_tile_images(path):
    """Image number -> 16 rows of 16 palette entries."""
    legend, images, lines = {}, {}, open(path).read().split("\n")
    i = 0
    while i < len(lines):
        words = words_of(lines[i])
        i += 1
        if len(words) == 3 and words[0] == "colour":
            legend[words[1]] = int(words[2])
        elif len(words) >= 2 and words[0] == "image":
            number = int(words[1])
            if len(words) == 2:
                images[number] = [[legend[ch] for ch in row] for row in lines[i:i + TILE]]
                i += TILE
            elif words[2] == "mirror":
                images[number] = [row[::-1] for row in images[int(words[3])]]
            elif words[2] == "recolour":
                swap = dict(tuple(int(v) for v in pair.split(":")) for pair in words[4:])
                images[number] = [[swap.get(e, e) for e in row] for row in images[int(words[3])]]
    return images


def load(assets):
    palette = read_palette(os.path.join(assets, "palette.txt"))
    images = read_tile_images(os.path.join(assets, "sprites", "tiles.txt"))
    return palette, {letter: images[n] for letter, n in TILE_IMAGES.items()}


def field_pixels(rows, tiles):
    """The 320x192 battlefield, one palette entry a pixel, row 0 at its top."""
    pixels = []
    for row in rows:
        for y in range(TILE):
            pixels.append([entry for letter in row for entry in tiles[letter][y]])
    return pixels
