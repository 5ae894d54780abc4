// SPDX-License-Identifier: MIT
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

// The glyphs of a box's outline: its corners, the lines along its top and bottom, its sides.
struct BoxLines {
    uint8_t top_left;
    uint8_t top;
    uint8_t top_right;
    uint8_t left;
    uint8_t right;
    uint8_t bottom_left;
    uint8_t bottom;
    uint8_t bottom_right;
};

extern const BoxLines SINGLE_LINE_BOX;  // ┌─┐ │ │ └─┘
extern const BoxLines DOUBLE_SIDED_BOX; // ╓─╖ ║ ║ ╙─╜

// What an inside row of a box shows between the sides: fill throughout, with text placed
// indent cells in (cut at the right side).
struct BoxRow {
    const char* text;
    uint8_t fill;
    uint8_t indent;
};

// Room for one line of a box and its terminator: a box is at most as wide as the screen.
const int BOX_LINE_SIZE = 81;

// Line `line` of a box with `rows` inside rows, inside_width cells between its sides, into
// `out` (BOX_LINE_SIZE bytes): 0 is the top line, rows + 1 the bottom line, any other an inside
// row showing `inside` between the sides. Returns out.
const char* format_box_line(char* out, const BoxLines& lines, int inside_width, int rows, int line,
                            const BoxRow& inside);

// A box at (column, top) in the current attribute, drawn top to bottom: its top line, rows
// inside rows and its bottom line, each inside_width cells wide between the corners or sides.
// Inside row r shows pattern[r % pattern_rows]: the rows of a page's switches, repeated down
// its frame.
void draw_patterned_box(int column, int top, int inside_width, int rows, const BoxLines& lines,
                        const BoxRow* pattern, int pattern_rows);
// The same with blanks inside: the description box, the tabs, the questions.
void draw_box(int column, int top, int inside_width, int rows, const BoxLines& lines);
// Only the outline, leaving the inside as it is: the mark of a switch around its knob.
void draw_box_outline(int column, int top, int inside_width, int rows, const BoxLines& lines);
// The shadow that a light from the top left casts of such a box: `shade` in the column to its
// right from its second line down and in the row below it from its second column on, in the
// current attribute.
void draw_box_shadow(int column, int top, int inside_width, int rows, uint8_t shade);
