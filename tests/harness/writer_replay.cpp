// The made-up entries and the writer's run over them.
#include "writer_replay.h"

#include "console.h"
#include "cp437.h"

#include <clocale>
#include <cstdio>

// Fills in the capabilities by hand, without consulting a terminfo database; made-up entries start
// from this value.
TerminalCapabilities xterm_entry() {
    TerminalCapabilities caps;
    caps.known = true;
    caps.colours = 256;
    caps.back_colour_erase = true;
    caps.auto_margins = true;
    caps.cursor_address = "\033[%i%p1%d;%p2%dH";
    caps.column_address = "\033[%i%p1%dG";
    caps.row_address = "\033[%i%p1%dd";
    caps.right = "\033[%p1%dC";
    caps.left = "\033[%p1%dD";
    caps.up = "\033[%p1%dA";
    caps.down = "\033[%p1%dB";
    caps.right1 = "\033[C";
    caps.left1 = "\b";
    caps.up1 = "\033[A";
    caps.down1 = "\n";
    caps.carriage_return = "\r";
    caps.home = "\033[H";
    // The character is printed once and then repeated count - 1 times: "x" five times becomes
    // "x\033[4b".
    caps.repeat = "%p1%c\033[%p2%{1}%-%db";
    caps.erase_characters = "\033[%p1%dX";
    caps.clear_to_end_of_line = "\033[K";
    caps.clear = "\033[H\033[2J";
    // Three ranges of colour number: 1 gives "\033[31m", 9 gives "\033[91m" and 200 gives
    // "\033[38;5;200m". The background works alike with 4, 10 and 48.
    caps.foreground = "\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    caps.background = "\033[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
    // This also selects ASCII again, so resetting the attributes leaves the line-drawing set too.
    caps.reset_attributes = "\033(B\033[m";
    caps.bold = "\033[1m";
    caps.blink = "\033[5m";
    caps.reverse = "\033[7m";
    caps.underline = "\033[4m";
    caps.acs_map = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    caps.enter_acs = "\033(0";
    caps.exit_acs = "\033(B";
    caps.hide_cursor = "\033[?25l";
    caps.show_cursor = "\033[?12l\033[?25h";
    caps.very_visible_cursor = "\033[?12;25h";
    caps.cursor_shape = "\033[%p1%d q";
    caps.reset_cursor_shape = "\033[2 q";
    return caps;
}

// Each change is applied to a fresh xterm_entry() by entry_caps(), so an entry states just its
// differences and cannot affect another.
const std::vector<MadeUpEntry>& made_up_entries() {
    static const std::vector<MadeUpEntry> entries = {
        {"xterm", [](TerminalCapabilities&) {}},
        {"no rep", [](TerminalCapabilities& c) { c.repeat.clear(); }},
        {"no am", [](TerminalCapabilities& c) { c.auto_margins = false; }},
        {"no bce", [](TerminalCapabilities& c) { c.back_colour_erase = false; }},
        {"no line-drawing set",
         [](TerminalCapabilities& c) { c.acs_map = c.enter_acs = c.exit_acs = ""; }},
        // st and rxvt-unicode: arrows and the block are letters of their line-drawing set.
        {"acsc with letters",
         [](TerminalCapabilities& c) {
             // Pairs of a VT100 name and the character to send for it: "+C" means that the arrow
             // named + is sent as C.
             c.acs_map = "+C,D-A.B0E``aaffgghFiGjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
         }},
        // kitty, tmux, screen: arrows and the block are punctuation and a digit there.
        {"acsc with punctuation",
         [](TerminalCapabilities& c) {
             c.acs_map = "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
         }},
        // screen's and the Linux console's shift to G1, with sgr0 shifting back.
        {"shift to G1",
         [](TerminalCapabilities& c) {
             c.enter_acs = "\016";
             c.exit_acs = "\017";
             c.reset_attributes = "\033[m\017";
             // Puts ASCII in G0 and the line-drawing set in G1. The shifts above only choose
             // between the two, so this must reach the terminal before the first of them.
             c.enable_acs = "\033(B\033)0";
         }},
        {"no colour",
         [](TerminalCapabilities& c) {
             // The false after this function becomes the entry's colour member, which makes
             // look_of() expect attributes instead of colours.
             c.colours = 0;
             c.foreground = c.background = "";
         },
         false},
        {"no civis, no Ss", [](TerminalCapabilities& c) {
             c.hide_cursor = c.cursor_shape = c.reset_cursor_shape = c.very_visible_cursor = "";
         }}};
    return entries;
}

namespace {

// What the entry's line-drawing set may print: the characters its acsc maps to.
std::string line_characters(const TerminalCapabilities& caps) {
    // The second of each pair is what gets printed: "+C,D" yields "CD".
    std::string characters;
    for (size_t i = 1; i < caps.acs_map.size(); i += 2)
        characters += caps.acs_map[i];
    return characters;
}

TerminalCapabilities entry_caps(const MadeUpEntry& entry) {
    TerminalCapabilities caps = xterm_entry();
    entry.change(caps);
    return caps;
}

TerminalGlyphs glyphs_in(const char* locale, const TerminalCapabilities& caps) {
    // Copied because the next setlocale may overwrite the string it returned.
    std::string previous = setlocale(LC_CTYPE, nullptr);
    // A failed call leaves the locale as it was, so the glyphs are then made for the previous one.
    if (setlocale(LC_CTYPE, locale) == nullptr)
        fprintf(stderr, "no locale %s here\n", locale);
    // As the backend: the line-drawing set stands for characters the locale has where smacs
    // designates it.
    TerminalGlyphs glyphs = make_terminal_glyphs(caps.acs_map, caps.enter_acs == "\033(0");
    setlocale(LC_CTYPE, previous.c_str());
    return glyphs;
}

} // namespace

// settings_ points to caps_ and glyphs_, and glyphs_ is made from caps_, so the members must keep
// their order of declaration.
WriterRun::WriterRun(const MadeUpEntry& entry, const char* locale)
    : caps_(entry_caps(entry)),
      glyphs_(glyphs_in(locale, caps_)), settings_{&caps_, &glyphs_, entry.colour, true, true},
      screen_(SCREEN_COLUMNS, SCREEN_ROWS, TerminalReplay(line_characters(caps_), caps_.acs_map)) {
    screen_.feed(caps_.enable_acs);
    std::string out;
    write_clear(settings_, shown_, out);
    screen_.feed(out);
}

// The same shown_ goes into every write, and the bytes reach the screen before the return, so
// differences() and cursor_difference() should be given the model last shown here.
std::string WriterRun::show(const TextScreen& model) {
    std::string out;
    write_update(settings_, shown_, model, out);
    screen_.feed(out);
    return out;
}

std::string WriterRun::differences(const TextScreen& model) const {
    std::string report;
    int count = 0;
    for (int row = 1; row <= SCREEN_ROWS; row++) {
        for (int column = 1; column <= SCREEN_COLUMNS; column++) {
            const TextCell& cell = *screen_cell(&model, column, row);
            PtyCell wanted = look_of(cell), seen = screen_.cell(column, row);
            if (!caps_.auto_margins && column == SCREEN_COLUMNS && row == SCREEN_ROWS)
                continue; // left unwritten where printing there would scroll
            // Every differing cell is counted but only the first six are described: ten give six
            // lines and then "10 cells differ".
            if (cells_look_alike(seen, wanted) || ++count > 6)
                continue;
            char line[160];
            snprintf(line, sizeof line,
                     "(%d, %d) byte %02X attribute %02X: wanted U+%04X fg %d bg %d, shown "
                     "U+%04X fg %d bg %d\n",
                     column, row, cell.character, cell.attribute, unsigned(wanted.glyph),
                     wanted.foreground, wanted.background, unsigned(seen.glyph), seen.foreground,
                     seen.background);
            report += line;
        }
    }
    return count > 6 ? report + std::to_string(count) + " cells differ\n" : report;
}

std::string WriterRun::cursor_difference(const TextScreen& model) const {
    bool shown = model.cursor_shape != CURSOR_NONE;
    // With no way to hide the cursor, a model without one expects it visible in the bottom-right
    // cell.
    bool parked = !shown && caps_.hide_cursor.empty();
    int column = parked ? SCREEN_COLUMNS : model.cursor_x,
        row = parked ? SCREEN_ROWS : model.cursor_y;
    bool visible = shown || parked;
    if (screen_.cursor_visible() != visible)
        return visible ? "the cursor is hidden" : "the cursor is shown";
    if (visible && (screen_.cursor_column() != column || screen_.cursor_row() != row))
        return "the cursor is at (" + std::to_string(screen_.cursor_column()) + ", " +
               std::to_string(screen_.cursor_row()) + ") instead of (" + std::to_string(column) +
               ", " + std::to_string(row) + ")";
    return "";
}

// The glyph the terminal shows for a byte: the locale's character, the line character the
// entry's acsc names, or the ASCII stand-in.
char32_t WriterRun::glyph_of(uint8_t byte) const {
    const TerminalGlyph& glyph = glyphs_.of[byte];
    if (glyph.in_locale)
        return cp437_to_unicode(byte);
    if (glyph.alternate != 0 && !caps_.enter_acs.empty()) {
        // Looks the map up backwards, from the character sent to its VT100 name: with the pair
        // "+C", an alternate of C leads to +, whose Unicode character is returned.
        for (size_t i = 0; i + 1 < caps_.acs_map.size(); i += 2) {
            if (caps_.acs_map[i + 1] == glyph.alternate)
                return vt100_line_character(caps_.acs_map[i]);
        }
    }
    return static_cast<unsigned char>(glyph.bytes[0]);
}

PtyCell WriterRun::look_of(const TextCell& cell) const {
    PtyCell look{};
    look.glyph = glyph_of(cell.character);
    // Foreground in bits 0 to 3, background in 4 to 6, blink in bit 7: 0x9E is foreground 14 on
    // background 1, blinking.
    int foreground = cell.attribute & 0x0F, background = (cell.attribute >> 4) & 0x07;
    look.blink = (cell.attribute & 0x80) != 0;
    if (settings_.colour) {
        look.foreground = foreground;
        look.background = background;
    } else {
        look.foreground = look.background = -1;
        // Without colour, a background other than 0 shows as reverse, foregrounds from 8 as bold,
        // and 1 and 9 as underlined: 0x70 is reverse alone, 0x09 bold and underlined.
        look.reverse = background != 0;
        look.bold = foreground >= 8;
        look.underline = (foreground & 7) == 1;
    }
    return look;
}
