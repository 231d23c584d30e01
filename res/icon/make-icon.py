#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws icon 128 of StumpWatch: three stumps with their bails and a red
ball in front of them, on a strip of grass.

Writes stumpwatch-32.png and stumpwatch-16.png (16 colours: 4-bit palette
images, the last palette entry transparent) and stumpwatch.svg (the same
drawing, scalable). Needs only the Python standard library:

    python3 res/icon/make-icon.py
"""

import math
import os
import struct
import zlib

# The classic 16-colour palette, less dark magenta, whose slot holds the
# transparent background.
PALETTE = {
    "K": (0x00, 0x00, 0x00),  # black
    "r": (0x80, 0x00, 0x00),  # maroon
    "g": (0x00, 0x80, 0x00),  # dark green
    "y": (0x80, 0x80, 0x00),  # olive
    "b": (0x00, 0x00, 0x80),  # navy
    "c": (0x00, 0x80, 0x80),  # teal
    "S": (0x80, 0x80, 0x80),  # grey
    "s": (0xC0, 0xC0, 0xC0),  # silver
    "R": (0xFF, 0x00, 0x00),  # red
    "G": (0x00, 0xFF, 0x00),  # lime
    "Y": (0xFF, 0xFF, 0x00),  # yellow
    "B": (0x00, 0x00, 0xFF),  # blue
    "M": (0xFF, 0x00, 0xFF),  # magenta
    "C": (0x00, 0xFF, 0xFF),  # cyan
    "W": (0xFF, 0xFF, 0xFF),  # white
    ".": (0x00, 0x00, 0x00),  # transparent
}
KEYS = list(PALETTE)


# Where things go, in pixels, for each size: hand-placed so that the small
# picture keeps all three stumps and both bails distinct.
LAYOUTS = {
    32: dict(stumps=((6, 10), (13, 17), (20, 24)), stump_rows=(6, 28),
             bails=((5, 16), (17, 26)), bail_rows=(3, 5),
             ball=(22.0, 21.5, 7.0), grass=((2, 30), (27, 30)), edge=((3, 29), 30)),
    16: dict(stumps=((2, 4), (6, 8), (10, 12)), stump_rows=(4, 14),
             bails=((1, 7), (8, 13)), bail_rows=(2, 4),
             ball=(11.0, 10.5, 3.7), grass=((0, 16), (14, 15)), edge=((1, 15), 15)),
}


def draw(size):
    """The picture on a size x size grid, as rows of palette keys."""
    layout = LAYOUTS[size]
    img = [["."] * size for _ in range(size)]

    def put(x, y, c):
        if 0 <= x < size and 0 <= y < size:
            img[y][x] = c

    def rect(x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                put(x, y, c)

    # Grass, darker along its lower edge.
    (gx0, gx1), (gy0, gy1) = layout["grass"]
    rect(gx0, gy0, gx1, gy1, "G")
    (ex0, ex1), ey = layout["edge"]
    rect(ex0, ey, ex1, ey + 1, "g")
    # Three stumps, lit from the left, each with a shaded right edge.
    sy0, sy1 = layout["stump_rows"]
    for x0, x1 in layout["stumps"]:
        rect(x0, sy0, x1, sy1, "Y")
        rect(x1 - 1, sy0, x1, sy1, "y")
    # Two bails resting on top, shaded underneath.
    by0, by1 = layout["bail_rows"]
    for x0, x1 in layout["bails"]:
        rect(x0, by0, x1, by1, "Y")
        rect(x0, by1 - 1, x1, by1, "y")
    # The ball: red, lit from the upper left with a darker rim towards the
    # lower right, and a white seam across it.
    cx, cy, radius = layout["ball"]
    for y in range(size):
        for x in range(size):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            d = math.hypot(dx, dy)
            if d > radius:
                continue
            colour = "R"
            if math.hypot(dx + 0.3 * radius, dy + 0.3 * radius) > 1.05 * radius:
                colour = "r"
            if abs(dx - dy) < 0.8 and d < radius - 0.7:
                colour = "W"
            put(x, y, colour)
    return ["".join(row) for row in img]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, rows):
    size = len(rows)
    raw = b""
    for row in rows:
        indices = [KEYS.index(c) for c in row]
        packed = bytes((indices[i] << 4) | indices[i + 1] for i in range(0, size, 2))
        raw += b"\x00" + packed
    palette = b"".join(bytes(PALETTE[key]) for key in KEYS)
    alpha = bytes(0 if key == "." else 255 for key in KEYS)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0))
    png += chunk(b"PLTE", palette)
    png += chunk(b"tRNS", alpha)
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


SVG = """<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <title>StumpWatch</title>
  <rect x="2" y="27" width="28" height="3" rx="1" fill="#00ff00"/>
  <rect x="3" y="30" width="26" height="1" fill="#008000"/>
  <g fill="#ffff00">
    <rect x="6" y="6" width="4" height="22"/>
    <rect x="13" y="6" width="4" height="22"/>
    <rect x="20" y="6" width="4" height="22"/>
    <rect x="5" y="3" width="11" height="2" rx="0.5"/>
    <rect x="17" y="3" width="9" height="2" rx="0.5"/>
  </g>
  <g fill="#808000">
    <rect x="9" y="6" width="1" height="22"/>
    <rect x="16" y="6" width="1" height="22"/>
    <rect x="23" y="6" width="1" height="22"/>
    <rect x="5" y="4" width="11" height="1"/>
    <rect x="17" y="4" width="9" height="1"/>
  </g>
  <circle cx="22" cy="21.5" r="7" fill="#800000"/>
  <circle cx="21.2" cy="20.7" r="5.9" fill="#ff0000"/>
  <path d="M17.4 16.9 L26.6 26.1" stroke="#ffffff" stroke-width="1.1" stroke-linecap="round"/>
  <circle cx="19.3" cy="18.3" r="0.8" fill="#ffffff"/>
</svg>
"""


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for size in (32, 16):
        rows = draw(size)
        write_png(os.path.join(here, "stumpwatch-%d.png" % size), rows)
        print("\n".join(rows) + "\n")
    with open(os.path.join(here, "stumpwatch.svg"), "w") as out:
        out.write(SVG)


if __name__ == "__main__":
    main()
