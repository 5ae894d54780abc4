// SPDX-License-Identifier: MIT
// The writer of the terminal backend: turns what the terminal shows into the console's model with
// few bytes, as the best full-screen programs do. It sends only the cells whose look changed,
// changes only the colour and attribute fields that differ, picks the cheapest cursor move in
// bytes (absolute, relative, CR, LF, BS, or printing over a short unchanged gap), and uses the
// erase commands where the terminal has them. No reset ends an update.
//
// It sends only what every terminal that claims the terminfo entry executes alike: no repeat
// (GNU screen and rxvt-unicode ignore it, and tmux repeats only ASCII, under any TERM); an erase
// only for blanks on the terminal's own background (screen under an entry with bce erases in
// its own); in the line-drawing set only the line characters that the entry's acsc names, every
// other character after leaving it; and it assumes no state of the terminal that it did not set
// itself.
//
// Pure: it reads only the capabilities and glyphs it is given and appends bytes to a string.
#pragma once

#include "terminal_glyphs.h"
#include "terminal_terminfo.h"
#include "text_screen.h"

#include <string>

// A terminal rendition: colours as terminal colour numbers (-1: the terminal's default).
struct TerminalPen {
    int foreground = -1, background = -1;
    bool bold = false, blink = false, reverse = false, underline = false;
    bool operator==(const TerminalPen& other) const {
        return foreground == other.foreground && background == other.background &&
               bold == other.bold && blink == other.blink && reverse == other.reverse &&
               underline == other.underline;
    }
};

// A cell as the terminal shows it: the code page 437 character whose glyph it shows, and the pen
// it was drawn with.
struct ShownCell {
    uint8_t character = ' ';
    TerminalPen pen;
};

// What the writer knows of the terminal between updates.
struct TerminalShown {
    ShownCell cells[SCREEN_ROWS][SCREEN_COLUMNS];
    bool screen_known = false; // false: every cell is written on the next update
    int column = -1, row = -1; // the cursor from 0; column 80 waits to wrap; -1: unknown
    bool pen_known = false;    // false: the next pen change starts with a reset
    TerminalPen pen;
    int alternate = -1;      // in the line-drawing set: 1, in the plain set: 0, -1 unknown
    int cursor_visible = -1; // -1 unknown, 0 hidden, 1 shown
    int cursor_shape = -1;
};

struct WriterSettings {
    const TerminalCapabilities* caps;
    const TerminalGlyphs* glyphs;
    bool colour;         // the attribute's colours; else as a monochrome adapter shows them
    bool bright_colours; // 16 foreground colours, else 8 and bold
    // The terminal is 80 columns wide and waits to wrap after its last one (am and xenl): a
    // character printed there then goes to the start of the next row by itself.
    bool wraps_after_last_column;
};

// The terminal rendition of a PC attribute byte.
TerminalPen pen_of(const WriterSettings& settings, uint8_t attribute);
// Whether two cells look the same on the terminal: the same glyph, and the same pen where the
// pen shows (a blank shows only its background, unless it is underlined or reversed).
bool cells_look_alike(const WriterSettings& settings, const ShownCell& a, const ShownCell& b);

// Appends to `out` the bytes that make the terminal show `model` (cells, cursor, cursor shape),
// and updates `shown` to match.
void write_update(const WriterSettings& settings, TerminalShown& shown, const TextScreen& model,
                  std::string& out);
// Appends the bytes that clear the whole terminal in its own colours (sgr0, then the clear), and
// makes `shown` a blank screen with the cursor at the top left. Nothing when the terminal has no
// clear: `shown` then forgets the screen.
void write_clear(const WriterSettings& settings, TerminalShown& shown, std::string& out);
