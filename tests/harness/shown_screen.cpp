// SPDX-License-Identifier: MIT
// The screens in the terminal's terms, and their comparison.
#include "shown_screen.h"

#include "cp437.h"

#include <cstdio>

namespace {

// Brings a PC cell and an emulated terminal's screen into the same form and compares screens in
// it. shown_cell translates one PC cell and shown_on_terminal copies a whole terminal screen;
// first_difference and differing_cells then judge cell pairs with cells_look_alike. The text
// helpers put cells, cursor and rows into the messages. Arrays count from 0, while cursor places
// and the positions in messages count from 1.
std::string cell_text(const PtyCell& cell) {
    char text[96];
    std::snprintf(text, sizeof text, "'%s' (U+%04X) fg %d bg %d%s%s%s%s",
                  utf8_of(cell.glyph).c_str(), unsigned(cell.glyph), cell.foreground,
                  cell.background, cell.blink ? " blink" : "", cell.bold ? " bold" : "",
                  cell.underline ? " underline" : "", cell.reverse ? " reverse" : "");
    return text;
}

std::string cursor_text(const ShownScreen& screen) {
    char text[64];
    std::snprintf(text, sizeof text, "%s at (%d, %d), %s",
                  screen.cursor_visible ? "shown" : "hidden", screen.cursor_column,
                  screen.cursor_row, screen.cursor_shape == SHAPE_BLOCK ? "block" : "underline");
    return text;
}

// The text holds 80 glyphs but can be longer in bytes, as each is written in UTF-8.
std::string row_of(const ShownScreen& screen, int row) {
    std::string text;
    for (int column = 0; column < SHOWN_COLUMNS; column++)
        text += utf8_of(screen.cells[row][column].glyph);
    return text;
}

} // namespace

// Without colours a background shows reversed, a bright foreground bold, foreground 1
// underlined, as on a monochrome adapter.
PtyCell shown_cell(uint8_t character, uint8_t attribute, bool mono) {
    PtyCell cell{};
    cell.glyph = cp437_to_unicode(character);
    // Bit 7 is blink, which leaves three bits for the background: 0x9F is foreground 15 on
    // background 1, blinking.
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    cell.blink = (attribute & 0x80) != 0;
    if (!mono) {
        cell.foreground = foreground;
        cell.background = background;
        return cell;
    }
    cell.foreground = -1;
    cell.background = -1;
    // Attribute 0x70 shows reversed, 0x09 both bold and underlined, and 0x07 none of the three.
    cell.reverse = background != 0;
    cell.bold = foreground >= 8;
    cell.underline = (foreground & 7) == 1;
    return cell;
}

ShownScreen shown_on_terminal(const PtyTerminal& terminal) {
    ShownScreen screen{};
    for (int row = 0; row < SHOWN_ROWS; row++) {
        // The terminal is asked for columns and rows from 1, so cell (1, 1) lands in cells[0][0].
        for (int column = 0; column < SHOWN_COLUMNS; column++)
            screen.cells[row][column] = terminal.cell(column + 1, row + 1);
    }
    screen.cursor_visible = terminal.cursor_visible();
    screen.cursor_column = terminal.cursor_column();
    screen.cursor_row = terminal.cursor_row();
    screen.cursor_shape = terminal.cursor_shape();
    return screen;
}

// A hidden cursor shows nothing: the terminal's writer leaves it where its last write ended
// and places it before it shows it again. So its place and shape count only while it is shown.
std::string first_difference(const ShownScreen& terminal, const ShownScreen& pc) {
    // Cells are compared row by row from the top left and before the cursor, so a cursor
    // difference is reported only when all the cells look alike.
    for (int row = 0; row < SHOWN_ROWS; row++) {
        for (int column = 0; column < SHOWN_COLUMNS; column++) {
            const PtyCell& a = terminal.cells[row][column];
            const PtyCell& b = pc.cells[row][column];
            if (!cells_look_alike(a, b))
                return "cell (" + std::to_string(column + 1) + ", " + std::to_string(row + 1) +
                       "): terminal " + cell_text(a) + ", PC " + cell_text(b) +
                       "\n  terminal row: " + row_of(terminal, row) +
                       "\n  PC row:       " + row_of(pc, row);
        }
    }
    // Testing only the PC's visibility in the second part is enough: it is reached only when both
    // cursors are shown or both are hidden.
    bool cursor_differs = terminal.cursor_visible != pc.cursor_visible ||
                          (pc.cursor_visible && (terminal.cursor_column != pc.cursor_column ||
                                                 terminal.cursor_row != pc.cursor_row ||
                                                 terminal.cursor_shape != pc.cursor_shape));
    if (cursor_differs)
        return "cursor: terminal " + cursor_text(terminal) + ", PC " + cursor_text(pc);
    return "";
}

// Unlike first_difference this goes through the whole screen and leaves the cursor out, so 0 does
// not mean that first_difference returns an empty string.
int differing_cells(const ShownScreen& terminal, const ShownScreen& pc) {
    int count = 0;
    for (int row = 0; row < SHOWN_ROWS; row++) {
        for (int column = 0; column < SHOWN_COLUMNS; column++)
            count += !cells_look_alike(terminal.cells[row][column], pc.cells[row][column]);
    }
    return count;
}

// Every row ends in a newline, the last one too.
std::string screen_rows(const ShownScreen& screen) {
    std::string text;
    for (int row = 0; row < SHOWN_ROWS; row++)
        text += row_of(screen, row) + "\n";
    return text;
}
