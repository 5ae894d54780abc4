// SPDX-License-Identifier: MIT
// Reads the terminal's capabilities from terminfo through the capability table. Kept apart from
// the rest of the backend because <term.h> defines a macro for every capability name.
#include "terminal_terminfo.h"

#include <cstring>
#include <curses.h>
#include <functional>
#include <term.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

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

namespace {

std::string filled_in(const std::string& capability, int first, int second) {
    // tiparm reads a terminfo string; it does not keep or change the one it is given.
    const char* filled = tiparm(const_cast<char*>(capability.c_str()), first, second);
    return filled == nullptr ? "" : without_padding(filled);
}

// A capability that sets or reads a static variable (%P or %g with A to Z) may fill in
// differently from one call to the next; any other one is a function of its parameters alone.
bool fills_in_alike_every_time(const std::string& capability) {
    for (size_t at = capability.find('%'); at != std::string::npos && at + 2 < capability.size();
         at = capability.find('%', at + 2)) {
        char operation = capability[at + 1], variable = capability[at + 2];
        if ((operation == 'P' || operation == 'g') && variable >= 'A' && variable <= 'Z')
            return false;
    }
    return true;
}

// Where a capability was asked for with which parameters. The address is only a quick key: what
// is remembered there is used only while it is still the same capability.
struct Filling {
    const char* capability;
    int first, second;
    bool operator==(const Filling&) const = default;
};

struct FillingHash {
    size_t operator()(const Filling& filling) const {
        size_t hash = std::hash<const void*>{}(filling.capability);
        return hash ^ (std::hash<int>{}(filling.first * 1021 + filling.second) + (hash << 6));
    }
};

struct Filled {
    std::string capability, bytes;
};

// Moves and colours fill in the same few capabilities with the same parameters over and over
// (the first frame alone asks for some two hundred): each is filled in once. The cells of the
// screen and the colours bound what a program asks for; the limit only guards against a caller
// that asks for endless others.
constexpr size_t most_remembered = 4096;

} // namespace

std::string parameterised(const std::string& capability, int first, int second) {
    if (capability.empty())
        return "";
    // Never destroyed: the terminal is given back by an exit handler, which still fills in
    // capabilities after the destructors of such objects have run.
    static auto& remembered = *new std::unordered_map<Filling, Filled, FillingHash>;
    Filling key{capability.c_str(), first, second};
    auto found = remembered.find(key);
    if (found != remembered.end() && found->second.capability == capability)
        return found->second.bytes;
    std::string filled = filled_in(capability, first, second);
    if (!fills_in_alike_every_time(capability))
        return filled;
    if (remembered.size() >= most_remembered)
        remembered.clear();
    remembered.insert_or_assign(key, Filled{capability, filled});
    return filled;
}
