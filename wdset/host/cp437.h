// SPDX-License-Identifier: MIT
// Code page 437, the PC's character set, as Unicode and back.
#pragma once

#include <cstdint>

// The glyph that the PC shows for the byte; 0 shows as a blank.
char32_t cp437_to_unicode(uint8_t byte);
// The byte whose glyph is the character, or -1 when code page 437 has none.
int unicode_to_cp437(char32_t character);
