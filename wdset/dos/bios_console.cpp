// SPDX-License-Identifier: MIT
// The console backend of the DOS build: video memory and the BIOS. The model is copied to the
// text page on every present; keys come from INT 16h; before the screen is taken, line output
// goes to DOS standard output, so that it can be redirected.
#include "console.h"
#include "console_backend.h"
#include "dos_calls.h"
#include "interrupt_numbers.h"
#include "interrupts.h"
#include "video_modes.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

const uint16_t COLOUR_TEXT_SEGMENT = 0xB800;
const uint16_t MONO_TEXT_SEGMENT = 0xB000;
const uint16_t SCREEN_BYTES = SCREEN_COLUMNS * SCREEN_ROWS * sizeof(TextCell);
const uint16_t HIDDEN_CURSOR = 0x2000;

TextScreen* model = nullptr;
bool pending_scan_code = false;
uint8_t scan_code = 0;

Registers video_call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Registers registers = {};
    registers.ax = ax;
    registers.bx = bx;
    registers.cx = cx;
    registers.dx = dx;
    call_interrupt(INTERRUPT_BIOS_VIDEO, registers);
    return registers;
}

int current_video_mode() {
    return video_call(0x0F00).al & 0x7F;
}

uint16_t text_segment() {
    return current_video_mode() == VIDEO_MODE_MONOCHROME ? MONO_TEXT_SEGMENT : COLOUR_TEXT_SEGMENT;
}

// Start and end scan lines of the two visible shapes; the monochrome adapter's cell is 14 lines
// high, the colour adapters' 8.
uint16_t cursor_scan_lines(int shape) {
    bool mono = current_video_mode() == VIDEO_MODE_MONOCHROME;
    if (shape == CURSOR_NONE) {
        return HIDDEN_CURSOR;
    }
    if (shape == CURSOR_SOLID) {
        return mono ? 0x000D : 0x0007;
    }
    return mono ? 0x0B0C : 0x0607;
}

int within(int value, int limit) {
    return value < 1 ? 1 : (value > limit ? limit : value);
}

// Adopts what the real screen shows: its cells and the cursor of page 0 (kept on the 80 x 25
// screen, should the BIOS report it elsewhere).
void read_real_screen(TextScreen* screen) {
    far_copy_in(screen->cells, text_segment(), 0, SCREEN_BYTES);
    Registers cursor = video_call(0x0300);
    screen->cursor_x = within(cursor.dl + 1, SCREEN_COLUMNS);
    screen->cursor_y = within(cursor.dh + 1, SCREEN_ROWS);
    screen->cursor_shape = (cursor.ch & 0x20) ? CURSOR_NONE : CURSOR_NORMAL;
}

// The last drawing is shown when the program ends without waiting for another key.
void present_at_exit() {
    backend_present(model);
}

} // namespace

bool backend_open(TextScreen* screen) {
    model = screen;
    screen->window_left = 1;
    screen->window_top = 1;
    screen->window_right = SCREEN_COLUMNS;
    screen->window_bottom = SCREEN_ROWS;
    read_real_screen(screen);
    const TextCell* under_cursor = screen_cell(screen, screen->cursor_x, screen->cursor_y);
    screen->attribute = under_cursor->attribute & 0x7F;
    return true;
}

// Line output may have moved the real cursor and changed the screen since the start.
void backend_take_screen() {
    read_real_screen(model);
    atexit(present_at_exit);
}

void backend_present(const TextScreen* screen) {
    far_copy_out(text_segment(), 0, screen->cells, SCREEN_BYTES);
    video_call(0x0200, 0, 0, uint16_t((screen->cursor_y - 1) << 8 | (screen->cursor_x - 1)));
    video_call(0x0100, 0, cursor_scan_lines(screen->cursor_shape));
}

uint8_t backend_read_byte() {
    if (pending_scan_code) {
        pending_scan_code = false;
        return scan_code;
    }
    Registers key = {};
    key.ah = 0x00;
    call_interrupt(INTERRUPT_BIOS_KEYBOARD, key);
    if (key.al == 0) {
        pending_scan_code = true;
        scan_code = key.ah;
    }
    return key.al;
}

int backend_video_mode() {
    return current_video_mode();
}

// Teletype output of the bell sounds it and leaves the cursor where it is.
void backend_bell() {
    video_call(0x0E07);
}

// Standard output is a DOS text stream: a line feed goes out as carriage return and line feed.
void backend_line_write(const char* text, int length) {
    int start = 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] == '\n') {
            fwrite(text + start, 1, size_t(i - start), stdout);
            fwrite("\r\n", 1, 2, stdout);
            start = i + 1;
        }
    }
    fwrite(text + start, 1, size_t(length - start), stdout);
}

// The screen itself is cleared, in the attribute the console found, whatever standard output
// is; the cursor goes to the top left.
void backend_line_clear() {
    video_call(0x0600, uint16_t(model->attribute << 8), 0,
               uint16_t((SCREEN_ROWS - 1) << 8 | (SCREEN_COLUMNS - 1)));
    video_call(0x0200, 0, 0, 0);
}
