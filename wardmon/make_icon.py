#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the icon IconScare: a diskette under a warning sign, 32 x 32 pixels in the standard
16-colour palette (4 bits a pixel) with a transparency mask, written as a Windows .ico file, or
the same drawing as a PNG with an alpha channel for the desktop's icon theme.

Usage: make_icon.py OUT.ico|OUT.png"""
import struct
import sys
import zlib

# The standard 16-colour palette of Windows, as (red, green, blue), in its usual order.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, DARK_BLUE, GREY, DARK_GREY, RED, YELLOW, WHITE = 0, 4, 7, 8, 9, 11, 15
SIZE = 32


def draw():
    """Returns rows of palette indices (None = transparent), top row first."""
    px = [[None] * SIZE for _ in range(SIZE)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = colour

    # The diskette: body with a cut corner, metal shutter, label.
    rect(2, 4, 27, 29, BLACK)
    rect(3, 5, 26, 28, DARK_BLUE)
    for i in range(3):
        px[4 + i][27 - 2 + i] = None if i < 2 else BLACK
    rect(8, 5, 21, 12, GREY)
    rect(16, 6, 19, 11, DARK_GREY)
    rect(6, 17, 23, 28, WHITE)
    for y in (20, 23, 26):
        rect(8, y, 21, y, DARK_GREY)
    # The warning sign over its lower right corner: a yellow triangle with a black border.
    apex_x, top, bottom = 24, 12, 31
    for y in range(top, bottom + 1):
        half = (y - top) * 7 // (bottom - top)
        for x in range(apex_x - half - 1, apex_x + half + 2):
            if 0 <= x < SIZE:
                edge = x in (apex_x - half - 1, apex_x + half + 1) or y == bottom
                px[y][x] = BLACK if edge else YELLOW
    rect(apex_x, 17, apex_x, 26, RED)
    rect(apex_x, 28, apex_x, 29, RED)
    return px


def ico_bytes(px):
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    xor = bytearray()
    mask = bytearray()
    for row in reversed(px):  # bottom row first
        for x in range(0, SIZE, 2):
            hi, lo = (row[x] or 0), (row[x + 1] or 0)
            xor.append(hi << 4 | lo)
        bits = 0
        for x in range(SIZE):
            bits = bits << 1 | (1 if row[x] is None else 0)
        mask += struct.pack(">I", bits)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def png_bytes(px):
    """The drawing as an 8-bit RGBA PNG; transparent pixels have alpha 0."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    rows = bytearray()
    for row in px:
        rows.append(0)  # no filter
        for index in row:
            rows += bytes(PALETTE[index]) + b"\xff" if index is not None else b"\0\0\0\0"
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    if len(sys.argv) != 2 or not sys.argv[1].endswith((".ico", ".png")):
        sys.exit(__doc__)
    write = png_bytes if sys.argv[1].endswith(".png") else ico_bytes
    with open(sys.argv[1], "wb") as out:
        out.write(write(draw()))
