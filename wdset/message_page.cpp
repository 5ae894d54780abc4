// The warning message page: the customised warning line of the sensor, edited in place in
// working_record.
#include "config_record.h"
#include "console.h"
#include "line_editor.h"
#include "pages.h"
#include "screen_frame.h"

const int MESSAGE_FRAME_COLUMN = 19;
const int MESSAGE_FRAME_TOP = 7;
const int MESSAGE_BOX_COLUMN = 22;
const int MESSAGE_BOX_TOP = 10;
const int MESSAGE_INPUT_COLUMN = 23;
const int MESSAGE_INPUT_ROW = 12;

// Double-line frame over a shaded background, with the box and its light shadow inside.
static const FrameRow message_frame_rows[] = {
    {"\xD6", 0xC4, 46, "\xB7"},
    {"\xBA", 0xB1, 46, "\xBA"},
    {"\xBA", 0xB1, 46, "\xBA"},
    {"\xBA\xB1\xB1\xDA", 0xC4, 40, "\xBF\xB1\xB1\xBA"},
    {"\xBA\xB1\xB1\xB3"
     "Customized Warning Message:",
     ' ', 13, "\xB3\xB0\xB1\xBA"},
    {"\xBA\xB1\xB1\xB3", 'X', 40, "\xB3\xB0\xB1\xBA"},
    {"\xBA\xB1\xB1\xB3", 0xDF, 40, "\xB3\xB0\xB1\xBA"},
    {"\xBA\xB1\xB1\xC0", 0xC4, 40, "\xD9\xB0\xB1\xBA"},
    {"\xBA\xB1\xB1\xB1", 0xB0, 42, "\xB1\xBA"},
    {"\xBA", 0xB1, 46, "\xBA"},
    {"\xD3", 0xC4, 46, "\xBD"},
};

// The box drawn a second time in its own colour: caption, input line and its underline.
static const FrameRow message_box_rows[] = {
    {"\xDA", 0xC4, 40, "\xBF"},
    {"\xB3"
     "Customized Warning Message:",
     ' ', 13, "\xB3"},
    {"\xB3", 'X', 40, "\xB3"},
    {"\xB3", 0xDF, 40, "\xB3"},
    {"\xC0", 0xC4, 40, "\xD9"},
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
