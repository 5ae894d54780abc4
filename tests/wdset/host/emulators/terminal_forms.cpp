// SPDX-License-Identifier: MIT
#include "terminal_forms.h"

#include "console.h"

#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

// The non-ASCII characters of code page 437 that WDSET draws, by the VT100 name of the
// line-drawing character that stands for them, with the glyph of that name and the ASCII
// stand-in. The blocks have no name here: the alternate set's block (acsc's 0) is drawn each
// emulator its own way (a full block in kitty, a tall rectangle in tmux, an empty box in
// mlterm, the outer terminal's own inside GNU screen), so only the stand-in is the same
// everywhere.
struct LineForm {
    char name;
    char32_t shown;
    char stand_in;
    std::u32string_view characters;
};

const LineForm line_forms[] = {
    {'q', U'─', '-', U"─═"},      {'x', U'│', '|', U"│║"},   {'l', U'┌', '+', U"┌╔╒╓"},
    {'k', U'┐', '+', U"┐╗╕╖"},    {'m', U'└', '+', U"└╚╘╙"}, {'j', U'┘', '+', U"┘╝╛╜"},
    {'t', U'├', '+', U"├╠╞╟"},    {'u', U'┤', '+', U"┤╣╡╢"}, {'w', U'┬', '+', U"┬╦╤╥"},
    {'v', U'┴', '+', U"┴╩╧╨"},    {'n', U'┼', '+', U"┼╬╪╫"}, {'a', U'▒', '#', U"░▒▓"},
    {'\0', U'#', '#', U"█▄▀▌▐■"},
};

bool maps_to_itself(const std::string& acs_map, char name) {
    if (name == '\0')
        return false;
    for (size_t i = 0; i + 1 < acs_map.size(); i += 2) {
        if (acs_map[i] == name)
            return acs_map[i + 1] == name;
    }
    return false;
}

char32_t glyph_without_locale(char32_t glyph, const std::string& acs_map) {
    if (glyph < 0x80)
        return glyph;
    for (const LineForm& form : line_forms) {
        if (form.characters.find(glyph) != std::u32string_view::npos)
            return maps_to_itself(acs_map, form.name) ? form.shown : form.stand_in;
    }
    throw std::runtime_error("no form without the locale for U+" + std::to_string(glyph));
}

} // namespace

ShownScreen intended_on(const TextScreen& screen, const TerminalEntry& entry) {
    ShownScreen shown{};
    bool mono = entry.colours == 0;
    for (int row = 0; row < SHOWN_ROWS; row++) {
        for (int column = 0; column < SHOWN_COLUMNS; column++) {
            const TextCell& cell = screen.cells[row][column];
            PtyCell& intended = shown.cells[row][column];
            intended = shown_cell(cell.character, cell.attribute, mono);
            if (!entry.utf8)
                intended.glyph = glyph_without_locale(intended.glyph, entry.acs_map);
        }
    }
    shown.cursor_visible = screen.cursor_shape != CURSOR_NONE;
    shown.cursor_column = screen.cursor_x;
    shown.cursor_row = screen.cursor_y;
    shown.cursor_shape = screen.cursor_shape == CURSOR_SOLID ? SHAPE_BLOCK : SHAPE_UNDERLINE;
    return shown;
}

ShownScreen what_shows(ShownScreen screen, const TerminalEntry& entry) {
    for (auto& row : screen.cells) {
        for (PtyCell& cell : row) {
            if (entry.colours == 8 && cell.bold && cell.foreground >= 0 && cell.foreground < 8) {
                cell.foreground += 8;
                cell.bold = false;
            }
            if (entry.colours > 0 && cell.reverse) {
                std::swap(cell.foreground, cell.background);
                cell.reverse = false;
            }
            if (cell.glyph == U' ' && !cell.underline) {
                cell.foreground = BLANK_FOREGROUND;
                cell.bold = false;
                cell.blink = false;
            }
        }
    }
    return screen;
}

std::string misuse_of_line_drawing(const std::string& capture, const TerminalEntry& entry) {
    std::string line_glyphs;
    for (size_t i = 1; i < entry.acs_map.size(); i += 2)
        line_glyphs += entry.acs_map[i];
    bool in_set = false;
    int column = 1, row = 1;
    for (size_t at = 0; at < capture.size(); at++) {
        unsigned char byte = static_cast<unsigned char>(capture[at]);
        if (byte == '\033') { // an SGR sequence: ESC [ parameters m
            at = capture.find('m', at);
            if (at == std::string::npos)
                break;
        } else if (byte == '\016' || byte == '\017') {
            in_set = byte == '\016';
        } else if (byte == '\n') {
            row++;
            column = 1;
        } else if ((byte & 0xC0) != 0x80) { // the first byte of a character: one cell
            if (in_set &&
                (byte >= 0x80 || line_glyphs.find(static_cast<char>(byte)) == std::string::npos))
                return "'" + std::string(1, static_cast<char>(byte)) + "' at (" +
                       std::to_string(column) + ", " + std::to_string(row) +
                       ") drawn in the line-drawing set";
            column++;
        }
    }
    return "";
}
