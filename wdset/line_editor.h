// SPDX-License-Identifier: MIT
// The single-line field editor.
#pragma once

#include "console.h"

// Edits the first width bytes of buffer in place at the cursor; returns KEY_ENTER, KEY_ESC,
// KEY_UP or KEY_DOWN.
KeyCode edit_field(char* buffer, uint16_t width, bool uppercase);
