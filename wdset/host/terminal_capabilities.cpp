// SPDX-License-Identifier: MIT
// The table of capabilities and the loop that reads an entry through it.
#include "terminal_capabilities.h"

#include <iterator>

namespace {

using Caps = TerminalCapabilities;

// Only the member pointer that matches the kind is set and the other two stay null, so a reader of
// the row must look at `kind` before it goes through one.
constexpr CapabilityField flag(Capability key, const char* name, bool Caps::*field) {
    return {key, name, CapabilityKind::flag, field, nullptr, nullptr};
}

constexpr CapabilityField number(Capability key, const char* name, int Caps::*field) {
    return {key, name, CapabilityKind::number, nullptr, field, nullptr};
}

// The parameter's type ties the kind to the field: a row that passes an int or bool member here
// does not compile.
constexpr CapabilityField text(Capability key, const char* name, std::string Caps::*field) {
    return {key, name, CapabilityKind::string, nullptr, nullptr, field};
}

using enum Capability;

// A row's position is its key's value, so a new capability needs its enumerator and its row at the
// same place, besides its field. The compiler does not check the terminfo name against the field.
constexpr CapabilityField table[] = {
    flag(auto_margins, "am", &Caps::auto_margins),
    flag(wrap_waits, "xenl", &Caps::wrap_waits),
    number(colours, "colors", &Caps::colours),
    number(utf8_ignores_alternate, "U8", &Caps::utf8_ignores_alternate),
    text(meta_mode, "smm", &Caps::meta_mode),
    text(cursor_address, "cup", &Caps::cursor_address),
    text(column_address, "hpa", &Caps::column_address),
    text(row_address, "vpa", &Caps::row_address),
    text(right, "cuf", &Caps::right),
    text(left, "cub", &Caps::left),
    text(up, "cuu", &Caps::up),
    text(down, "cud", &Caps::down),
    text(right1, "cuf1", &Caps::right1),
    text(left1, "cub1", &Caps::left1),
    text(up1, "cuu1", &Caps::up1),
    text(down1, "cud1", &Caps::down1),
    text(carriage_return, "cr", &Caps::carriage_return),
    text(home, "home", &Caps::home),
    text(erase_characters, "ech", &Caps::erase_characters),
    text(clear_to_end_of_line, "el", &Caps::clear_to_end_of_line),
    text(clear, "clear", &Caps::clear),
    text(foreground, "setaf", &Caps::foreground),
    text(background, "setab", &Caps::background),
    text(reset_attributes, "sgr0", &Caps::reset_attributes),
    text(bold, "bold", &Caps::bold),
    text(blink, "blink", &Caps::blink),
    text(reverse, "rev", &Caps::reverse),
    text(underline, "smul", &Caps::underline),
    text(acs_map, "acsc", &Caps::acs_map),
    text(enter_acs, "smacs", &Caps::enter_acs),
    text(exit_acs, "rmacs", &Caps::exit_acs),
    text(enable_acs, "enacs", &Caps::enable_acs),
    text(enter_screen, "smcup", &Caps::enter_screen),
    text(exit_screen, "rmcup", &Caps::exit_screen),
    text(hide_cursor, "civis", &Caps::hide_cursor),
    text(show_cursor, "cnorm", &Caps::show_cursor),
    text(bell, "bel", &Caps::bell),
    text(very_visible_cursor, "cvvis", &Caps::very_visible_cursor),
    text(cursor_shape, "Ss", &Caps::cursor_shape),
    text(reset_cursor_shape, "Se", &Caps::reset_cursor_shape),
    text(keypad_transmit, "smkx", &Caps::keypad_transmit),
    text(keypad_local, "rmkx", &Caps::keypad_local),
};

// Compares each row's position with its key: with `right` (8) and `left` (9) swapped, position 8
// would hold key 9 and the build would stop.
constexpr bool in_key_order() {
    for (size_t i = 0; i < std::size(table); i++) {
        if (static_cast<size_t>(table[i].key) != i)
            return false;
    }
    // The loop cannot see rows missing at the end; the size can, since `count` comes last in the
    // enum and so equals the number of keys before it.
    return std::size(table) == static_cast<size_t>(count);
}
static_assert(in_key_order(), "the table holds every capability once, in the order of its key");

} // namespace

// The span views a table that lives as long as the program, so callers may keep it.
std::span<const CapabilityField> capability_table() {
    return table;
}

// Marks the result known without asking the entry, so call it only for an entry that was found; a
// default TerminalCapabilities stays unknown.
TerminalCapabilities read_capabilities(const CapabilitySource& entry) {
    TerminalCapabilities caps;
    caps.known = true;
    for (const CapabilityField& field : table) {
        switch (field.kind) {
        case CapabilityKind::flag:
            caps.*field.flag = entry.flag(field.name);
            break;
        case CapabilityKind::number: {
            int value = entry.number(field.name);
            // A lacking number comes as a negative and is stored as 0: -1 gives 0, 256 stays 256.
            caps.*field.number = value > 0 ? value : 0;
            break;
        }
        case CapabilityKind::string:
            // Stored just as the entry gives it; an empty `cup` makes can_address_cursor() false.
            caps.*field.string = entry.string(field.name);
            break;
        }
    }
    return caps;
}
