// What the user sees of WDSET's screen, in one form for both platforms: each cell's glyph and
// rendition as the terminal emulator shows it, or as the terminal would show the PC's screen
// dump (the same colours on a colour display; bold, underline, reverse and blink on a
// monochrome one, which is all a terminal without colours can show), and the cursor.
#pragma once

#include "dosbox_session.h"
#include "pty_terminal.h"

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

ShownScreen shown_on_terminal(const PtyTerminal& terminal);
ShownScreen shown_from_dump(const ScreenDump& dump, bool mono);

// The first thing that differs, in words; empty when the screens show the same.
std::string first_difference(const ShownScreen& terminal, const ShownScreen& pc);
