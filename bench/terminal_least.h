// The least byte string that turns one terminal screen into another, for the benchmarks that
// measure what a program writes against it, and the check of a least string by replay through
// libvterm (the terminal emulator of the tests), for an 80 x 25 xterm-256color.
//
// The least. A byte string for the terminal is a sequence of the terminal's operations, each
// costing its bytes: printing a glyph (its UTF-8 bytes; 1 byte in the DEC line-drawing set for
// the glyphs that set has, entered by smacs ESC ( 0 and left by rmacs ESC ( B), repeating the glyph
// just printed (ESC [ n b), erasing characters (ESC [ n X), to the end of the line (ESC [ K) or of
// the screen (ESC [ J, ESC [ 2 J), changing the pen (one ESC [ ... m with only the fields that
// change, or a reset written as an empty first parameter followed by what the new pen sets,
// whichever is shorter: no pen change is shorter than that), and moving the cursor (CR, LF, BS,
// HT, RI, cursor forward/back/up/down by one or by n, column, row and full addressing, each in
// its shortest form with default parameters left out). The cursor distance between two cells is
// the exact shortest path over all those moves (vertical and horizontal moves commute, so it is
// the shortest row path plus the shortest column path, or a full address plus both from there).
// A dynamic programme over the cells in screen order, whose state is the cursor, the pen, the
// character set and whether the rest of the screen was erased, then finds the cheapest string
// that gives every changed cell its glyph and pen and leaves the cursor as the program left it.
// Every step it takes is one of those operations at its true byte cost, so its result is no
// more than any byte string made of them that writes the changed cells in screen order, which
// is what both programs (and every curses-style writer) do: it is a lower bound for them, and
// the replay shows it is also reached. Outside the model are insert/delete of characters or
// lines and scrolling regions (no key of these scripts shifts text), and a writer that visits
// the changed cells out of screen order.
#pragma once

#include <string>
#include <tuple>
#include <vector>

namespace terminal_least {

const int COLUMNS = 80, ROWS = 25, CELLS = COLUMNS * ROWS;

struct Pen {
    int foreground = -1, background = -1; // terminal colour index, -1 the default
    bool bold = false, blink = false, reverse = false, underline = false;
    bool operator==(const Pen& o) const {
        return foreground == o.foreground && background == o.background && bold == o.bold &&
               blink == o.blink && reverse == o.reverse && underline == o.underline;
    }
    bool operator<(const Pen& o) const {
        return std::tie(foreground, background, bold, blink, reverse, underline) <
               std::tie(o.foreground, o.background, o.bold, o.blink, o.reverse, o.underline);
    }
};

struct Cell {
    char32_t glyph;
    Pen pen;
    bool operator==(const Cell& o) const { return glyph == o.glyph && pen == o.pen; }
    bool operator!=(const Cell& o) const { return !(*this == o); }
};

struct Screen {
    std::vector<Cell> cells;
    int cursor = 0; // cell index
    bool cursor_visible = true;
    int cursor_shape = 1;
    Pen pen;         // the pen the terminal writes with now
    int charset = 0; // PLAIN or DRAWING, as the last designation of G0 left it
};

// The screen after the bytes, fed to a fresh libvterm of 80 x 25.
Screen screen_after(const std::string& bytes);
// The least string from `before` to `after`: the cheapest in screen order (see above).
std::string least_string(const Screen& before, const Screen& after);
int cells_changed(const Screen& before, const Screen& after);
// Whether the least string, fed after the program's output up to the key, gives the after-screen
// (cells, and the cursor where it is shown); `report` prints the first difference.
bool least_reaches(const std::string& output_before, const std::string& least, const Screen& after,
                   bool report);
// The bytes readable: ESC as \E, other control bytes as ^X.
std::string escaped(const std::string& bytes);

} // namespace terminal_least
