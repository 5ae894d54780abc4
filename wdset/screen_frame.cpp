// SPDX-License-Identifier: MIT
// The main screen of the interactive mode: title band with the four tabs, the banner with the
// logo, the description box, and the attribute of every kind of screen element.
#include "screen_frame.h"

#include "console.h"
#include "cp437_glyphs.h"
#include "text_screen.h"
#include "video_modes.h"

#include <string.h>

// Paints the screen that the pages of the interactive mode share, from fixed positions and one set
// of attributes. choose_colour_scheme may overwrite that set, so it has to run before the first
// drawing. draw_main_screen lays the title band over rows 1 to 5, lets draw_banner fill the area
// below, then has draw_tab put the tabs on the band. clear_work_area wipes everything from row 6
// down; draw_banner brings back the separator, the logo and the description box, which
// show_description then fills. The box functions draw in whatever attribute was set last.
ColourScheme colour_scheme = {
    .description_title = 0x0F,
    .main_default = 0x70,
    .work_area = 0x09,
    .title_band = 0x13,
    .description_frame = 0x0E,
    .separator = 0x02,
    .tab_normal = 0x03,
    .tab_selected = 0x0E,
    .tab_open = 0x3E,
    .protect_frame = 0x30,
    .protect_text = 0x3F,
    .protect_cursor = 0x3C,
    .protect_knob = 0x3E,
    .except_frame = 0x30,
    .except_text = 0x3F,
    .except_title = 0x3F,
    .except_names = 0x3E,
    .except_knob = 0x3E,
    .message_frame = 0x1B,
    .message_box = 0x1F,
    .display_frame = 0x30,
    .display_text = 0x3F,
    .display_cursor = 0x3C,
    .display_knob = 0x3E,
    .description_text = 0x0A,
    .question = 0x4F,
};

// The monochrome adapter's attributes; the question keeps its white on red in both variants.
static const ColourScheme mono_scheme = {
    .description_title = 0x0F,
    .main_default = 0x07,
    .work_area = 0x07,
    .title_band = 0x07,
    .description_frame = 0x07,
    .separator = 0x07,
    .tab_normal = 0x07,
    .tab_selected = 0x0F,
    .tab_open = 0x70,
    .protect_frame = 0x07,
    .protect_text = 0x0F,
    .protect_cursor = 0x0F,
    .protect_knob = 0x0F,
    .except_frame = 0x07,
    .except_text = 0x07,
    .except_title = 0x0F,
    .except_names = 0x0F,
    .except_knob = 0x87, // blinking
    .message_frame = 0x07,
    .message_box = 0x0F,
    .display_frame = 0x07,
    .display_text = 0x0F,
    .display_cursor = 0x0F,
    .display_knob = 0x0F,
    .description_text = 0x07,
    .question = 0x4F,
};

const BoxLines SINGLE_LINE_BOX = {
    GLYPH_BYTE(CP437_SINGLE_TOP_LEFT),   GLYPH_BYTE(CP437_SINGLE_HORIZONTAL),
    GLYPH_BYTE(CP437_SINGLE_TOP_RIGHT),  GLYPH_BYTE(CP437_SINGLE_VERTICAL),
    GLYPH_BYTE(CP437_SINGLE_VERTICAL),   GLYPH_BYTE(CP437_SINGLE_BOTTOM_LEFT),
    GLYPH_BYTE(CP437_SINGLE_HORIZONTAL), GLYPH_BYTE(CP437_SINGLE_BOTTOM_RIGHT)};
const BoxLines DOUBLE_SIDED_BOX = {
    GLYPH_BYTE(CP437_DOUBLE_SIDED_TOP_LEFT),  GLYPH_BYTE(CP437_SINGLE_HORIZONTAL),
    GLYPH_BYTE(CP437_DOUBLE_SIDED_TOP_RIGHT), GLYPH_BYTE(CP437_DOUBLE_VERTICAL),
    GLYPH_BYTE(CP437_DOUBLE_VERTICAL),        GLYPH_BYTE(CP437_DOUBLE_SIDED_BOTTOM_LEFT),
    GLYPH_BYTE(CP437_SINGLE_HORIZONTAL),      GLYPH_BYTE(CP437_DOUBLE_SIDED_BOTTOM_RIGHT)};

static const uint8_t TITLE_SHADE = GLYPH_BYTE(CP437_DARK_SHADE);
static const uint8_t LIGHT_SHADOW = GLYPH_BYTE(CP437_LIGHT_SHADE);
static const uint8_t DARK_SHADOW = GLYPH_BYTE(CP437_DARK_SHADE);
static const uint8_t SEPARATOR_LINE = GLYPH_BYTE(CP437_DOUBLE_HORIZONTAL);

static const int BANNER_COLUMN = 13;
static const int BANNER_WIDTH = 58;
static const int BANNER_TOP_ROW = 9;
static const int BANNER_LINES = 7;

const char* const makers_notice[2] = {
    "WARDEN rebuild project",
    "Copyright (c) 2026 the WARDEN rebuild team",
};

// The logo and the caption under it, as they stand from column 13 of rows 9 to 15. In the logo
// '#' is a full block, '^' an upper half block and '_' a lower half block, so each letter is four
// half-block steps tall between the top and the bottom line.
static const char banner_lines[BANNER_LINES][BANNER_WIDTH + 1] = {
    "      _   _    ___   ____   ____   _____  _   _     TM    ",
    "      # _ #   _^^^_  #^^^_  #^^^_  #^^^^  #_  #           ",
    "      # # #   #___#  #___^  #   #  #___   #^_ #           ",
    "      ^_^_^   #^^^#  #^^#   #___^  ####_  # ^_#           ",
    "       ^ ^    ^   ^  ^  ^   ^^^^   ^^^^^  ^  ^^           ",
    "                                          Configuration   ",
    "                                                          ",
};

// With its outline the box covers columns 7 to 76 and rows 21 to 25. Its bottom line can stand on
// the last screen row without scrolling because it ends before column 80.
static const int DESCRIPTION_COLUMN = 7;
static const int DESCRIPTION_TOP_ROW = 21;
static const int DESCRIPTION_INSIDE_WIDTH = 68;
static const int DESCRIPTION_LINES = 3;

// Each tab takes 16 columns with its shadow, so a step of 19 leaves three free; the last one ends
// at column 77 (62 + 15).
static const int tab_columns[4] = {5, 24, 43, 62};
// A name starts at x + 2 and the tab's right side stands at x + 14, so more than 12 characters
// would overwrite that side, although the array has room for 16.
static const char tab_names[4][17] = {"Sensitivity", "Display     ", "Message", "Exceptions"};
static const int TAB_INSIDE_WIDTH = 13;

static const char* const tab_descriptions[4][3] = {
    {"", " Adjust WARDEN Sensor program sensitivity level.", ""},
    {" Configuring the WARDEN Sensor's two special display:",
     " WARDEN face mark and Sign On Screen.", ""},
    {" Enter a line of customized warning message.",
     " This message will be displayed when Sensor detects a virus.", ""},
    {" Enter the name of the file that is conflict with WARDEN.",
     " WARDEN will not monitor these files during execution.", ""},
};

const char* format_box_line(char* out, const BoxLines& lines, int inside_width, int rows, int line,
                            const BoxRow& inside) {
    int width = inside_width < BOX_LINE_SIZE - 3 ? inside_width : BOX_LINE_SIZE - 3;
    char* between = out + 1;
    if (line == 0 || line == rows + 1) {
        bool top = line == 0;
        out[0] = (char)(top ? lines.top_left : lines.bottom_left);
        memset(between, top ? lines.top : lines.bottom, (size_t)width);
        between[width] = (char)(top ? lines.top_right : lines.bottom_right);
    } else {
        out[0] = (char)lines.left;
        memset(between, inside.fill, (size_t)width);
        int room = width - inside.indent;
        int length = (int)strlen(inside.text);
        if (room > 0)
            memcpy(between + inside.indent, inside.text, (size_t)(length < room ? length : room));
        between[width] = (char)lines.right;
    }
    between[width + 1] = '\0';
    return out;
}

void draw_patterned_box(int column, int top, int inside_width, int rows, const BoxLines& lines,
                        const BoxRow* pattern, int pattern_rows) {
    char text[BOX_LINE_SIZE];
    for (int line = 0; line <= rows + 1; line++) {
        const BoxRow& inside = pattern[line > 0 ? (line - 1) % pattern_rows : 0];
        move_to(column, top + line);
        put_text("%s", format_box_line(text, lines, inside_width, rows, line, inside));
    }
}

void draw_box(int column, int top, int inside_width, int rows, const BoxLines& lines) {
    static const BoxRow blank_inside = {"", ' ', 0};
    draw_patterned_box(column, top, inside_width, rows, lines, &blank_inside, 1);
}

void draw_box_outline(int column, int top, int inside_width, int rows, const BoxLines& lines) {
    static const BoxRow no_inside = {"", 0, 0};
    char text[BOX_LINE_SIZE];
    move_to(column, top);
    put_text("%s", format_box_line(text, lines, inside_width, rows, 0, no_inside));
    for (int line = 1; line <= rows; line++) {
        move_to(column, top + line);
        put_text("%c", lines.left);
        move_to(column + inside_width + 1, top + line);
        put_text("%c", lines.right);
    }
    move_to(column, top + rows + 1);
    put_text("%s", format_box_line(text, lines, inside_width, rows, rows + 1, no_inside));
}

// Writes the same character count times, one character per call, so that the console's wrap
// carries a long run over several rows.
static void put_run(uint8_t character, int count) {
    for (int i = 0; i < count; i++)
        put_text("%c", character);
}

void draw_box_shadow(int column, int top, int inside_width, int rows, uint8_t shade) {
    int right = column + inside_width + 2;
    int below = top + rows + 2;
    for (int row = top + 1; row < below; row++) {
        move_to(right, row);
        put_text("%c", shade);
    }
    move_to(column + 1, below);
    put_run(shade, inside_width + 2);
}

static char banner_glyph(char drawn) {
    switch (drawn) {
    case '#':
        return CP437_FULL_BLOCK[0];
    case '^':
        return CP437_UPPER_HALF_BLOCK[0];
    case '_':
        return CP437_LOWER_HALF_BLOCK[0];
    default:
        return drawn;
    }
}

static void put_banner_line(int index) {
    char line[BANNER_WIDTH + 1];
    for (int i = 0; i < BANNER_WIDTH; i++)
        line[i] = banner_glyph(banner_lines[index][i]);
    line[BANNER_WIDTH] = '\0';
    move_to(BANNER_COLUMN, BANNER_TOP_ROW + index);
    put_text("%s", line);
}

// A line of the maker's notice, centred in the banner's width, on the banner's row below the
// caption.
static void put_notice_line(int index) {
    char line[BANNER_WIDTH + 1];
    int length = (int)strlen(makers_notice[index]);
    // A notice of 42 characters gets (58 - 42) / 2 = 8 blanks before it and so starts at column
    // 21. The copy below is not clipped, so a notice must fit in 58 characters.
    int left = (BANNER_WIDTH - length) / 2;
    memset(line, ' ', BANNER_WIDTH);
    memcpy(line + left, makers_notice[index], (size_t)length);
    line[BANNER_WIDTH] = '\0';
    move_to(BANNER_COLUMN, BANNER_TOP_ROW + BANNER_LINES + index);
    put_text("%s", line);
}

// Replaces the whole set in place, so pointers into colour_scheme, such as those a SwitchColumn
// holds, stay valid and see the new values.
void choose_colour_scheme() {
    int mode = video_mode();
    if (mode == VIDEO_MODE_TEXT_40_GREY || mode == VIDEO_MODE_TEXT_80_GREY ||
        mode == VIDEO_MODE_MONOCHROME)
        colour_scheme = mono_scheme;
}

// The band has to come before the tabs, because they are drawn over its rows 2 to 5.
void draw_main_screen() {
    move_to(1, 1);
    set_attribute(colour_scheme.title_band);
    // 5 * 80 = 400 characters from (1, 1) wrap at the right edge and fill rows 1 to 5.
    put_run(TITLE_SHADE, 5 * SCREEN_COLUMNS);
    draw_banner();
    for (int tab = 0; tab < 4; tab++)
        draw_tab(tab, TAB_NORMAL);
    set_attribute(colour_scheme.main_default);
}

void draw_banner() {
    move_to(1, 6);
    set_attribute(colour_scheme.separator);
    put_run(SEPARATOR_LINE, SCREEN_COLUMNS);

    set_attribute(colour_scheme.work_area);
    for (int i = 0; i < BANNER_LINES; i++)
        put_banner_line(i);
    for (int i = 0; i < 2; i++)
        put_notice_line(i);

    set_attribute(colour_scheme.description_frame);
    draw_box(DESCRIPTION_COLUMN, DESCRIPTION_TOP_ROW, DESCRIPTION_INSIDE_WIDTH, DESCRIPTION_LINES,
             SINGLE_LINE_BOX);

    set_attribute(colour_scheme.description_title);
    // The title starts on the box's own top-left corner and replaces columns 7 to 19 of the top
    // line, so it has to follow draw_box.
    move_to(DESCRIPTION_COLUMN, DESCRIPTION_TOP_ROW);
    put_text("%s", " Description ");
}

void draw_tab(int tab, TabState state) {
    int x = tab_columns[tab];
    uint8_t role = state == TAB_OPEN       ? colour_scheme.tab_open
                   : state == TAB_SELECTED ? colour_scheme.tab_selected
                                           : colour_scheme.tab_normal;
    set_attribute(role);
    draw_box(x, 2, TAB_INSIDE_WIDTH, 1, DOUBLE_SIDED_BOX);
    move_to(x + 2, 3);
    put_text("%s", tab_names[tab]);

    // The shadow always takes the normal look; only its shade tells an open tab.
    set_attribute(colour_scheme.tab_normal);
    draw_box_shadow(x, 2, TAB_INSIDE_WIDTH, 1, state == TAB_OPEN ? DARK_SHADOW : LIGHT_SHADOW);
}

void show_description(int tab) {
    set_attribute(colour_scheme.description_text);
    for (int k = 0; k < DESCRIPTION_LINES; k++) {
        move_to(9, DESCRIPTION_TOP_ROW + 1 + k);
        // Padding to 65 cells wipes a longer text of the tab shown before, and the cut keeps the
        // text in columns 9 to 73, clear of the box's right side at column 76.
        put_text("%-65.65s", tab_descriptions[tab][k]);
    }
}

// Row 6 belongs to the area, so the separator line goes too. The second set_window gives the whole
// screen back, so that later positions count from row 1 again.
void clear_work_area() {
    set_attribute(colour_scheme.work_area);
    set_window(1, 6, 80, 25);
    clear_window();
    set_window(1, 1, 80, 25);
}
