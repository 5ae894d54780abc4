// SPDX-License-Identifier: MIT
// The warning message page: the customised warning line of the sensor, edited in place in
// working_record.
#include "config_record.h"
#include "console.h"
#include "cp437_glyphs.h"
#include "line_editor.h"
#include "pages.h"
#include "screen_frame.h"

const int MESSAGE_FRAME_COLUMN = 19;
const int MESSAGE_FRAME_TOP = 7;
const int MESSAGE_FRAME_INSIDE_WIDTH = 46;
const int MESSAGE_FRAME_ROWS = 9;
const int MESSAGE_BOX_COLUMN = 22;
const int MESSAGE_BOX_TOP = 10;
const int MESSAGE_BOX_ROWS = 3;
const int MESSAGE_INPUT_COLUMN = 23;
const int MESSAGE_INPUT_ROW = 12;

// The double-line frame over a shaded background.
static const BoxRow shaded_inside = {"", GLYPH_BYTE(CP437_MEDIUM_SHADE), 0};

// The box on it: the caption, the input line and its underline.
static const BoxRow message_box_rows[MESSAGE_BOX_ROWS] = {
    {"Customized Warning Message:", ' ', 0},
    {"", 'X', 0},
    {"", GLYPH_BYTE(CP437_UPPER_HALF_BLOCK), 0},
};

void message_page() {
    set_attribute(colour_scheme.message_frame);
    draw_patterned_box(MESSAGE_FRAME_COLUMN, MESSAGE_FRAME_TOP, MESSAGE_FRAME_INSIDE_WIDTH,
                       MESSAGE_FRAME_ROWS, DOUBLE_SIDED_BOX, &shaded_inside, 1);
    draw_box_shadow(MESSAGE_BOX_COLUMN, MESSAGE_BOX_TOP, WARNING_MESSAGE_SIZE, MESSAGE_BOX_ROWS,
                    GLYPH_BYTE(CP437_LIGHT_SHADE));
    // The message is shown and edited in the box's colour, which stays selected from here on.
    set_attribute(colour_scheme.message_box);
    draw_patterned_box(MESSAGE_BOX_COLUMN, MESSAGE_BOX_TOP, WARNING_MESSAGE_SIZE, MESSAGE_BOX_ROWS,
                       SINGLE_LINE_BOX, message_box_rows, MESSAGE_BOX_ROWS);

    // Up and Down start the editing afresh on the first character.
    KeyCode key;
    do {
        move_to(MESSAGE_INPUT_COLUMN, MESSAGE_INPUT_ROW);
        set_cursor_shape(CURSOR_NORMAL);
        key = edit_field(working_record.warning_message, WARNING_MESSAGE_SIZE, false);
    } while (key != KEY_ENTER && key != KEY_ESC);
    set_cursor_shape(CURSOR_NONE);
}
