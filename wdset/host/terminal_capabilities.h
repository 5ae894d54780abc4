// SPDX-License-Identifier: MIT
// The terminal capabilities that the writer, the line mode and the restore use, and the one table
// that names each: its key, its terminfo name, its kind and the field it fills. One loop reads an
// entry through the table, whether the entry is terminfo's (terminal_terminfo.h) or one made up
// for a test.
#pragma once

#include <span>
#include <string>

struct TerminalCapabilities {
    bool known = false;             // terminfo has an entry for $TERM
    int colours = 0;                // 0 when it has none
    bool auto_margins = false;      // am: printing past the last column goes on at the next row
    bool wrap_waits = false;        // xenl: ... but only when the next character comes
    int utf8_ignores_alternate = 0; // U8: not 0 where in UTF-8 the terminal draws no alternate set
    std::string meta_mode;          // smm: xterm's eight-bit Meta mode (ESC [ ? 1034 h)
    // Cursor moves. Parameterised strings are kept as terminfo gives them (see `parameterised`).
    std::string cursor_address, column_address, row_address; // cup, hpa, vpa
    std::string right, left, up, down;                       // cuf, cub, cuu, cud
    std::string right1, left1, up1, down1;                   // cuf1, cub1, cuu1, cud1
    std::string carriage_return, home;                       // cr, home
    // Erasing: erase-characters, erase to the end of the line, and the clear of the whole screen.
    std::string erase_characters, clear_to_end_of_line, clear;
    // Colours and attributes.
    std::string foreground, background, reset_attributes; // setaf, setab, sgr0
    std::string bold, blink, reverse, underline;
    // The alternate character set: its map (pairs of line-drawing name and character) and the
    // strings that enter and leave it.
    std::string acs_map, enter_acs, exit_acs, enable_acs; // acsc, smacs, rmacs, enacs
    // The screen: the full-screen mode's own screen, the cursor, the bell, and the keypad's
    // transmit mode (in which the terminal sends the keys that terminfo names).
    std::string enter_screen, exit_screen, hide_cursor, show_cursor, bell; // smcup ... bel
    std::string very_visible_cursor;                                       // cvvis
    std::string cursor_shape, reset_cursor_shape; // Ss and Se, extensions most terminals know
    std::string keypad_transmit, keypad_local;    // smkx, rmkx

    // Whether the terminal can show the full screen: it can place the cursor anywhere.
    bool can_address_cursor() const { return known && !cursor_address.empty(); }
    // Whether a character printed in the last column leaves the cursor waiting there to wrap
    // (am with xenl), so that the bottom-right cell can be written without a scroll.
    bool waits_to_wrap() const { return auto_margins && wrap_waits; }
};

// Every capability of TerminalCapabilities, in the order of the table.
enum class Capability {
    auto_margins,
    wrap_waits,
    colours,
    utf8_ignores_alternate,
    meta_mode,
    cursor_address,
    column_address,
    row_address,
    right,
    left,
    up,
    down,
    right1,
    left1,
    up1,
    down1,
    carriage_return,
    home,
    erase_characters,
    clear_to_end_of_line,
    clear,
    foreground,
    background,
    reset_attributes,
    bold,
    blink,
    reverse,
    underline,
    acs_map,
    enter_acs,
    exit_acs,
    enable_acs,
    enter_screen,
    exit_screen,
    hide_cursor,
    show_cursor,
    bell,
    very_visible_cursor,
    cursor_shape,
    reset_cursor_shape,
    keypad_transmit,
    keypad_local,
    count // the number of capabilities
};

// A flag is set or not, a number is 0 when the entry lacks it, a string empty.
enum class CapabilityKind { flag, number, string };

struct CapabilityField {
    Capability key;
    const char* name; // as terminfo names it
    CapabilityKind kind;
    // The field it fills: the one of its kind.
    bool TerminalCapabilities::*flag;
    int TerminalCapabilities::*number;
    std::string TerminalCapabilities::*string;
};

// The table, indexed by Capability.
std::span<const CapabilityField> capability_table();

// An entry that the table is read from, asked by terminfo name.
class CapabilitySource {
  public:
    virtual ~CapabilitySource() = default;
    virtual bool flag(const char* name) const = 0;
    virtual int number(const char* name) const = 0;         // negative when the entry lacks it
    virtual std::string string(const char* name) const = 0; // empty when the entry lacks it
};

// Every capability of the table from `entry`, which is known.
TerminalCapabilities read_capabilities(const CapabilitySource& entry);
