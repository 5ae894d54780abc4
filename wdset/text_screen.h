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
    TextCell cells[SCREEN_ROWS][SCREEN_COLUMNS]; // [row - 1][column - 1]
    int window_left, window_top, window_right, window_bottom; // screen coordinates from 1
    int cursor_x, cursor_y;                                   // screen coordinates from 1
    uint8_t attribute;
    int cursor_shape;
};
