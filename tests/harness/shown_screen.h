// SPDX-License-Identifier: MIT
// What the user sees of WDSET's screen, in one form for every way of showing it: each cell's
// glyph and rendition as a terminal emulator shows it, or as a terminal would show the PC's
// screen (the same colours on a colour display; bold, underline, reverse and blink on a
// monochrome one, which is all a terminal without colours can show), and the cursor.
#pragma once

#include "pty_terminal.h"

#include <cstdint>
#include <string>

const int SHOWN_COLUMNS = 80;
const int SHOWN_ROWS = 25;
const int SHAPE_BLOCK = 1, SHAPE_UNDERLINE = 2; // as the emulator reports them

struct ShownScreen {
    PtyCell cells[SHOWN_ROWS][SHOWN_COLUMNS];
    bool cursor_visible;
    int cursor_column; // from 1
    int cursor_row;    // from 1
    int cursor_shape;
};

// The rendition a terminal gives a PC cell: with colours the foreground (0 to 15) and
// background (0 to 7) themselves and blink; without them what a monochrome adapter makes of the
// attribute. The glyph is the character's in code page 437.
PtyCell shown_cell(uint8_t character, uint8_t attribute, bool mono);

ShownScreen shown_on_terminal(const PtyTerminal& terminal);

// The first thing that differs, in words; empty when the screens show the same.
std::string first_difference(const ShownScreen& terminal, const ShownScreen& pc);
// How many of the 80 x 25 cells differ in glyph or rendition.
int differing_cells(const ShownScreen& terminal, const ShownScreen& pc);
// The screen's rows as text, one line each, for a message.
std::string screen_rows(const ShownScreen& screen);
