// Reads the terminal's capabilities from terminfo. Kept apart from the rest of the backend because
// <term.h> defines a macro for every capability name.
#include "terminal_terminfo.h"

#include <cstring>
#include <curses.h>
#include <term.h>
#include <unistd.h>

// The capability names that <term.h> makes macros of and TerminalCapabilities uses as fields.
#undef bell
#undef carriage_return
#undef column_address
#undef cursor_address
#undef keypad_local
#undef row_address

namespace {

// A capability without its padding ($<5> and the like): delays for terminals of the past that
// a terminal emulator does not need, and that would otherwise reach the screen as text.
std::string without_padding(const char* value) {
    std::string bytes;
    for (const char* p = value; *p != '\0'; p++) {
        const char* end = p[0] == '$' && p[1] == '<' ? strchr(p, '>') : nullptr;
        if (end != nullptr)
            p = end;
        else
            bytes += *p;
    }
    return bytes;
}

std::string string_capability(const char* name) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1))
        return "";
    return without_padding(value);
}

bool flag_capability(const char* name) {
    return tigetflag(name) > 0;
}

TerminalCapabilities look_up() {
    TerminalCapabilities caps;
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK)
        return caps;
    caps.known = true;
    int colours = tigetnum("colors");
    caps.colours = colours > 0 ? colours : 0;
    caps.back_colour_erase = flag_capability("bce");
    caps.auto_margins = flag_capability("am") && flag_capability("xenl");
    caps.utf8_ignores_alternate = tigetnum("U8") > 0;
    caps.cursor_address = string_capability("cup");
    caps.column_address = string_capability("hpa");
    caps.row_address = string_capability("vpa");
    caps.right = string_capability("cuf");
    caps.left = string_capability("cub");
    caps.up = string_capability("cuu");
    caps.down = string_capability("cud");
    caps.right1 = string_capability("cuf1");
    caps.left1 = string_capability("cub1");
    caps.up1 = string_capability("cuu1");
    caps.down1 = string_capability("cud1");
    caps.carriage_return = string_capability("cr");
    caps.home = string_capability("home");
    caps.repeat = string_capability("rep");
    caps.erase_characters = string_capability("ech");
    caps.clear_to_end_of_line = string_capability("el");
    caps.clear = string_capability("clear");
    caps.foreground = string_capability("setaf");
    caps.background = string_capability("setab");
    caps.reset_attributes = string_capability("sgr0");
    caps.bold = string_capability("bold");
    caps.blink = string_capability("blink");
    caps.reverse = string_capability("rev");
    caps.underline = string_capability("smul");
    caps.acs_map = string_capability("acsc");
    caps.enter_acs = string_capability("smacs");
    caps.exit_acs = string_capability("rmacs");
    caps.enable_acs = string_capability("enacs");
    caps.enter_screen = string_capability("smcup");
    caps.exit_screen = string_capability("rmcup");
    caps.hide_cursor = string_capability("civis");
    caps.show_cursor = string_capability("cnorm");
    caps.very_visible_cursor = string_capability("cvvis");
    caps.bell = string_capability("bel");
    caps.cursor_shape = string_capability("Ss");
    caps.reset_cursor_shape = string_capability("Se");
    caps.keypad_transmit = string_capability("smkx");
    caps.keypad_local = string_capability("rmkx");
    // Everything is copied out; the terminfo entry itself is no longer needed.
    del_curterm(cur_term);
    return caps;
}

} // namespace

const TerminalCapabilities& terminal_capabilities() {
    static const TerminalCapabilities caps = look_up();
    return caps;
}

std::string parameterised(const std::string& capability, int first, int second) {
    if (capability.empty())
        return "";
    // tiparm reads a terminfo string; it does not keep or change the one it is given.
    const char* filled = tiparm(const_cast<char*>(capability.c_str()), first, second);
    return filled == nullptr ? "" : without_padding(filled);
}
