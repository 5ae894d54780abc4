#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Renders a text-screen file (25 rows of characters as UTF-8, then 25 rows of PC attribute
bytes in hex) as a PNG picture of a PC colour screen: 80 x 25 cells of 9 x 18 pixels in the
16-colour palette.

The line-drawing, block and shade characters are painted pixel by pixel, so that box lines join
from cell to cell and shaded areas form one even pattern; every other character is set in DejaVu
Sans Mono by ImageMagick's convert over that painted picture. Bit 7 of an attribute (blink) is
shown in its visible phase.

    screen_picture.py SCREEN PNG [--cursor "COLUMN ROW block|underline"]
"""

import argparse
import os
import subprocess
import sys
import tempfile

COLUMNS, ROWS = 80, 25
CELL_WIDTH, CELL_HEIGHT = 9, 18
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
FONT_SIZE = 15
BASELINE = 13  # pixels below the top of a cell

PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]

# The arms of each line-drawing character of the PC's character set: up, down, left, right,
# each 0 (none), 1 (single line) or 2 (double line).
BOX_ARMS = {
    "│": (1, 1, 0, 0), "┤": (1, 1, 1, 0), "╡": (1, 1, 2, 0), "╢": (2, 2, 1, 0),
    "╖": (0, 2, 1, 0), "╕": (0, 1, 2, 0), "╣": (2, 2, 2, 0), "║": (2, 2, 0, 0),
    "╗": (0, 2, 2, 0), "╝": (2, 0, 2, 0), "╜": (2, 0, 1, 0), "╛": (1, 0, 2, 0),
    "┐": (0, 1, 1, 0), "└": (1, 0, 0, 1), "┴": (1, 0, 1, 1), "┬": (0, 1, 1, 1),
    "├": (1, 1, 0, 1), "─": (0, 0, 1, 1), "┼": (1, 1, 1, 1), "╞": (1, 1, 0, 2),
    "╟": (2, 2, 0, 1), "╚": (2, 0, 0, 2), "╔": (0, 2, 0, 2), "╩": (2, 0, 2, 2),
    "╦": (0, 2, 2, 2), "╠": (2, 2, 0, 2), "═": (0, 0, 2, 2), "╬": (2, 2, 2, 2),
    "╧": (1, 0, 2, 2), "╨": (2, 0, 1, 1), "╤": (0, 1, 2, 2), "╥": (0, 2, 1, 1),
    "╙": (2, 0, 0, 1), "╘": (1, 0, 0, 2), "╒": (0, 1, 0, 2), "╓": (0, 2, 0, 1),
    "╫": (2, 2, 1, 1), "╪": (1, 1, 2, 2), "┘": (1, 0, 1, 0), "┌": (0, 1, 0, 1),
}

# Block characters as the part of the cell they fill: x from, x to, y from, y to. As on the PC
# in 9-dot mode, the left half is 4 dots wide and the right half 5.
BLOCKS = {
    "█": (0, CELL_WIDTH, 0, CELL_HEIGHT),
    "▀": (0, CELL_WIDTH, 0, CELL_HEIGHT // 2),
    "▄": (0, CELL_WIDTH, CELL_HEIGHT // 2, CELL_HEIGHT),
    "▌": (0, 4, 0, CELL_HEIGHT),
    "▐": (4, CELL_WIDTH, 0, CELL_HEIGHT),
}


# Shade characters as a test of a screen pixel: light (1 dot in 4), medium (1 in 2) and dark
# (3 in 4). The pattern runs over the whole screen, so neighbouring cells meet without a seam.
def light_shade(x, y):
    return x % 4 == (2 if y % 2 == 0 else 0)


SHADES = {
    "░": light_shade,
    "▒": lambda x, y: (x + y) % 2 == 0,
    "▓": lambda x, y: not light_shade(x + 2, y),
}

CENTRE_X, CENTRE_Y = 4, 8  # the pixel of a cell where single lines cross
DOUBLE_X, DOUBLE_Y = 2, 2  # how far the two strokes of a double line lie from the centre


class ScreenFileError(Exception):
    pass


def read_screen(path):
    """The characters (25 strings of 80) and attribute bytes (25 lists of 80) of a screen file."""
    with open(path, encoding="utf-8") as screen_file:
        lines = screen_file.read().split("\n")
    if len(lines) < 2 * ROWS:
        raise ScreenFileError(f"{path}: needs {2 * ROWS} lines, has {len(lines)}")
    characters = lines[:ROWS]
    attributes = []
    for number, line in enumerate(lines[ROWS:2 * ROWS], start=ROWS + 1):
        if len(line) != 2 * COLUMNS:
            raise ScreenFileError(f"{path}:{number}: needs {2 * COLUMNS} hex digits")
        attributes.append([int(line[i:i + 2], 16) for i in range(0, 2 * COLUMNS, 2)])
    for number, line in enumerate(characters, start=1):
        if len(line) != COLUMNS:
            raise ScreenFileError(f"{path}:{number}: needs {COLUMNS} characters")
    return characters, attributes


def stroke_end(side, offset, own_axis_opposite, crossing_sides, crossing_half_width, centre):
    """Where an arm's stroke ends inside the cell, as a pixel index along the arm's axis.

    side: -1 for an arm to the left or up, +1 to the right or down; offset: -1, 0 or +1, which
    stroke of the arm (0 for a single line); own_axis_opposite: whether the cell has the arm
    opposite this one; crossing_sides: the sides (-1, +1) of the arms across this axis;
    crossing_half_width: how far their strokes lie from the centre (0 for single lines).
    """
    near = centre + side * crossing_half_width
    far = centre - side * crossing_half_width
    if not crossing_sides:
        return centre
    if offset == 0:
        return near if len(crossing_sides) == 2 else far
    if offset in crossing_sides:
        return near
    return centre if own_axis_opposite else far


def box_pixels(arms):
    """The pixels (x, y) of a cell that a line-drawing character sets."""
    up, down, left, right = arms
    vertical = [side for side, weight in ((-1, up), (1, down)) if weight]
    horizontal = [side for side, weight in ((-1, left), (1, right)) if weight]
    vertical_half = DOUBLE_X if 2 in (up, down) else 0
    horizontal_half = DOUBLE_Y if 2 in (left, right) else 0
    pixels = set()
    for side, weight in ((-1, left), (1, right)):
        if not weight:
            continue
        for offset in ((-1, 1) if weight == 2 else (0,)):
            y = CENTRE_Y + offset * DOUBLE_Y
            end = stroke_end(side, offset, -side in horizontal, vertical, vertical_half, CENTRE_X)
            span = range(end, CELL_WIDTH) if side > 0 else range(0, end + 1)
            pixels.update((x, y) for x in span)
    for side, weight in ((-1, up), (1, down)):
        if not weight:
            continue
        for offset in ((-1, 1) if weight == 2 else (0,)):
            x = CENTRE_X + offset * DOUBLE_X
            end = stroke_end(side, offset, -side in vertical, horizontal, horizontal_half,
                             CENTRE_Y)
            span = range(end, CELL_HEIGHT) if side > 0 else range(0, end + 1)
            pixels.update((x, y) for y in span)
    return pixels


BOX_PIXELS = {glyph: box_pixels(arms) for glyph, arms in BOX_ARMS.items()}


def painted(glyph):
    return glyph in BOX_PIXELS or glyph in BLOCKS or glyph in SHADES


def foreground_pixels(glyph, left, top):
    """The screen pixels that a painted character sets in its cell at (left, top)."""
    if glyph in BOX_PIXELS:
        return [(left + x, top + y) for x, y in BOX_PIXELS[glyph]]
    if glyph in BLOCKS:
        x0, x1, y0, y1 = BLOCKS[glyph]
        return [(left + x, top + y) for y in range(y0, y1) for x in range(x0, x1)]
    test = SHADES[glyph]
    return [(left + x, top + y) for y in range(CELL_HEIGHT) for x in range(CELL_WIDTH)
            if test(left + x, top + y)]


def cursor_pixels(shape, left, top):
    """The pixels of the text cursor in its cell: the PC's underline on the two lines above the
    cell's last one, or the whole cell for the block."""
    rows = range(CELL_HEIGHT) if shape == "block" else range(CELL_HEIGHT - 3, CELL_HEIGHT - 1)
    return [(left + x, top + y) for y in rows for x in range(CELL_WIDTH)]


class Picture:
    def __init__(self, width, height):
        self.width = width
        self.rows = [bytearray(3 * width) for _ in range(height)]

    def fill(self, left, top, width, height, colour):
        for row in self.rows[top:top + height]:
            row[3 * left:3 * (left + width)] = bytes(colour) * width

    def set(self, pixels, colour):
        for x, y in pixels:
            self.rows[y][3 * x:3 * x + 3] = bytes(colour)

    def ppm(self):
        header = f"P6 {self.width} {len(self.rows)} 255\n".encode()
        return header + b"".join(self.rows)


def mvg_text(text):
    """A text string quoted for ImageMagick's drawing language; percent signs would otherwise
    be taken for image properties."""
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'").replace("%", "%%") + "'"


def render(characters, attributes, cursor):
    """The painted picture, and for each row the drawing commands that set its remaining
    characters."""
    picture = Picture(COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT)
    drawings = []
    for row in range(ROWS):
        commands = []
        for column in range(COLUMNS):
            glyph = characters[row][column]
            attribute = attributes[row][column]
            foreground = PALETTE[attribute & 0x0F]
            background = PALETTE[(attribute >> 4) & 0x07]
            left, top = column * CELL_WIDTH, row * CELL_HEIGHT
            picture.fill(left, top, CELL_WIDTH, CELL_HEIGHT, background)
            if painted(glyph):
                picture.set(foreground_pixels(glyph, left, top), foreground)
            elif glyph != " ":
                commands.append("fill '#%02X%02X%02X'" % foreground)
                commands.append(f"text {left},{top + BASELINE} {mvg_text(glyph)}")
            if cursor and (column + 1, row + 1) == cursor[:2]:
                picture.set(cursor_pixels(cursor[2], left, top), foreground)
        if commands:
            drawings.append(" ".join(commands))
    return picture, drawings


def parse_cursor(text):
    column, row, shape = text.split()
    if shape not in ("block", "underline"):
        raise ScreenFileError(f"unknown cursor shape {shape}")
    return int(column), int(row), shape


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("screen")
    parser.add_argument("png")
    parser.add_argument("--cursor", default="", help='"COLUMN ROW block|underline"')
    arguments = parser.parse_args()
    try:
        characters, attributes = read_screen(arguments.screen)
        cursor = parse_cursor(arguments.cursor) if arguments.cursor.strip() else None
    except (OSError, ValueError, ScreenFileError) as error:
        sys.exit(f"screen_picture: {error}")
    picture, drawings = render(characters, attributes, cursor)
    # The text goes to convert on its command line, a row per drawing: reading a drawing from a
    # file is refused by the usual ImageMagick security policy.
    text_settings = ["-font", FONT, "-pointsize", str(FONT_SIZE)]
    draw_arguments = [argument for drawing in drawings for argument in ("-draw", drawing)]
    with tempfile.TemporaryDirectory(prefix="screen-picture-") as folder:
        base = os.path.join(folder, "painted.ppm")
        with open(base, "wb") as base_file:
            base_file.write(picture.ppm())
        subprocess.run(["convert", base, *text_settings, *draw_arguments, "-strip",
                        arguments.png], check=True)

if __name__ == "__main__":
    main()
