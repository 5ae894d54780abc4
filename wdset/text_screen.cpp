// SPDX-License-Identifier: MIT
// The video memory model and the line rules of put_text.
#include "text_screen.h"

#include "console.h"

// Keeps a screen in memory: bytes go in at the cursor, and each cell written takes the attribute
// current at that moment. Window and cursor are stored in screen coordinates, while screen_move_to
// and the cursor queries count from the window's corner. The cursor is kept inside the window, so
// show_glyph can index the cells without a check. A new TextScreen needs screen_reset before
// anything else.
static const uint8_t BLANK = 0x20;
static const uint8_t BELL = 7;
static const uint8_t BACKSPACE = 8;
static const uint8_t LINE_FEED = 10;
static const uint8_t CARRIAGE_RETURN = 13;

static void blank_cells(TextScreen* screen, int left, int right, int row) {
    for (int column = left; column <= right; column++) {
        TextCell* cell = &screen->cells[row - 1][column - 1];
        cell->character = BLANK;
        cell->attribute = screen->attribute;
    }
}

void screen_reset(TextScreen* screen, uint8_t attribute) {
    screen->attribute = attribute;
    screen->window_left = 1;
    screen->window_top = 1;
    screen->window_right = SCREEN_COLUMNS;
    screen->window_bottom = SCREEN_ROWS;
    screen->cursor_shape = CURSOR_NORMAL;
    // Clears last, because the clearing uses the attribute and window set above and also homes the
    // cursor.
    screen_clear_window(screen);
}

void screen_move_to(TextScreen* screen, int column, int row) {
    // In a window from row 6 to row 25, row 1 gives y = 6, while row 21 gives 26 and is ignored.
    int x = screen->window_left + column - 1;
    int y = screen->window_top + row - 1;
    if (column < 1 || row < 1 || x > screen->window_right || y > screen->window_bottom)
        return;
    screen->cursor_x = x;
    screen->cursor_y = y;
}

void screen_set_window(TextScreen* screen, int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > SCREEN_COLUMNS || bottom > SCREEN_ROWS || left > right ||
        top > bottom)
        return;
    screen->window_left = left;
    screen->window_top = top;
    screen->window_right = right;
    screen->window_bottom = bottom;
    screen->cursor_x = left;
    screen->cursor_y = top;
}

void screen_clear_window(TextScreen* screen) {
    for (int row = screen->window_top; row <= screen->window_bottom; row++)
        blank_cells(screen, screen->window_left, screen->window_right, row);
    screen->cursor_x = screen->window_left;
    screen->cursor_y = screen->window_top;
}

// Moves the window's rows up by one and blanks its bottom row in the current attribute.
static void scroll_window_up(TextScreen* screen) {
    int width = screen->window_right - screen->window_left + 1;
    // Goes from the top down, so each row is read before it is overwritten; cells[row] is the row
    // below, as the index counts from 0. A window of one row is only blanked.
    for (int row = screen->window_top; row < screen->window_bottom; row++) {
        TextCell* to = &screen->cells[row - 1][screen->window_left - 1];
        const TextCell* from = &screen->cells[row][screen->window_left - 1];
        for (int i = 0; i < width; i++)
            to[i] = from[i];
    }
    blank_cells(screen, screen->window_left, screen->window_right, screen->window_bottom);
}

static void line_feed(TextScreen* screen) {
    if (screen->cursor_y < screen->window_bottom)
        screen->cursor_y++;
    else
        scroll_window_up(screen);
}

static void show_glyph(TextScreen* screen, uint8_t byte) {
    TextCell* cell = &screen->cells[screen->cursor_y - 1][screen->cursor_x - 1];
    cell->character = byte;
    cell->attribute = screen->attribute;
    if (screen->cursor_x < screen->window_right) {
        screen->cursor_x++;
        return;
    }
    // The wrap comes at once, not with the next byte, so writing the window's bottom-right cell
    // scrolls the window.
    screen->cursor_x = screen->window_left;
    line_feed(screen);
}

bool screen_put_byte(TextScreen* screen, uint8_t byte) {
    switch (byte) {
    case BELL:
        return true;
    case BACKSPACE:
        // Moves back without erasing, and stops at the window's left edge.
        if (screen->cursor_x > screen->window_left)
            screen->cursor_x--;
        break;
    case LINE_FEED:
        line_feed(screen);
        break;
    case CARRIAGE_RETURN:
        screen->cursor_x = screen->window_left;
        break;
    default:
        show_glyph(screen, byte);
    }
    return false;
}

int screen_cursor_column(const TextScreen* screen) {
    return screen->cursor_x - screen->window_left + 1;
}

int screen_cursor_row(const TextScreen* screen) {
    return screen->cursor_y - screen->window_top + 1;
}

// Takes screen coordinates, unlike screen_move_to, and does not check them.
const TextCell* screen_cell(const TextScreen* screen, int column, int row) {
    return &screen->cells[row - 1][column - 1];
}
