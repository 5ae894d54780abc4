// SPDX-License-Identifier: MIT
// The page of the Sensitivity tab: the seven protection switches of the sensor.
#include "config_record.h"
#include "console.h"
#include "pages.h"
#include "screen_frame.h"
#include "switch_widget.h"

static const int PROTECTION_SWITCHES = 7;
static const int FRAME_COLUMN = 19;
static const int FRAME_TOP = 3;
static const int FRAME_INSIDE_WIDTH = 52;
static const int BOX_COLUMN = 63;
static const int LABEL_COLUMN = 23;

static const uint16_t protection_base_rows[PROTECTION_SWITCHES] = {3, 6, 9, 12, 15, 18, 21};

static const ConfigFlags protection_bits[PROTECTION_SWITCHES] = {
    FLAG_LOW_LEVEL_DISK_IO,  FLAG_BOOT_SECURITY,           FLAG_ABNORMAL_MEMORY_RESIDENT,
    FLAG_ABNORMAL_FILE_OPEN, FLAG_PARTITION_WRITE_PROTECT, FLAG_FLOPPY_BOOT_CHECK,
    FLAG_CONTINUE_OPERATION,
};

static const char* const protection_labels[PROTECTION_SWITCHES] = {
    "Low Level Disk I/O Control",
    "Boot Security",
    "Abnormal Memory Resident",
    "Abnormal File Open/Creation",
    "Partition/Boot Sector Write Protect",
    "Floppy Disk Boot Virus Check",
    "Continue Operation Option",
};

// The three rows of one switch inside the frame, the dotted leader on the middle one; the
// widget stands at their right end.
static const BoxRow switch_rows[3] = {
    {"", ' ', 0},
    {"   . . . . . . . . . . . . . . . . . ..", ' ', 0},
    {"", ' ', 0},
};

static const SwitchColumn protection_switches = {
    PROTECTION_SWITCHES,
    protection_base_rows,
    protection_bits,
    BOX_COLUMN,
    &colour_scheme.protect_frame,
    &colour_scheme.protect_knob,
    &colour_scheme.protect_cursor,
};

static void draw_protection_frame() {
    set_attribute(colour_scheme.protect_frame);
    draw_patterned_box(FRAME_COLUMN, FRAME_TOP, FRAME_INSIDE_WIDTH, 3 * PROTECTION_SWITCHES,
                       DOUBLE_SIDED_BOX, switch_rows, 3);
}

static void draw_protection_texts() {
    set_attribute(colour_scheme.protect_text);
    move_to(23, 25);
    put_text("%s", " [ <- ] Turn on ");
    move_to(41, 25);
    put_text("%s", " [ -> ] Turn off ");
    for (int i = 0; i < PROTECTION_SWITCHES; i++) {
        move_to(LABEL_COLUMN, protection_base_rows[i] + 2);
        put_text("%s", protection_labels[i]);
    }
}

void protection_page() {
    draw_protection_frame();
    draw_switch_column(protection_switches);
    draw_protection_texts();
    run_switch_column(protection_switches);
}
