// Reads the few terminfo facts the line mode needs. Kept apart from the curses code because
// <term.h> defines a macro for every capability name.
#include "terminal_info.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

static TerminalInfo look_up() {
    TerminalInfo info{false, 0, ""};
    TERMINAL* before = cur_term;
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK)
        return info;
    info.known = true;
    int colours = tigetnum("colors");
    info.colours = colours > 0 ? colours : 0;
    char* clear = tigetstr("clear");
    if (clear != nullptr && clear != reinterpret_cast<char*>(-1))
        info.clear = clear;
    // Curses sets up its own copy when the screen is taken; this one is no longer needed.
    del_curterm(cur_term);
    set_curterm(before);
    return info;
}

const TerminalInfo& terminal_info() {
    static const TerminalInfo info = look_up();
    return info;
}
