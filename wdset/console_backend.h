// SPDX-License-Identifier: MIT
// What a platform supplies to the console: it shows the text_screen model and delivers key
// bytes. One backend is linked into each program (terminal, DOS BIOS, or the test script).
#pragma once

#include "text_screen.h"

// Fills the model with what the real screen shows when the console starts: its cells, the cursor,
// and as current attribute that of the cell under the cursor with bit 7 cleared. Returns true
// when the console starts in line mode, where put_text and clear_window go to the line output
// below until the screen is taken.
bool backend_open(TextScreen* screen);
// Takes the whole screen for the full-screen mode; called once, by the first operation that only
// that mode uses.
void backend_take_screen();
// Makes the real screen match the model (cells, cursor, cursor shape); called before every key
// read, so nothing is drawn twice.
void backend_present(const TextScreen* screen);
// One key byte: a character, or 0 and then the scan code of an extended key.
uint8_t backend_read_byte();
int backend_video_mode();
void backend_bell();
// Line mode: CP437 text as put_text formatted it, and the clearing of the line output.
void backend_line_write(const char* text, int length);
void backend_line_clear();

// The console's model, for backends and tests that read it back.
const TextScreen* console_model();
// Forgets the console's state, so that the next operation starts it afresh through backend_open.
void console_restart();
