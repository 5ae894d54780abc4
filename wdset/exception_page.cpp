// SPDX-License-Identifier: MIT
// The exception file list page: the exception check switch and the ten file names the sensor
// leaves unmonitored, edited in place in working_record.
#include "config_record.h"
#include "console.h"
#include "cp437_glyphs.h"
#include "line_editor.h"
#include "pages.h"
#include "screen_frame.h"
#include "switch_widget.h"

const int EXCEPT_FRAME_COLUMN = 37;
const int EXCEPT_FRAME_TOP = 6;
const int EXCEPT_SWITCH_COLUMN = 67;
const int EXCEPT_SWITCH_ROW = 7;
const int LIST_NUMBER_COLUMN = 44;
const int LIST_NAME_COLUMN = 51;
const int TITLE_COLUMN = 40;
const int TITLE_ROW = 8;
// Line n of the list (1 to 10) stands on row n + 10; line 0 is the switch.
const int LIST_ROW_OFFSET = 10;
const int SWITCH_LINE = 0;

const int EXCEPT_FRAME_INSIDE_WIDTH = 36;
const int EXCEPT_HEAD_ROWS = 3;

// The frame is two boxes on one shared line, the divider: above it the switch with its caption,
// below it the list.
static const BoxLines except_head_lines = {
    GLYPH_BYTE(CP437_DOUBLE_TOPPED_TOP_LEFT),  GLYPH_BYTE(CP437_DOUBLE_HORIZONTAL),
    GLYPH_BYTE(CP437_DOUBLE_TOPPED_TOP_RIGHT), GLYPH_BYTE(CP437_SINGLE_VERTICAL),
    GLYPH_BYTE(CP437_SINGLE_VERTICAL),         GLYPH_BYTE(CP437_SINGLE_LEFT_TEE),
    GLYPH_BYTE(CP437_SINGLE_HORIZONTAL),       GLYPH_BYTE(CP437_SINGLE_RIGHT_TEE)};
static const BoxLines except_list_lines = {
    GLYPH_BYTE(CP437_SINGLE_LEFT_TEE),   GLYPH_BYTE(CP437_SINGLE_HORIZONTAL),
    GLYPH_BYTE(CP437_SINGLE_RIGHT_TEE),  GLYPH_BYTE(CP437_SINGLE_VERTICAL),
    GLYPH_BYTE(CP437_SINGLE_VERTICAL),   GLYPH_BYTE(CP437_DOUBLE_TOPPED_BOTTOM_LEFT),
    GLYPH_BYTE(CP437_DOUBLE_HORIZONTAL), GLYPH_BYTE(CP437_DOUBLE_TOPPED_BOTTOM_RIGHT)};

static const BoxRow except_head_rows[EXCEPT_HEAD_ROWS] = {
    {"", ' ', 0},
    {"  Exception File List .....", ' ', 0},
    {"", ' ', 0},
};

static char* exception_slot(int line) {
    return working_record.exception_names[line - 1];
}

static void draw_exception_frame() {
    set_attribute(colour_scheme.except_frame);
    draw_patterned_box(EXCEPT_FRAME_COLUMN, EXCEPT_FRAME_TOP, EXCEPT_FRAME_INSIDE_WIDTH,
                       EXCEPT_HEAD_ROWS, except_head_lines, except_head_rows, EXCEPT_HEAD_ROWS);
    draw_box(EXCEPT_FRAME_COLUMN, EXCEPT_FRAME_TOP + EXCEPT_HEAD_ROWS + 1,
             EXCEPT_FRAME_INSIDE_WIDTH, EXCEPTION_SLOTS, except_list_lines);
}

static void draw_list_lines() {
    set_attribute(colour_scheme.except_text);
    for (int line = 1; line <= EXCEPTION_SLOTS; line++) {
        move_to(LIST_NUMBER_COLUMN, line + LIST_ROW_OFFSET);
        put_text("%2d.   [            ]", line);
    }
}

static void draw_names() {
    set_attribute(colour_scheme.except_names);
    for (int line = 1; line <= EXCEPTION_SLOTS; line++) {
        move_to(LIST_NAME_COLUMN, line + LIST_ROW_OFFSET);
        put_text("%-12.12s", exception_slot(line));
    }
}

void draw_exception_switch() {
    draw_switch((working_record.flags & FLAG_EXCEPTION_CHECK) != 0, EXCEPT_SWITCH_COLUMN,
                EXCEPT_SWITCH_ROW, colour_scheme.except_frame, colour_scheme.except_knob);
}

// Edits the names from line 1 down; returns the key that left the list: KEY_UP back to the
// switch, or KEY_ESC to end the page. Down and Enter stop at line 10, which is edited again.
static KeyCode edit_list() {
    mark_switch(EXCEPT_SWITCH_COLUMN, EXCEPT_SWITCH_ROW, colour_scheme.except_frame);
    set_attribute(colour_scheme.except_names);
    int line = 1;
    while (line != SWITCH_LINE) {
        move_to(LIST_NAME_COLUMN, line + LIST_ROW_OFFSET);
        set_cursor_shape(CURSOR_NORMAL);
        KeyCode key = edit_field(exception_slot(line), EXCEPTION_NAME_WIDTH, true);
        if (key == KEY_ESC) {
            set_cursor_shape(CURSOR_NONE);
            return KEY_ESC;
        }
        if (key == KEY_UP) {
            line--;
        } else if (line < EXCEPTION_SLOTS) {
            line++;
        }
    }
    set_cursor_shape(CURSOR_NONE);
    return KEY_UP;
}

void exception_page() {
    draw_exception_frame();
    draw_list_lines();
    set_attribute(colour_scheme.except_title);
    move_to(TITLE_COLUMN, TITLE_ROW);
    put_text("Exception File List");
    draw_exception_switch();
    draw_names();

    // Switch mode: the mark stays on the switch between keys.
    for (;;) {
        mark_switch(EXCEPT_SWITCH_COLUMN, EXCEPT_SWITCH_ROW, colour_scheme.except_text);
        KeyCode key = read_key();
        if (key == KEY_ESC) {
            return;
        }
        if (key == KEY_DOWN) {
            if (edit_list() == KEY_ESC) {
                return;
            }
        } else if (key == KEY_LEFT) {
            working_record.flags |= FLAG_EXCEPTION_CHECK;
            draw_exception_switch();
        } else if (key == KEY_RIGHT) {
            working_record.flags &= (ConfigFlags)~FLAG_EXCEPTION_CHECK;
            draw_exception_switch();
        }
    }
}
