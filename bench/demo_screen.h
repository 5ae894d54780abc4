// SPDX-License-Identifier: MIT
// A screen that exercises the whole console: every glyph but the four control bytes, every
// attribute, box drawing, a window that wraps and scrolls, the bell and a cursor shape. Drawn
// both by the demo program in a real terminal and over the scripted console, so that the two
// can be compared cell by cell.
#pragma once

#include "console.h"

void draw_demo_screen();
// Shows the key's code on row 24 ("key 4800") and puts the cursor back where it was.
void show_key(KeyCode key);
// What the demo does with a key: q clears the screen and ends it (false), n and h give the normal
// and the hidden cursor, r draws the glyph rows again in the next attributes, any other key is
// shown.
bool demo_key(KeyCode key);
