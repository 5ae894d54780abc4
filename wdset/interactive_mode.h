// SPDX-License-Identifier: MIT
// The full-screen interactive mode: start-up, tab loop, questions and end sequence.
#pragma once

void run_interactive(const char* program_path);
void open_page(int tab);
bool ask_yes_no(int box_column, int box_width, int text_column, const char* text);
void restore_screen();
