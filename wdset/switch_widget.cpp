// SPDX-License-Identifier: MIT
// The on/off switch widget, the mark of the current switch, and the column of switches that the
// protection and display pages are made of.
#include "switch_widget.h"

#include "config_record.h"
#include "console.h"
#include "cp437_glyphs.h"
#include "screen_frame.h"

// The knob fills the box's two inside cells.
static const int KNOB_WIDTH = 2;
static const char KNOB_ON[] = CP437_FULL_BLOCK CP437_LIGHT_SHADE;
static const char KNOB_OFF[] = CP437_LIGHT_SHADE CP437_FULL_BLOCK;

// Draws on/off switches and runs the keys of a page's column of them, with the flags of
// working_record as the state behind the picture. A key changes a flag there first, and
// draw_switch_column then repaints the whole column from it, so the changes stay after Esc.
static void put_at(int column, int row, const char* text) {
    move_to(column, row);
    put_text("%s", text);
}

void draw_switch(bool on, int column, int row, uint8_t frame_role, uint8_t lit_label_role) {
    mark_switch(column, row, frame_role);
    put_at(column + 1, row + 1, on ? KNOB_ON : KNOB_OFF);
    if (on)
        set_attribute(lit_label_role);
    put_at(column - 1, row, "o");
    put_at(column - 1, row + 1, "n");
    set_attribute(on ? frame_role : lit_label_role);
    put_at(column + 4, row, "o");
    put_at(column + 4, row + 1, "f");
    put_at(column + 4, row + 2, "f");
}

void mark_switch(int column, int row, uint8_t role) {
    set_attribute(role);
    draw_box_outline(column, row, KNOB_WIDTH, 1, SINGLE_LINE_BOX);
}

static int switch_top_row(const SwitchColumn& switches, int index) {
    return switches.base_rows[index] + 1;
}

void draw_switch_column(const SwitchColumn& switches) {
    for (int i = 0; i < switches.count; i++) {
        bool on = (working_record.flags & switches.bits[i]) != 0;
        draw_switch(on, switches.box_column, switch_top_row(switches, i), *switches.frame_role,
                    *switches.lit_label_role);
    }
}

void run_switch_column(const SwitchColumn& switches) {
    int current = 0;
    for (;;) {
        int top = switch_top_row(switches, current);
        mark_switch(switches.box_column, top, *switches.mark_role);
        KeyCode key = read_key();
        if (key == KEY_ESC)
            return;
        // top still belongs to the old switch here, so its mark goes before current changes.
        mark_switch(switches.box_column, top, *switches.frame_role);
        if (key == KEY_UP) {
            // Adding count before the remainder keeps it from going negative: with 4 switches, 0
            // goes to 3. count must not be 0.
            current = (current + switches.count - 1) % switches.count;
        } else if (key == KEY_DOWN) {
            current = (current + 1) % switches.count;
        } else if (key == KEY_LEFT) {
            working_record.flags |= switches.bits[current];
            draw_switch_column(switches);
        } else if (key == KEY_RIGHT) {
            working_record.flags &= (ConfigFlags)~switches.bits[current];
            draw_switch_column(switches);
        }
    }
}
