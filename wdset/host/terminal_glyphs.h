// How each code page 437 character shows on this terminal: in the locale's encoding where it has
// the character, else as a line-drawing character of the terminal's alternate character set, else
// as a plain ASCII stand-in. Letters, digits and punctuation always show as themselves.
#pragma once

#include <cstdint>
#include <string>

struct TerminalGlyph {
    char bytes[4];
    uint8_t length;
    bool alternate; // drawn in the alternate character set (between smacs and rmacs)
    char stand_in;  // the ASCII form, for output that has no alternate character set
};

// Builds the table for the current locale (setlocale must have run) and the terminal's acsc.
void choose_terminal_glyphs(const std::string& acs_map);
const TerminalGlyph& terminal_glyph(uint8_t cp437_byte);
