// The main screen of the interactive mode: title band with the four tabs, the banner with the
// logo, the description box, and the attribute of every kind of screen element.
#include "screen_frame.h"

#include "console.h"
#include "text_screen.h"

#include <stddef.h>
#include <string.h>

ColourScheme colour_scheme = {
    0x0F, 0x70, 0x09, 0x13, 0x0E, 0x02, 0x03, 0x0E, 0x3E, // frame and tabs
    0x30, 0x3F, 0x3C, 0x3E,                               // protection page
    0x30, 0x3F, 0x3F, 0x3E, 0x3E,                         // exception page
    0x1B, 0x1F,                                           // warning message page
    0x30, 0x3F, 0x3C, 0x3E,                               // display page
    0x0A, 0x4F,                                           // description lines, questions
};

// The monochrome adapter's attributes; question keeps its white on red in both variants.
static const ColourScheme mono_scheme = {
    0x0F, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x0F, 0x70, //
    0x07, 0x0F, 0x0F, 0x0F,                               //
    0x07, 0x07, 0x0F, 0x0F, 0x87,                         //
    0x07, 0x0F,                                           //
    0x07, 0x0F, 0x0F, 0x0F,                               //
    0x07, 0x4F,                                           //
};

static const uint8_t TITLE_SHADE = 0xB2;
static const uint8_t LIGHT_SHADE = 0xB0;
static const uint8_t DARK_SHADE = 0xB2;
static const uint8_t DOUBLE_LINE = 0xCD;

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

static const int DESCRIPTION_COLUMN = 7;
static const int DESCRIPTION_TOP_ROW = 21;
static const int DESCRIPTION_INSIDE_WIDTH = 68;

static const int tab_columns[4] = {5, 24, 43, 62};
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

void put_box_line(int column, int row, uint8_t left, uint8_t fill, int fill_count, uint8_t right) {
    char line[SCREEN_COLUMNS + 1];
    if (fill_count > SCREEN_COLUMNS - 2)
        fill_count = SCREEN_COLUMNS - 2;
    line[0] = (char)left;
    memset(line + 1, fill, fill_count);
    line[fill_count + 1] = (char)right;
    line[fill_count + 2] = '\0';
    move_to(column, row);
    put_text("%s", line);
}

void draw_frame_rows(const FrameRow* rows, int count, int column, int top) {
    char run[SCREEN_COLUMNS + 1];
    for (int i = 0; i < count; i++) {
        int length = rows[i].count < SCREEN_COLUMNS ? rows[i].count : SCREEN_COLUMNS;
        memset(run, rows[i].fill, length);
        run[length] = 0;
        move_to(column, top + i);
        put_text("%s%s%s", rows[i].left, run, rows[i].right);
    }
}

// Writes the same character count times, one character per call, so that the console's wrap
// carries a long run over several rows.
static void put_run(uint8_t character, int count) {
    for (int i = 0; i < count; i++)
        put_text("%c", character);
}

static char banner_glyph(char drawn) {
    switch (drawn) {
    case '#':
        return (char)0xDB;
    case '^':
        return (char)0xDF;
    case '_':
        return (char)0xDC;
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
    int left = (BANNER_WIDTH - length) / 2;
    memset(line, ' ', BANNER_WIDTH);
    memcpy(line + left, makers_notice[index], (size_t)length);
    line[BANNER_WIDTH] = '\0';
    move_to(BANNER_COLUMN, BANNER_TOP_ROW + BANNER_LINES + index);
    put_text("%s", line);
}

void choose_colour_scheme() {
    int mode = video_mode();
    if (mode == 0 || mode == 2 || mode == 7)
        memcpy(&colour_scheme, &mono_scheme, offsetof(ColourScheme, question));
}

void draw_main_screen() {
    move_to(1, 1);
    set_attribute(colour_scheme.title_band);
    put_run(TITLE_SHADE, 5 * SCREEN_COLUMNS);
    draw_banner();
    for (int tab = 0; tab < 4; tab++)
        draw_tab(tab, TAB_NORMAL);
    set_attribute(colour_scheme.main_default);
}

void draw_banner() {
    move_to(1, 6);
    set_attribute(colour_scheme.separator);
    put_run(DOUBLE_LINE, SCREEN_COLUMNS);

    set_attribute(colour_scheme.work_area);
    for (int i = 0; i < BANNER_LINES; i++)
        put_banner_line(i);
    for (int i = 0; i < 2; i++)
        put_notice_line(i);

    set_attribute(colour_scheme.description_frame);
    int row = DESCRIPTION_TOP_ROW;
    put_box_line(DESCRIPTION_COLUMN, row++, 0xDA, 0xC4, DESCRIPTION_INSIDE_WIDTH, 0xBF);
    for (int i = 0; i < 3; i++)
        put_box_line(DESCRIPTION_COLUMN, row++, 0xB3, ' ', DESCRIPTION_INSIDE_WIDTH, 0xB3);
    put_box_line(DESCRIPTION_COLUMN, row, 0xC0, 0xC4, DESCRIPTION_INSIDE_WIDTH, 0xD9);

    set_attribute(colour_scheme.description_title);
    move_to(DESCRIPTION_COLUMN, DESCRIPTION_TOP_ROW);
    put_text("%s", " Description ");
}

void draw_tab(int tab, TabState state) {
    int x = tab_columns[tab];
    uint8_t role = state == TAB_OPEN       ? colour_scheme.tab_open
                   : state == TAB_SELECTED ? colour_scheme.tab_selected
                                           : colour_scheme.tab_normal;
    set_attribute(role);
    put_box_line(x, 2, 0xD6, 0xC4, TAB_INSIDE_WIDTH, 0xB7);
    put_box_line(x, 3, 0xBA, ' ', TAB_INSIDE_WIDTH, 0xBA);
    put_box_line(x, 4, 0xD3, 0xC4, TAB_INSIDE_WIDTH, 0xBD);
    move_to(x + 2, 3);
    put_text("%s", tab_names[tab]);

    // The shadow always takes the normal look; only its shade tells an open tab.
    uint8_t shade = state == TAB_OPEN ? DARK_SHADE : LIGHT_SHADE;
    set_attribute(colour_scheme.tab_normal);
    move_to(x + 15, 3);
    put_text("%c", shade);
    move_to(x + 15, 4);
    put_text("%c", shade);
    move_to(x + 1, 5);
    put_run(shade, 15);
}

void show_description(int tab) {
    set_attribute(colour_scheme.description_text);
    for (int k = 0; k < 3; k++) {
        move_to(9, DESCRIPTION_TOP_ROW + 1 + k);
        put_text("%-65.65s", tab_descriptions[tab][k]);
    }
}

void clear_work_area() {
    set_attribute(colour_scheme.work_area);
    set_window(1, 6, 80, 25);
    clear_window();
    set_window(1, 1, 80, 25);
}
