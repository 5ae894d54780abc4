// SPDX-License-Identifier: MIT
// The 80 x 25 video memory model: cells of a CP437 byte and an attribute, the window, the
// cursor, the current attribute and the cursor shape, and the line rules of put_text.
// Pure: no I/O, so that every platform and every test shares it.
#pragma once

#include <stdint.h>

const int SCREEN_COLUMNS = 80;
const int SCREEN_ROWS = 25;

struct TextCell {
    uint8_t character;
    uint8_t attribute;
};

struct TextScreen {
    TextCell cells[SCREEN_ROWS][SCREEN_COLUMNS];              // [row - 1][column - 1]
    int window_left, window_top, window_right, window_bottom; // screen coordinates from 1
    int cursor_x, cursor_y;                                   // screen coordinates from 1
    uint8_t attribute;
    int cursor_shape;
};

// A blank screen in the given attribute: whole-screen window, cursor at (1, 1), normal cursor.
void screen_reset(TextScreen* screen, uint8_t attribute);
// Cursor to (column, row) of the window; a position outside the window is ignored.
void screen_move_to(TextScreen* screen, int column, int row);
// Makes the rectangle (screen coordinates from 1) the window and puts the cursor at its top-left
// cell; a rectangle that is empty or leaves the screen is ignored.
void screen_set_window(TextScreen* screen, int left, int top, int right, int bottom);
// Blanks in the current attribute over the window; cursor to the window's (1, 1).
void screen_clear_window(TextScreen* screen);
// Writes one byte at the cursor by the line rules; true when the byte is the bell, which the
// caller sounds (the model has no sound).
bool screen_put_byte(TextScreen* screen, uint8_t byte);
int screen_cursor_column(const TextScreen* screen);
int screen_cursor_row(const TextScreen* screen);
const TextCell* screen_cell(const TextScreen* screen, int column, int row);
