// The main screen of the interactive mode and the attribute of every kind of screen element.
#pragma once

#include <stdint.h>

// One attribute byte per role, in this fixed order; colour values until choose_colour_scheme
// picks the mono variant.
struct ColourScheme {
    uint8_t description_title;
    uint8_t main_default;
    uint8_t work_area;
    uint8_t title_band;
    uint8_t description_frame;
    uint8_t separator;
    uint8_t tab_normal;
    uint8_t tab_selected;
    uint8_t tab_open;
    uint8_t protect_frame;
    uint8_t protect_text;
    uint8_t protect_cursor;
    uint8_t protect_knob;
    uint8_t except_frame;
    uint8_t except_text;
    uint8_t except_title;
    uint8_t except_names;
    uint8_t except_knob;
    uint8_t message_frame;
    uint8_t message_box;
    uint8_t display_frame;
    uint8_t display_text;
    uint8_t display_cursor;
    uint8_t display_knob;
    uint8_t description_text;
    uint8_t question;
};

static_assert(sizeof(ColourScheme) == 26, "26 roles");

extern ColourScheme colour_scheme;

// The maker's notice: two lines, shown centred under the logo of the main screen and in the box
// of the usage text.
extern const char* const makers_notice[2];

enum TabState { TAB_NORMAL, TAB_SELECTED, TAB_OPEN };

void choose_colour_scheme();
void draw_main_screen();
void draw_banner();
void draw_tab(int tab, TabState state);
void show_description(int tab);
void clear_work_area();

// One row of a page frame: left, then fill repeated count times, then right.
struct FrameRow {
    const char* left;
    uint8_t fill;
    uint8_t count;
    const char* right;
};

// Draws count frame rows from (column, top) downwards, in the current attribute.
// The message and exception pages build their frames from such rows.
void draw_frame_rows(const FrameRow* rows, int count, int column, int top);

// The glyphs of a box's outline: its four corners, the line along its top and bottom, its sides.
struct BoxLines {
    const char* top_left;
    const char* top_right;
    const char* bottom_left;
    const char* bottom_right;
    uint8_t horizontal;
    const char* vertical;
};

extern const BoxLines SINGLE_LINE_BOX;  // ┌─┐ │ └─┘
extern const BoxLines DOUBLE_SIDED_BOX; // ╓─╖ ║ ╙─╜

// A box at (column, top) in the current attribute, drawn top to bottom: its top line, rows
// inside rows and its bottom line, each inside_width cells wide between the corners or sides.
// The screens' boxes: the description box, the tabs, the questions and the switch pages' frames.
void draw_box(int column, int top, int inside_width, int rows, const BoxLines& lines);
// The same, with inside row r showing pattern[r % pattern_rows] between the sides, padded with
// blanks to inside_width: the rows of a page's switches, repeated down its frame.
void draw_patterned_box(int column, int top, int inside_width, int rows, const BoxLines& lines,
                        const char* const* pattern, int pattern_rows);
