// SPDX-License-Identifier: MIT
// How each code page 437 character shows on this terminal: in the locale's encoding where it has
// the character, else as a line-drawing character of the terminal's alternate character set, else
// as a plain ASCII stand-in. Letters, digits and punctuation always show as themselves.
#pragma once

#include <cstdint>
#include <string>

struct TerminalGlyph {
    char bytes[4]; // the locale's form, or the ASCII stand-in when the locale has none
    uint8_t length;
    bool in_locale; // the locale shows the character itself
    char alternate; // its character in the alternate set (between smacs and rmacs), or 0
};

// The glyph of every code page 437 byte, indexed by the byte.
struct TerminalGlyphs {
    TerminalGlyph of[256];
};

// The table for the current locale (setlocale must have run) and a terminal's acsc, whose
// characters alone are printed in the alternate set. `alternate_with_locale`: the alternate set
// may also stand for characters the locale has (in one byte instead of a UTF-8 sequence); false
// where the terminal ignores it in UTF-8.
TerminalGlyphs make_terminal_glyphs(const std::string& acs_map, bool alternate_with_locale);
// The table of this terminal, made once by choose_terminal_glyphs.
void choose_terminal_glyphs(const std::string& acs_map, bool alternate_with_locale);
const TerminalGlyphs& terminal_glyphs();
const TerminalGlyph& terminal_glyph(uint8_t cp437_byte);
