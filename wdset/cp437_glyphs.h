// SPDX-License-Identifier: MIT
// The code page 437 glyphs that WDSET's screens are drawn with, by name. Each is a string of the
// one byte, so that a row of a picture reads as its parts ("o" CP437_SINGLE_TOP_LEFT ...);
// GLYPH_BYTE gives the byte itself where one character is drawn or repeated.
#pragma once

#include <stdint.h>

#define GLYPH_BYTE(glyph) ((uint8_t)(glyph)[0])

// Shades and blocks.
#define CP437_LIGHT_SHADE "\xB0"
#define CP437_MEDIUM_SHADE "\xB1"
#define CP437_DARK_SHADE "\xB2"
#define CP437_FULL_BLOCK "\xDB"
#define CP437_LOWER_HALF_BLOCK "\xDC"
#define CP437_UPPER_HALF_BLOCK "\xDF"

// Single lines.
#define CP437_SINGLE_HORIZONTAL "\xC4"
#define CP437_SINGLE_VERTICAL "\xB3"
#define CP437_SINGLE_TOP_LEFT "\xDA"
#define CP437_SINGLE_TOP_RIGHT "\xBF"
#define CP437_SINGLE_BOTTOM_LEFT "\xC0"
#define CP437_SINGLE_BOTTOM_RIGHT "\xD9"
#define CP437_SINGLE_LEFT_TEE "\xC3"
#define CP437_SINGLE_RIGHT_TEE "\xB4"

// Double lines, and the corners of boxes with double sides and single top and bottom lines
// (╓ ╖ ╙ ╜), with double top and bottom lines and single sides (╒ ╕ ╘ ╛), or all double (╝).
#define CP437_DOUBLE_HORIZONTAL "\xCD"
#define CP437_DOUBLE_VERTICAL "\xBA"
#define CP437_DOUBLE_SIDED_TOP_LEFT "\xD6"
#define CP437_DOUBLE_SIDED_TOP_RIGHT "\xB7"
#define CP437_DOUBLE_SIDED_BOTTOM_LEFT "\xD3"
#define CP437_DOUBLE_SIDED_BOTTOM_RIGHT "\xBD"
#define CP437_DOUBLE_TOPPED_TOP_LEFT "\xD5"
#define CP437_DOUBLE_TOPPED_TOP_RIGHT "\xB8"
#define CP437_DOUBLE_TOPPED_BOTTOM_LEFT "\xD4"
#define CP437_DOUBLE_TOPPED_BOTTOM_RIGHT "\xBE"
#define CP437_DOUBLE_BOTTOM_RIGHT "\xBC"
