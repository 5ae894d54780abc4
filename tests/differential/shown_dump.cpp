// SPDX-License-Identifier: MIT
// The PC's screen dump in the terminal's terms.
#include "shown_dump.h"

ShownScreen shown_from_dump(const ScreenDump& dump, bool mono) {
    ShownScreen screen{};
    for (int row = 0; row < SHOWN_ROWS; row++) {
        for (int column = 0; column < SHOWN_COLUMNS; column++) {
            const uint8_t* cell = dump.page + (row * SHOWN_COLUMNS + column) * 2;
            screen.cells[row][column] = shown_cell(cell[0], cell[1], mono);
        }
    }
    screen.cursor_visible = !dump.cursor_hidden();
    screen.cursor_column = dump.cursor_column;
    screen.cursor_row = dump.cursor_row;
    // The full block starts at scan line 0 on every adapter; the underline lower down.
    screen.cursor_shape = (dump.cursor_start & 0x1F) == 0 ? SHAPE_BLOCK : SHAPE_UNDERLINE;
    return screen;
}
