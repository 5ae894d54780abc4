// The on/off switch widget and the mark of the current switch, shared by three pages.
#pragma once

#include "config_record.h"
#include "cp437_glyphs.h"

#include <stdint.h>

// The widget's parts: the box outline (the mark redraws it) and the knob, solid on the side of
// the switch's state.
#define SWITCH_BOX_TOP                                                                             \
    CP437_SINGLE_TOP_LEFT CP437_SINGLE_HORIZONTAL CP437_SINGLE_HORIZONTAL CP437_SINGLE_TOP_RIGHT
#define SWITCH_BOX_BOTTOM                                                                          \
    CP437_SINGLE_BOTTOM_LEFT CP437_SINGLE_HORIZONTAL CP437_SINGLE_HORIZONTAL                       \
        CP437_SINGLE_BOTTOM_RIGHT
#define SWITCH_KNOB_ON CP437_FULL_BLOCK CP437_LIGHT_SHADE
#define SWITCH_KNOB_OFF CP437_LIGHT_SHADE CP437_FULL_BLOCK

// The widget as a page's frame shows it before draw_switch puts the state over it: on, neither
// label lit; columns B-1 to B+4 of rows T to T+2 ("o" above "n" left of the box, "off" right).
#define SWITCH_PICTURE_TOP "o" SWITCH_BOX_TOP "o"
#define SWITCH_PICTURE_MIDDLE "n" CP437_SINGLE_VERTICAL SWITCH_KNOB_ON CP437_SINGLE_VERTICAL "f"
#define SWITCH_PICTURE_BOTTOM " " SWITCH_BOX_BOTTOM "f"

// column and row are the widget's box column and top row; the roles are attribute bytes taken
// from colour_scheme.
void draw_switch(bool on, int column, int row, uint8_t frame_role, uint8_t lit_label_role);
void mark_switch(int column, int row, uint8_t role);

// A page's switches stacked in one column, each one bit of the switch word of working_record.
// The roles point into colour_scheme, so that they are read after the scheme was chosen.
struct SwitchColumn {
    int count;
    const uint16_t* base_rows; // the frame row just above each switch's widget
    const ConfigFlags* bits;
    int box_column;
    const uint8_t* frame_role;
    const uint8_t* lit_label_role;
    const uint8_t* mark_role;
};

// Every switch with its state from the switch word, in index order.
void draw_switch_column(const SwitchColumn& switches);
// The key loop of a switch page: Up and Down move the mark with wrap-around, Left turns the
// current switch on and Right turns it off (and redraws the column), Esc returns with the mark
// still drawn.
void run_switch_column(const SwitchColumn& switches);
