// SPDX-License-Identifier: MIT
// The page of the Display tab: the sensor's face mark and its sign-on screen.
#include "config_record.h"
#include "console.h"
#include "pages.h"
#include "screen_frame.h"
#include "switch_widget.h"

static const int DISPLAY_SWITCHES = 2;
static const int FRAME_COLUMN = 20;
static const int FRAME_TOP = 7;
static const int FRAME_INSIDE_WIDTH = 37;
static const int BOX_COLUMN = 51;
static const int LABEL_COLUMN = 22;

static const uint16_t display_base_rows[DISPLAY_SWITCHES] = {7, 11};
static const ConfigFlags display_bits[DISPLAY_SWITCHES] = {FLAG_FACE, FLAG_SIGN_ON_SCREEN};
static const char* const display_labels[DISPLAY_SWITCHES] = {"WARDEN Face ", "Sign On Screen "};

// The rows inside the frame: the three of the first switch, a blank one, the three of the
// second; as on the protection page but narrower.
static const BoxRow frame_rows[4] = {
    {"", ' ', 0},
    {" . . . . . . . . . . . .", ' ', 0},
    {"", ' ', 0},
    {"", ' ', 0},
};

static const SwitchColumn display_switches = {
    DISPLAY_SWITCHES,
    display_base_rows,
    display_bits,
    BOX_COLUMN,
    &colour_scheme.display_frame,
    &colour_scheme.display_knob,
    &colour_scheme.display_cursor,
};

static void draw_display_frame() {
    set_attribute(colour_scheme.display_frame);
    draw_patterned_box(FRAME_COLUMN, FRAME_TOP, FRAME_INSIDE_WIDTH, 7, DOUBLE_SIDED_BOX, frame_rows,
                       4);
}

static void draw_display_labels() {
    set_attribute(colour_scheme.display_text);
    for (int i = 0; i < DISPLAY_SWITCHES; i++) {
        move_to(LABEL_COLUMN, display_base_rows[i] + 2);
        put_text("%s", display_labels[i]);
    }
}

void display_page() {
    draw_display_frame();
    draw_display_labels();
    draw_switch_column(display_switches);
    run_switch_column(display_switches);
}
