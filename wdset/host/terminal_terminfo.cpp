// SPDX-License-Identifier: MIT
// Reads the terminal's capabilities from terminfo through the capability table. Kept apart from
// the rest of the backend because <term.h> defines a macro for every capability name.
#include "terminal_terminfo.h"

#include <cstring>
#include <curses.h>
#include <term.h>
#include <unistd.h>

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

// The entry of $TERM that setupterm chose, as the capability table asks for it.
class TerminfoEntry : public CapabilitySource {
  public:
    bool flag(const char* name) const override { return tigetflag(name) > 0; }
    int number(const char* name) const override { return tigetnum(name); }
    std::string string(const char* name) const override {
        char* value = tigetstr(name);
        if (value == nullptr || value == reinterpret_cast<char*>(-1))
            return "";
        return without_padding(value);
    }
};

TerminalCapabilities look_up() {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK)
        return TerminalCapabilities{};
    TerminalCapabilities caps = read_capabilities(TerminfoEntry{});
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
