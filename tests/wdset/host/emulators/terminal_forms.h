// SPDX-License-Identifier: MIT
// What a terminal of a given type should show of the PC's screen, in a given locale, and what
// an emulator's screen shows of colours once read back.
//
// Colours: the attribute's own (foreground 0 to 15, background 0 to 7, blink) where the entry
// has colours, the monochrome rendition where it has none. What shows of them: an entry with 8
// colours shows a bright foreground as bold in the colour, so a bold cell of colour c counts as
// colour c + 8; a reversed cell shows its colours swapped; a blank shows its background only
// (and its underline).
//
// Glyphs: in a UTF-8 locale the character of code page 437 itself. In a locale that cannot show
// it, a line or shade shows as the line-drawing character of its shape (double lines as single
// ones, every shade as the one of the set) where the entry's acsc has that character under its
// own name (the one form that every emulator draws alike), else as its ASCII stand-in; a block
// always as its stand-in.
#pragma once

#include "shown_screen.h"
#include "text_screen.h"

#include <string>

struct TerminalEntry {
    std::string name;
    int colours;         // terminfo's colors, 0 for none
    std::string acs_map; // terminfo's acsc
    bool utf8;           // the locale is UTF-8
};

// The entry as terminfo describes it; throws when terminfo does not know the name.
TerminalEntry terminal_entry(const std::string& name, bool utf8);

ShownScreen intended_on(const TextScreen& screen, const TerminalEntry& entry);
// Only what shows of a screen on a terminal of the entry, so that two screens compare by it.
ShownScreen what_shows(ShownScreen screen, const TerminalEntry& entry);
const int BLANK_FOREGROUND = -2; // the foreground of a blank, which does not show

// The first cell of a tmux pane capture (capture-pane -e) that was drawn in the line-drawing set
// though the entry's acsc names no line glyph for its character (a blank, a letter, a digit):
// emulators draw such characters each their own way there. Empty when there is none.
std::string misuse_of_line_drawing(const std::string& capture, const TerminalEntry& entry);
