// The writer of the terminal backend: turns what the terminal shows into the console's model with
// few bytes, as the best full-screen programs do. It sends only the cells that changed, changes
// only the colour and attribute fields that differ, picks the cheapest cursor move in bytes
// (absolute, relative, CR, LF, BS, or printing over a short unchanged gap), and uses the repeat
// and erase commands where the terminal has them. No reset ends an update.
#pragma once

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

// What the writer knows of the terminal between updates.
struct TerminalShown {
    TextScreen screen;         // the cells as the terminal shows them
    bool screen_known = false; // false: every cell is written on the next update
    int column = -1, row = -1; // the cursor from 0; column 80 waits to wrap; -1: unknown
    bool pen_known = false;    // false: the next pen change starts with a reset
    TerminalPen pen;
    bool alternate = false;  // in the alternate character set
    int cursor_visible = -1; // -1 unknown, 0 hidden, 1 shown
    int cursor_shape = -1;
};

struct WriterSettings {
    const TerminalCapabilities* caps;
    bool colour;         // the attribute's colours; else as a monochrome adapter shows them
    bool bright_colours; // 16 foreground colours, else 8 and bold
    // The terminal is 80 columns wide and waits to wrap after its last one (am and xenl): a
    // character printed there then goes to the start of the next row by itself.
    bool wraps_after_last_column;
};

// Appends to `out` the bytes that make the terminal show `model` (cells, cursor, cursor shape),
// and updates `shown` to match.
void write_update(const WriterSettings& settings, TerminalShown& shown, const TextScreen& model,
                  std::string& out);
