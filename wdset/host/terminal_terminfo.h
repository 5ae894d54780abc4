// What terminfo says about the terminal on standard output: the capabilities that the writer,
// the line mode and the restore use. Read once, without taking the screen; ncurses's terminfo
// library supplies them, and nothing of its screen update is used.
#pragma once

#include <string>

struct TerminalCapabilities {
    bool known = false;                  // terminfo has an entry for $TERM
    int colours = 0;                     // 0 when it has none
    bool back_colour_erase = false;      // bce: erasing fills with the current background
    bool auto_margins = false;           // am with xenl: printing the last column waits to wrap
    bool utf8_ignores_alternate = false; // U8: in UTF-8 the terminal draws no alternate set
    // Cursor moves. Parameterised strings are kept as terminfo gives them (see `parameterised`).
    std::string cursor_address, column_address, row_address; // cup, hpa, vpa
    std::string right, left, up, down;                       // cuf, cub, cuu, cud
    std::string right1, left1, up1, down1;                   // cuf1, cub1, cuu1, cud1
    std::string carriage_return, home;                       // cr, home
    // Writing and erasing: the repeat of the last character, erase-characters, erase to the end
    // of the line, and the clear of the whole screen.
    std::string repeat, erase_characters, clear_to_end_of_line, clear;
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
};

// Looked up once; later calls give the same facts.
const TerminalCapabilities& terminal_capabilities();

// A parameterised capability with its parameters filled in; empty when the capability is.
std::string parameterised(const std::string& capability, int first, int second = 0);
