// SPDX-License-Identifier: MIT
// The on/off switch widget and the mark of the current switch, shared by three pages.
#pragma once

#include "config_record.h"

#include <stdint.h>

// The widget: a box two cells wide around the knob, solid on the side of the switch's state,
// with "o" above "n" left of the box and "off" down its right. draw_switch draws all of it
// over the blank inside of a page's frame; column and row are the box's column and top row.
// The roles are attribute bytes taken from colour_scheme.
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
