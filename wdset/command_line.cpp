// SPDX-License-Identifier: MIT
// Program entry and the command-line mode, which switches single protections of the running
// sensor on or off and never touches WARDEN.CFG.
#include "command_line.h"

#include "config_record.h"
#include "console.h"
#include "cp437_glyphs.h"
#include "interactive_mode.h"
#include "screen_frame.h"
#include "sensor_link.h"

#include <stdlib.h>
#include <string.h>

// One option name per switch bit, in bit order; a bit without an option holds a single blank.
static const char* const option_table[16] = {
    " ", "/PC", "/ACT", " ", " ", " ", "/6", "/EL", "/4", "/5", " ", " ", "/3", " ", "/2", "/1",
};

const int BOX_MARGIN = 6;
const int BOX_INSIDE_WIDTH = 63;
const int BOX_TEXT_ROWS = 5;

// The usage box: single lines on the top and the left, double ones on the right and the bottom.
static const BoxLines usage_box_lines = {
    GLYPH_BYTE(CP437_SINGLE_TOP_LEFT),        GLYPH_BYTE(CP437_SINGLE_HORIZONTAL),
    GLYPH_BYTE(CP437_DOUBLE_SIDED_TOP_RIGHT), GLYPH_BYTE(CP437_SINGLE_VERTICAL),
    GLYPH_BYTE(CP437_DOUBLE_VERTICAL),        GLYPH_BYTE(CP437_DOUBLE_TOPPED_BOTTOM_LEFT),
    GLYPH_BYTE(CP437_DOUBLE_HORIZONTAL),      GLYPH_BYTE(CP437_DOUBLE_BOTTOM_RIGHT)};

static const char NOT_ACTIVATED_MESSAGE[] = "\nERROR : WARDEN Sensor not activated!\a\n";
static const char SUCCESS_MESSAGE[] = "\nWARDEN Sensor program reconfigure successful !\n";

// Line `line` of the usage box, BOX_MARGIN blanks in, showing text placed text_column blanks in
// when it is an inside row.
static void put_usage_box_line(int line, int text_column, const char* text) {
    char row[BOX_LINE_SIZE];
    BoxRow inside = {text, ' ', (uint8_t)text_column};
    put_text("%*s%s\n", BOX_MARGIN, "",
             format_box_line(row, usage_box_lines, BOX_INSIDE_WIDTH, BOX_TEXT_ROWS, line, inside));
}

static void put_usage_box_centred(int line, const char* text) {
    put_usage_box_line(line, (BOX_INSIDE_WIDTH - (int)strlen(text)) / 2, text);
}

// The usage lines below the box; the empty string is the empty line after " option are :".
static const char* const usage_text[] = {
    " Usage : WDSET [/option + or -] + for ON, - for OFF",
    " option are :",
    "",
    " /H or /? : help",
    " /1  : Boot security.",
    " /3  : Abnormal file open/creation detected.",
    " /4  : Partition / boot sector write protect.",
    " /5  : Floppy diskette boot virus check.",
    " /6  : Continue operation option.",
    " /EL : Exception file check.",
    " /PC : WARDEN face.",
    " /ACT: Turn WARDEN ON/OFF.",
};

// The box (its last line followed by an empty line), then the usage text.
static void put_usage_lines() {
    put_usage_box_line(0, 0, "");
    put_usage_box_line(1, 29, "WDSET");
    put_usage_box_line(2, 14, "WARDEN Sensor Program Configuration");
    put_usage_box_line(3, 25, "Version 1.2");
    put_usage_box_centred(4, makers_notice[0]);
    put_usage_box_centred(5, makers_notice[1]);
    put_usage_box_line(BOX_TEXT_ROWS + 1, 0, "");
    put_text("\n");
    for (size_t i = 0; i < sizeof usage_text / sizeof usage_text[0]; ++i) {
        put_text("%s\n", usage_text[i]);
    }
}

static char fold_case(char c) {
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

static bool begins_with_option(const char* argument, const char* name) {
    for (; *name != '\0'; ++name, ++argument) {
        if (*argument == '\0' || fold_case(*argument) != fold_case(*name)) {
            return false;
        }
    }
    return true;
}

// Sets or clears the bit of the first row that takes the argument; false when none does.
static bool apply_argument(const char* argument, ConfigFlags* flags) {
    char last = argument[0] != '\0' ? argument[strlen(argument) - 1] : '\0';
    for (int bit = 0; bit < 16; ++bit) {
        if (!begins_with_option(argument, option_table[bit])) {
            continue;
        }
        if (last == '+') {
            *flags = (ConfigFlags)(*flags | (1u << bit));
            return true;
        }
        if (last == '-') {
            *flags = (ConfigFlags)(*flags & ~(1u << bit));
            return true;
        }
    }
    return false;
}

void run_command_line(int argc, char** argv) {
    bool answered = query_sensor(&working_record.flags) == 0;
    for (int i = 1; i < argc; ++i) {
        if (!apply_argument(argv[i], &working_record.flags)) {
            clear_window();
            put_usage_lines();
            if (!answered) {
                put_text("%s", NOT_ACTIVATED_MESSAGE);
            }
            exit(0);
        }
    }
    if (!answered) {
        put_text("%s", NOT_ACTIVATED_MESSAGE);
        exit(0);
    }
    apply_to_sensor(working_record.flags);
    put_text("%s", SUCCESS_MESSAGE);
}

int wdset_main(int argc, char** argv) {
    if (argc < 2) {
        run_interactive(argv[0]);
    } else {
        run_command_line(argc, argv);
    }
    exit(0);
}
