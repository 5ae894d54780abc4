// SPDX-License-Identifier: MIT
// The console operations over the text_screen model and the platform's backend, and the program's
// key reader.
#include "console.h"

#include "console_backend.h"

#include <stdarg.h>
#include <stdio.h>

static TextScreen console_screen;
static bool console_started = false;
static bool line_mode = false;

static TextScreen* started_screen() {
    if (!console_started) {
        line_mode = backend_open(&console_screen);
        console_started = true;
    }
    return &console_screen;
}

// The full-screen mode begins with the first operation that only it uses (a cursor shape, an
// attribute, a position, a window or a key read); until then put_text and clear_window stay in
// line mode, so that the command-line mode and an early error message are plain output.
static TextScreen* full_screen() {
    TextScreen* screen = started_screen();
    if (line_mode) {
        backend_take_screen();
        line_mode = false;
    }
    return screen;
}

const TextScreen* console_model() {
    return started_screen();
}

void console_restart() {
    console_started = false;
    line_mode = false;
}

void move_to(int column, int row) {
    screen_move_to(full_screen(), column, row);
}

void set_attribute(uint8_t attribute) {
    full_screen()->attribute = attribute;
}

static void put_byte(TextScreen* screen, uint8_t byte) {
    if (screen_put_byte(screen, byte))
        backend_bell();
}

void put_text(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    if (length >= (int)sizeof text)
        length = (int)sizeof text - 1;
    TextScreen* screen = started_screen();
    if (line_mode) {
        backend_line_write(text, length);
        return;
    }
    for (int i = 0; i < length; i++)
        put_byte(screen, (uint8_t)text[i]);
}

void set_window(int left, int top, int right, int bottom) {
    screen_set_window(full_screen(), left, top, right, bottom);
}

void clear_window() {
    TextScreen* screen = started_screen();
    if (line_mode)
        backend_line_clear();
    else
        screen_clear_window(screen);
}

void set_cursor_shape(int shape) {
    full_screen()->cursor_shape = shape;
}

int cursor_column() {
    return screen_cursor_column(started_screen());
}

int cursor_row() {
    return screen_cursor_row(started_screen());
}

uint8_t read_char() {
    backend_present(full_screen());
    return backend_read_byte();
}

uint8_t read_char_echo() {
    uint8_t byte = read_char();
    put_byte(&console_screen, byte);
    return byte;
}

int video_mode() {
    started_screen();
    return backend_video_mode();
}

KeyCode read_key() {
    uint8_t byte = read_char();
    if (byte != 0)
        return byte;
    return (KeyCode)(read_char() * 256);
}
