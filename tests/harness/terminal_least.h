// SPDX-License-Identifier: MIT
// The least byte string that turns one terminal screen into another, for the benchmarks that
// measure what a program writes against it, and the check of a string by replay through libvterm
// (the terminal emulator of the tests); xterm-256color, 80 x 25 unless a screen says else.
//
// What counts is what a user sees: two cells are the same when they show the same (`shown`): a
// blank's foreground, bold and blink do not show, a reversed blank in an explicit colour shows as
// a blank of that background, and so on.
//
// The model. A byte string is a sequence of the terminal's operations, each costing its bytes:
//   - printing a glyph: its UTF-8 bytes, or in the line-drawing set (entered by smacs ESC ( 0,
//     left by rmacs ESC ( B) one byte for a glyph of that set, by the entry's acsc; nothing else
//     is printed in that set;
//   - erasing characters (ESC [ n X), to the end of the line (ESC [ K), from its start (ESC [ 1 K),
//     to the end of the screen (ESC [ J) or all of it (ESC [ 2 J), only with a pen on the
//     terminal's own background (an erase in another is bce, which GNU screen lacks under an
//     entry that claims it), neither reversed nor underlined;
//   - changing the pen: one ESC [ ... m with only the fields that change, or a reset written as
//     an empty first parameter and what the new pen sets, whichever is shorter;
//   - moving the cursor: CR, LF, BS, HT, RI, back tab (ESC [ n Z), forward, back, up and down by
//     one or by n, to a column, a row, or a full address, each in its shortest form with default
//     parameters left out; tab stops every 8 columns, as a terminal starts.
// Its rules: nothing scrolls (no LF on the last row, no RI on the first, no character printed
// after the last cell); a cursor waiting to wrap after the last column is only moved by CR, an
// absolute column or address, or a vertical move (where terminals agree), and is not erased at;
// the operations that change cells act in screen order (each one starts at or after where the
// one before it started, and after the cells printed or erased in a row before it: those are
// final; no two erasures of the screen's rest start at the same cell). The repeat (ESC [ n b) is
// outside it, as GNU screen and rxvt-unicode ignore it under any entry that has it, and so are
// inserting and deleting characters (the writer sends none of them): a writer that repeats or
// shifts text can go below.
//
// `least_string` finds the cheapest string in that model by a dynamic programme over the cells
// in screen order, whose state is the first cell not yet settled, the cursor, the pen, the
// character set and how the rest of the screen was erased. A first pass keeps only the cheapest
// states at each cell and so finds some string of the model; its cost bounds the full pass, which
// leaves out every state whose cost and the least its rest can cost (the glyphs still to print,
// at their fewest bytes) exceed it: none of those can be on a cheapest way, so the cost found is
// the least all the same.
// The harness's brute-force test searches every string of the model on small screens and must
// find no cheaper one. It is thus a lower bound for every writer that keeps those rules and
// writes in screen order, as curses-style writers do. Every least string is replayed through
// libvterm and must give the wanted screen.
#pragma once

#include <string>
#include <tuple>
#include <vector>

namespace terminal_least {

const int COLUMNS = 80, ROWS = 25;

struct Pen {
    int foreground = -1, background = -1; // terminal colour index, -1 the default
    bool bold = false, blink = false, reverse = false, underline = false;
    auto fields() const {
        return std::tie(foreground, background, bold, blink, reverse, underline);
    }
    bool operator==(const Pen& o) const { return fields() == o.fields(); }
    bool operator<(const Pen& o) const { return fields() < o.fields(); }
};

struct Cell {
    char32_t glyph;
    Pen pen;
    bool operator==(const Cell& o) const { return glyph == o.glyph && pen == o.pen; }
    bool operator!=(const Cell& o) const { return !(*this == o); }
    bool operator<(const Cell& o) const { return glyph != o.glyph ? glyph < o.glyph : pen < o.pen; }
};

// The cell as it shows: the same for every cell that looks the same.
Cell shown(const Cell& cell);
bool shows_same(const Cell& a, const Cell& b);

enum Charset { PLAIN = 0, DRAWING = 1 };

struct Screen {
    int columns = COLUMNS, rows = ROWS;
    std::vector<Cell> cells;
    int cursor = 0; // cell index
    bool cursor_visible = true;
    int cursor_shape = 1;
    Pen pen;         // the pen the terminal writes with now
    int charset = 0; // PLAIN or DRAWING, as the last designation of G0 left it
};

// The screen after the bytes, fed to a fresh libvterm of that size.
Screen screen_after(const std::string& bytes, int columns = COLUMNS, int rows = ROWS);
// The glyph the line-drawing set shows for a byte under the entry's acsc, or 0.
char32_t drawing_glyph(char byte);
// The least string from `before` to `after` (see above).
std::string least_string(const Screen& before, const Screen& after);
// The cells that show differently.
int cells_changed(const Screen& before, const Screen& after);
// Whether `bytes`, fed after `output_before`, give the after-screen as it shows (cells, and the
// cursor where it is shown); `report` prints the first difference.
bool least_reaches(const std::string& output_before, const std::string& bytes, const Screen& after,
                   bool report);
// The bytes readable: ESC as \E, other control bytes as ^X.
std::string escaped(const std::string& bytes);

} // namespace terminal_least
