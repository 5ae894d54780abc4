// The page of the Display tab: the sensor's face mark and its sign-on screen.
#include "config_record.h"
#include "console.h"
#include "pages.h"
#include "screen_frame.h"
#include "switch_widget.h"

static const int DISPLAY_SWITCHES = 2;
static const int FRAME_COLUMN = 20;
static const int BOX_COLUMN = 51;
static const int LABEL_COLUMN = 22;

static const uint16_t display_base_rows[DISPLAY_SWITCHES] = {7, 11};
static const ConfigFlags display_bits[DISPLAY_SWITCHES] = {FLAG_FACE, FLAG_SIGN_ON_SCREEN};
static const char* const display_labels[DISPLAY_SWITCHES] = {"WARDEN Face ", "Sign On Screen "};

// The three frame rows of one switch, as on the protection page but narrower.
static const char switch_rows[3][40] = {
    "\xBA                             o\xDA\xC4\xC4\xBFo  \xBA",
    "\xBA . . . . . . . . . . . .     n\xB3\xDB\xB0\xB3"
    "f  \xBA",
    "\xBA                              \xC0\xC4\xC4\xD9"
    "f  \xBA",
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

static void draw_switch_rows(int index) {
    for (int k = 0; k < 3; k++) {
        move_to(FRAME_COLUMN, display_base_rows[index] + 1 + k);
        put_text("%s", switch_rows[k]);
    }
}

static void draw_display_frame() {
    set_attribute(colour_scheme.display_frame);
    put_box_line(FRAME_COLUMN, 7, 0xD6, 0xC4, 37, 0xB7);
    draw_switch_rows(0);
    put_box_line(FRAME_COLUMN, 11, 0xBA, ' ', 37, 0xBA);
    draw_switch_rows(1);
    put_box_line(FRAME_COLUMN, 15, 0xD3, 0xC4, 37, 0xBD);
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
