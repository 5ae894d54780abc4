// The glyph table of the terminal backend. Box-drawing, shading and block characters have three
// forms: the locale's own (any UTF-8 locale), the DEC line-drawing set that terminfo's acsc names
// (the Linux console, tmux/screen, xterm in any locale), and an ASCII stand-in.
#include "terminal_glyphs.h"

#include "cp437.h"

#include <climits>
#include <cstring>
#include <cwchar>

namespace {

TerminalGlyph glyphs[256];

struct LineDrawing {
    char32_t character;
    char acs_name; // the VT100 name that acsc maps to the terminal's own character
    char stand_in;
};

// Double lines have no form of their own in the alternate set and share the single ones.
const LineDrawing line_drawing[] = {
    {U'─', 'q', '-'}, {U'═', 'q', '='}, {U'│', 'x', '|'}, {U'║', 'x', '|'}, {U'┌', 'l', '+'},
    {U'╔', 'l', '+'}, {U'╒', 'l', '+'}, {U'╓', 'l', '+'}, {U'┐', 'k', '+'}, {U'╗', 'k', '+'},
    {U'╕', 'k', '+'}, {U'╖', 'k', '+'}, {U'└', 'm', '+'}, {U'╚', 'm', '+'}, {U'╘', 'm', '+'},
    {U'╙', 'm', '+'}, {U'┘', 'j', '+'}, {U'╝', 'j', '+'}, {U'╛', 'j', '+'}, {U'╜', 'j', '+'},
    {U'├', 't', '+'}, {U'╠', 't', '+'}, {U'╞', 't', '+'}, {U'╟', 't', '+'}, {U'┤', 'u', '+'},
    {U'╣', 'u', '+'}, {U'╡', 'u', '+'}, {U'╢', 'u', '+'}, {U'┬', 'w', '+'}, {U'╦', 'w', '+'},
    {U'╤', 'w', '+'}, {U'╥', 'w', '+'}, {U'┴', 'v', '+'}, {U'╩', 'v', '+'}, {U'╧', 'v', '+'},
    {U'╨', 'v', '+'}, {U'┼', 'n', '+'}, {U'╬', 'n', '+'}, {U'╪', 'n', '+'}, {U'╫', 'n', '+'},
    {U'░', 'a', '#'}, {U'▒', 'a', '#'}, {U'▓', 'a', '#'}, {U'█', '0', '#'}, {U'▄', '0', '#'},
    {U'▀', '0', '#'}, {U'▌', '0', '#'}, {U'▐', '0', '#'}, {U'■', '0', '#'}, {U'°', 'f', 'o'},
    {U'±', 'g', '#'}, {U'≤', 'y', '<'}, {U'≥', 'z', '>'}, {U'π', '{', '*'}, {U'£', '}', 'L'},
    {U'·', '~', '.'}, {U'∙', '~', '.'}, {U'↑', '-', '^'}, {U'↓', '.', 'v'}, {U'←', ',', '<'},
    {U'→', '+', '>'}, {U'▲', '-', '^'}, {U'▼', '.', 'v'}, {U'►', '+', '>'}, {U'◄', ',', '<'},
};

// The terminal's character for a VT100 line-drawing name, or 0 when acsc has none.
char acs_character(const std::string& acs_map, char name) {
    for (size_t i = 0; i + 1 < acs_map.size(); i += 2) {
        if (acs_map[i] == name)
            return acs_map[i + 1];
    }
    return 0;
}

TerminalGlyph plain(char byte) {
    return TerminalGlyph{{byte}, 1, false, byte};
}

TerminalGlyph glyph_for(uint8_t cp437_byte, const std::string& acs_map) {
    char32_t character = cp437_to_unicode(cp437_byte);
    if (character < 0x80)
        return plain(static_cast<char>(character));
    char encoded[MB_LEN_MAX];
    mbstate_t state{};
    size_t size = wcrtomb(encoded, static_cast<wchar_t>(character), &state);
    if (size != static_cast<size_t>(-1) && size <= sizeof TerminalGlyph::bytes) {
        TerminalGlyph glyph{{}, static_cast<uint8_t>(size), false, '?'};
        memcpy(glyph.bytes, encoded, size);
        return glyph;
    }
    if (character == U'\u00A0')
        return plain(' ');
    for (const LineDrawing& line : line_drawing) {
        if (line.character != character)
            continue;
        char alternate = acs_character(acs_map, line.acs_name);
        if (alternate != 0)
            return TerminalGlyph{{alternate}, 1, true, line.stand_in};
        return plain(line.stand_in);
    }
    return plain('?');
}

} // namespace

void choose_terminal_glyphs(const std::string& acs_map) {
    for (int byte = 0; byte < 256; byte++)
        glyphs[byte] = glyph_for(static_cast<uint8_t>(byte), acs_map);
}

const TerminalGlyph& terminal_glyph(uint8_t cp437_byte) {
    return glyphs[cp437_byte];
}
