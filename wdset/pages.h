// SPDX-License-Identifier: MIT
// The four pages of the interactive mode; each edits working_record in place and returns on its
// leave key with the cursor hidden.
#pragma once

void protection_page();
void display_page();
void message_page();
void exception_page();

// The exception check switch in its current state.
void draw_exception_switch();
