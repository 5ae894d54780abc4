// SPDX-License-Identifier: MIT
// The text console WDSET draws on and the key codes its screens test. The operations are the
// platform's (console.cpp over the text_screen model and a backend); read_key is the program's.
#pragma once

#include <stdint.h>

typedef uint16_t KeyCode;

const KeyCode KEY_BACKSPACE = 8;
const KeyCode KEY_ENTER = 13;
const KeyCode KEY_ESC = 27;
const KeyCode KEY_HOME = 0x4700;
const KeyCode KEY_UP = 0x4800;
const KeyCode KEY_LEFT = 0x4B00;
const KeyCode KEY_RIGHT = 0x4D00;
const KeyCode KEY_END = 0x4F00;
const KeyCode KEY_DOWN = 0x5000;
const KeyCode KEY_INSERT = 0x5200;
const KeyCode KEY_DELETE = 0x5300;

const int CURSOR_NONE = 0;
const int CURSOR_SOLID = 1;
const int CURSOR_NORMAL = 2;

// Positions are (column, row) from 1, relative to the current window.
void move_to(int column, int row);
void set_attribute(uint8_t attribute);
void put_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Screen coordinates from 1; the cursor goes to the window's top-left cell.
void set_window(int left, int top, int right, int bottom);
void clear_window();
void set_cursor_shape(int shape);
int cursor_column();
int cursor_row();
// One key byte, no echo; an extended key gives 0 and then its scan code.
uint8_t read_char();
uint8_t read_char_echo();
int video_mode();

KeyCode read_key();
