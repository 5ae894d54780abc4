// SPDX-License-Identifier: MIT
// The terminal entry from terminfo, apart from the rest: term.h's macros take common names.
#include "terminal_forms.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <stdexcept>

namespace {

std::string string_capability(const char* name) {
    char* value = tigetstr(name);
    // tigetstr gives null for an absent capability and -1 for a name that is no string capability.
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? "" : value;
}

} // namespace

TerminalEntry terminal_entry(const std::string& name, bool utf8) {
    int error = 0;
    int null_device = open("/dev/null", O_WRONLY);
    // Given an error pointer, setupterm returns on failure instead of ending the process.
    int found = setupterm(name.c_str(), null_device, &error);
    close(null_device);
    if (found != OK)
        throw std::runtime_error("terminfo has no entry " + name);
    TerminalEntry entry{name, tigetnum("colors"), string_capability("acsc"), utf8};
    // tigetnum gives -1 where the entry has no colours.
    if (entry.colours < 0)
        entry.colours = 0;
    // Freed only after the lookups above, which read cur_term.
    del_curterm(cur_term);
    return entry;
}
