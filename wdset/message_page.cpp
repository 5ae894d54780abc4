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
const int MESSAGE_BOX_COLUMN = 22;
const int MESSAGE_BOX_TOP = 10;
const int MESSAGE_INPUT_COLUMN = 23;
const int MESSAGE_INPUT_ROW = 12;

// The frame's sides with the shaded background beside the box, and the box's light shadow.
#define BACKGROUND_LEFT CP437_DOUBLE_VERTICAL CP437_MEDIUM_SHADE CP437_MEDIUM_SHADE
#define SHADOW_RIGHT CP437_LIGHT_SHADE CP437_MEDIUM_SHADE CP437_DOUBLE_VERTICAL

// Double-line frame over a shaded background, with the box and its light shadow inside.
static const FrameRow message_frame_rows[] = {
    {CP437_DOUBLE_SIDED_TOP_LEFT, GLYPH_BYTE(CP437_SINGLE_HORIZONTAL), 46,
     CP437_DOUBLE_SIDED_TOP_RIGHT},
    {CP437_DOUBLE_VERTICAL, GLYPH_BYTE(CP437_MEDIUM_SHADE), 46, CP437_DOUBLE_VERTICAL},
    {CP437_DOUBLE_VERTICAL, GLYPH_BYTE(CP437_MEDIUM_SHADE), 46, CP437_DOUBLE_VERTICAL},
    {BACKGROUND_LEFT CP437_SINGLE_TOP_LEFT, GLYPH_BYTE(CP437_SINGLE_HORIZONTAL), 40,
     CP437_SINGLE_TOP_RIGHT CP437_MEDIUM_SHADE CP437_MEDIUM_SHADE CP437_DOUBLE_VERTICAL},
    {BACKGROUND_LEFT CP437_SINGLE_VERTICAL "Customized Warning Message:", ' ', 13,
     CP437_SINGLE_VERTICAL SHADOW_RIGHT},
    {BACKGROUND_LEFT CP437_SINGLE_VERTICAL, 'X', 40, CP437_SINGLE_VERTICAL SHADOW_RIGHT},
    {BACKGROUND_LEFT CP437_SINGLE_VERTICAL, GLYPH_BYTE(CP437_UPPER_HALF_BLOCK), 40,
     CP437_SINGLE_VERTICAL SHADOW_RIGHT},
    {BACKGROUND_LEFT CP437_SINGLE_BOTTOM_LEFT, GLYPH_BYTE(CP437_SINGLE_HORIZONTAL), 40,
     CP437_SINGLE_BOTTOM_RIGHT SHADOW_RIGHT},
    {BACKGROUND_LEFT CP437_MEDIUM_SHADE, GLYPH_BYTE(CP437_LIGHT_SHADE), 42,
     CP437_MEDIUM_SHADE CP437_DOUBLE_VERTICAL},
    {CP437_DOUBLE_VERTICAL, GLYPH_BYTE(CP437_MEDIUM_SHADE), 46, CP437_DOUBLE_VERTICAL},
    {CP437_DOUBLE_SIDED_BOTTOM_LEFT, GLYPH_BYTE(CP437_SINGLE_HORIZONTAL), 46,
     CP437_DOUBLE_SIDED_BOTTOM_RIGHT},
};

// The box drawn a second time in its own colour: caption, input line and its underline.
static const FrameRow message_box_rows[] = {
    {CP437_SINGLE_TOP_LEFT, GLYPH_BYTE(CP437_SINGLE_HORIZONTAL), 40, CP437_SINGLE_TOP_RIGHT},
    {CP437_SINGLE_VERTICAL "Customized Warning Message:", ' ', 13, CP437_SINGLE_VERTICAL},
    {CP437_SINGLE_VERTICAL, 'X', 40, CP437_SINGLE_VERTICAL},
    {CP437_SINGLE_VERTICAL, GLYPH_BYTE(CP437_UPPER_HALF_BLOCK), 40, CP437_SINGLE_VERTICAL},
    {CP437_SINGLE_BOTTOM_LEFT, GLYPH_BYTE(CP437_SINGLE_HORIZONTAL), 40, CP437_SINGLE_BOTTOM_RIGHT},
};

void message_page() {
    set_attribute(colour_scheme.message_frame);
    draw_frame_rows(message_frame_rows, sizeof message_frame_rows / sizeof message_frame_rows[0],
                    MESSAGE_FRAME_COLUMN, MESSAGE_FRAME_TOP);
    // The message is shown and edited in the box's colour, which stays selected from here on.
    set_attribute(colour_scheme.message_box);
    draw_frame_rows(message_box_rows, sizeof message_box_rows / sizeof message_box_rows[0],
                    MESSAGE_BOX_COLUMN, MESSAGE_BOX_TOP);

    // Up and Down start the editing afresh on the first character.
    KeyCode key;
    do {
        move_to(MESSAGE_INPUT_COLUMN, MESSAGE_INPUT_ROW);
        set_cursor_shape(CURSOR_NORMAL);
        key = edit_field(working_record.warning_message, WARNING_MESSAGE_SIZE, false);
    } while (key != KEY_ENTER && key != KEY_ESC);
    set_cursor_shape(CURSOR_NONE);
}
