// SPDX-License-Identifier: MIT
#include "demo_screen.h"

// Bell, backspace, line feed and carriage return move the cursor or ring instead of filling a
// cell, so the glyph rows leave them out.
static bool is_line_control(int byte) {
    return byte == 7 || byte == 8 || byte == 10 || byte == 13;
}

// Attribute of the first glyph: each r key raises it by one, and draw_demo_screen sets it back to
// 0 so that a full redraw starts from the same colours.
static int attribute_shift = 0;

static void draw_every_glyph() {
    move_to(1, 1);
    int attribute = attribute_shift;
    for (int byte = 0; byte < 256; byte++) {
        if (is_line_control(byte))
            continue;
        // A skipped byte uses up no attribute: from shift 0, byte 6 gets attribute 6 and byte 9
        // gets 7. The cast wraps 256 to 0.
        set_attribute(static_cast<uint8_t>(attribute++));
        put_text("%c", byte);
    }
    set_attribute(0x17);
    for (int i = 0; i < 4; i++)
        put_text("%c", 0x07 + 0x08 * i + 0x80); // the rest of row 4 in more attributes
}

static void draw_box(int left, int top, int width, int height) {
    set_attribute(0x1F);
    move_to(left, top);
    put_text("\xc9");
    for (int i = 0; i < width - 2; i++)
        put_text("\xcd");
    put_text("\xbb");
    for (int row = top + 1; row < top + height - 1; row++) {
        move_to(left, row);
        put_text("\xba%-*s\xba", width - 2, "");
    }
    move_to(left, top + height - 1);
    put_text("\xc8");
    for (int i = 0; i < width - 2; i++)
        put_text("\xcd");
    put_text("\xbc");
    set_attribute(0x9E);
    move_to(left + 2, top + 1);
    put_text("%s", "Blinking yellow");
    set_attribute(0x4F);
    move_to(left + 2, top + 2);
    // The precision cuts the text to "WARDEN.CFG a" and the number is padded to " 7".
    put_text("%-12.12s|%2d", "WARDEN.CFG and more", 7);
}

static void draw_scrolled_window() {
    set_window(51, 8, 70, 11);
    set_attribute(0x30);
    clear_window();
    // The window holds 20 x 4 = 80 cells, so 95 letters run 15 cells into a fifth line and force a
    // scroll; i / 20 steps the attribute once per line, 0x30 to 0x34.
    for (int i = 0; i < 95; i++) {
        set_attribute(static_cast<uint8_t>(0x30 + (i / 20)));
        put_text("%c", 'A' + i % 26);
    }
    put_text("\a\r\n\b!");
}

void draw_demo_screen() {
    attribute_shift = 0;
    set_attribute(0x07);
    clear_window();
    draw_every_glyph();
    draw_box(5, 8, 30, 5);
    draw_scrolled_window();
    // Row 20 lies outside the four-row window, so the full screen comes back first.
    set_window(1, 1, 80, 25);
    set_attribute(0x70);
    move_to(1, 20);
    put_text("%-80s", "\xb0\xb1\xb2\xdb\xdc\xdd\xde\xdf shading and blocks");
    set_attribute(0x07);
    // console_output_bench waits for the cursor on row 22 before it sends keys, so this move stays
    // last.
    move_to(10, 22);
    set_cursor_shape(CURSOR_SOLID);
}

void show_key(KeyCode key) {
    int column = cursor_column();
    int row = cursor_row();
    set_attribute(0x0F);
    move_to(1, 24);
    put_text("key %04X", key);
    move_to(column, row);
}

bool demo_key(KeyCode key) {
    if (key == 'q') {
        set_window(1, 1, 80, 25);
        set_attribute(0x07);
        clear_window();
        return false;
    }
    if (key == 'n') {
        set_cursor_shape(CURSOR_NORMAL);
    } else if (key == 'h') {
        set_cursor_shape(CURSOR_NONE);
    } else if (key == 'r') {
        int column = cursor_column();
        int row = cursor_row();
        attribute_shift++;
        draw_every_glyph();
        move_to(column, row);
    } else {
        show_key(key);
    }
    return true;
}
