// SPDX-License-Identifier: MIT
// The glyph table of the terminal backend. Box-drawing, shading and block characters have three
// forms: the locale's own (any UTF-8 locale), the DEC line-drawing set that terminfo's acsc names
// (the Linux console, tmux/screen, xterm in any locale), and an ASCII stand-in.
#include "terminal_glyphs.h"

#include "cp437.h"

#include <climits>
#include <cstring>
#include <cwchar>

namespace {

TerminalGlyphs chosen;

struct LineDrawing {
    char32_t character;
    char acs_name; // the VT100 name that acsc maps to the terminal's own character
    char stand_in;
};

// Double lines have no form of their own in the alternate set and share the single ones. The
// blocks have none that terminals agree on: the set's block (acsc's 0) is a solid block in kitty,
// a narrow bar in tmux and an empty box in mlterm, so they always take their stand-in.
const LineDrawing line_drawing[] = {
    {U'─', 'q', '-'},  {U'═', 'q', '='},  {U'│', 'x', '|'},  {U'║', 'x', '|'},  {U'┌', 'l', '+'},
    {U'╔', 'l', '+'},  {U'╒', 'l', '+'},  {U'╓', 'l', '+'},  {U'┐', 'k', '+'},  {U'╗', 'k', '+'},
    {U'╕', 'k', '+'},  {U'╖', 'k', '+'},  {U'└', 'm', '+'},  {U'╚', 'm', '+'},  {U'╘', 'm', '+'},
    {U'╙', 'm', '+'},  {U'┘', 'j', '+'},  {U'╝', 'j', '+'},  {U'╛', 'j', '+'},  {U'╜', 'j', '+'},
    {U'├', 't', '+'},  {U'╠', 't', '+'},  {U'╞', 't', '+'},  {U'╟', 't', '+'},  {U'┤', 'u', '+'},
    {U'╣', 'u', '+'},  {U'╡', 'u', '+'},  {U'╢', 'u', '+'},  {U'┬', 'w', '+'},  {U'╦', 'w', '+'},
    {U'╤', 'w', '+'},  {U'╥', 'w', '+'},  {U'┴', 'v', '+'},  {U'╩', 'v', '+'},  {U'╧', 'v', '+'},
    {U'╨', 'v', '+'},  {U'┼', 'n', '+'},  {U'╬', 'n', '+'},  {U'╪', 'n', '+'},  {U'╫', 'n', '+'},
    {U'░', 'a', '#'},  {U'▒', 'a', '#'},  {U'▓', 'a', '#'},  {U'█', '\0', '#'}, {U'▄', '\0', '#'},
    {U'▀', '\0', '#'}, {U'▌', '\0', '#'}, {U'▐', '\0', '#'}, {U'■', '\0', '#'}, {U'°', 'f', 'o'},
    {U'±', 'g', '#'},  {U'≤', 'y', '<'},  {U'≥', 'z', '>'},  {U'π', '{', '*'},  {U'£', '}', 'L'},
    {U'·', '~', '.'},  {U'∙', '~', '.'},  {U'↑', '-', '^'},  {U'↓', '.', 'v'},  {U'←', ',', '<'},
    {U'→', '+', '>'},  {U'▲', '-', '^'},  {U'▼', '.', 'v'},  {U'►', '+', '>'},  {U'◄', ',', '<'},
};

// What the DEC line-drawing set shows for a VT100 name: where it is the character itself, the
// alternate set may stand for it even in a locale that has it; elsewhere it is only a likeness
// (single lines for double ones; the slanted less-or-equal of some terminals), for a locale
// that has nothing better.
char32_t dec_character(char name) {
    static const char names[] = "qxlkmjtuwvnafg{}~";
    static const char32_t shown[] = {U'─', U'│', U'┌', U'┐', U'└', U'┘', U'├', U'┤', U'┬',
                                     U'┴', U'┼', U'▒', U'°', U'±', U'π', U'£', U'·'};
    const char* found = strchr(names, name);
    return found != nullptr && name != '\0' ? shown[found - names] : 0;
}

// The character to print in the line-drawing set for a VT100 line-drawing name, or 0. Only a name
// that acsc maps to itself is taken: that character every terminal claiming the entry draws
// alike (tmux and screen know every VT100 name). Where acsc names another character (the letters
// that rxvt-unicode and st use for arrows and the block), tmux or screen under that TERM would
// print the letter, so the ASCII stand-in is used instead.
char acs_character(const std::string& acs_map, char name) {
    for (size_t i = 0; i + 1 < acs_map.size(); i += 2) {
        if (acs_map[i] == name)
            return acs_map[i + 1] == name ? name : 0;
    }
    return 0;
}

TerminalGlyph plain(char byte, bool in_locale) {
    return TerminalGlyph{{byte}, 1, in_locale, 0};
}

const LineDrawing* line_drawing_of(char32_t character) {
    for (const LineDrawing& line : line_drawing) {
        if (line.character == character)
            return &line;
    }
    return nullptr;
}

TerminalGlyph glyph_for(uint8_t cp437_byte, const std::string& acs_map,
                        bool alternate_with_locale) {
    char32_t character = cp437_to_unicode(cp437_byte);
    if (character < 0x80)
        return plain(static_cast<char>(character), true);
    const LineDrawing* line = line_drawing_of(character);
    char alternate = line != nullptr ? acs_character(acs_map, line->acs_name) : 0;
    char encoded[MB_LEN_MAX];
    mbstate_t state{};
    size_t size = wcrtomb(encoded, static_cast<wchar_t>(character), &state);
    if (size != static_cast<size_t>(-1) && size <= sizeof TerminalGlyph::bytes) {
        bool same = line != nullptr && dec_character(line->acs_name) == character;
        TerminalGlyph glyph{
            {}, static_cast<uint8_t>(size), true, alternate_with_locale && same ? alternate : '\0'};
        memcpy(glyph.bytes, encoded, size);
        return glyph;
    }
    TerminalGlyph glyph = plain(line != nullptr ? line->stand_in : '?', false);
    if (character == U'\u00A0')
        glyph.bytes[0] = ' ';
    glyph.alternate = alternate;
    return glyph;
}

} // namespace

TerminalGlyphs make_terminal_glyphs(const std::string& acs_map, bool alternate_with_locale) {
    TerminalGlyphs table;
    for (int byte = 0; byte < 256; byte++)
        table.of[byte] = glyph_for(static_cast<uint8_t>(byte), acs_map, alternate_with_locale);
    return table;
}

void choose_terminal_glyphs(const std::string& acs_map, bool alternate_with_locale) {
    chosen = make_terminal_glyphs(acs_map, alternate_with_locale);
}

const TerminalGlyphs& terminal_glyphs() {
    return chosen;
}

const TerminalGlyph& terminal_glyph(uint8_t cp437_byte) {
    return chosen.of[cp437_byte];
}
