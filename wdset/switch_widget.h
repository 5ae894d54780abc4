// The on/off switch widget and the mark of the current switch, shared by three pages.
#pragma once

#include <stdint.h>

// column and row are the widget's box column and top row; the roles are attribute bytes taken
// from colour_scheme.
void draw_switch(bool on, int column, int row, uint8_t frame_role, uint8_t lit_label_role);
void mark_switch(int column, int row, uint8_t role);
