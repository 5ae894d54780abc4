// SPDX-License-Identifier: MIT
// The terminal backend's own entry: what the program asks before anything else happens.
#pragma once

// Ends the program with a message on standard error and status 1 unless the terminal on standard
// output can show the full screen (terminfo can place the cursor on it). The interactive mode
// asks this before it touches a file.
void require_full_screen_terminal();
