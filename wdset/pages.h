// The four pages of the interactive mode; each edits working_record in place and returns on its
// leave key with the cursor hidden.
#pragma once

#include <stdint.h>

void protection_page();
void display_page();
void message_page();
void exception_page();

// The exception check switch in its current state.
void draw_exception_switch();

// One row of a page frame: left, then fill repeated count times, then right.
struct FrameRow {
    const char* left;
    uint8_t fill;
    uint8_t count;
    const char* right;
};

// Draws count frame rows from (column, top) downwards, in the current attribute.
void draw_frame_rows(const FrameRow* rows, int count, int column, int top);
