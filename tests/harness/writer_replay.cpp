// SPDX-License-Identifier: MIT
// The made-up entries and the writer's run over them.
#include "writer_replay.h"

#include "console.h"
#include "cp437.h"

#include <clocale>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace {

// What xterm-256color's entry gives for the capabilities that the writer uses, in terminfo's own
// notation: a flag by its name, a number after '#', a string after '='.
const std::vector<std::string> xterm_256color = {
    "am",
    "xenl",
    "colors#256",
    "cup=\033[%i%p1%d;%p2%dH",
    "hpa=\033[%i%p1%dG",
    "vpa=\033[%i%p1%dd",
    "cuf=\033[%p1%dC",
    "cub=\033[%p1%dD",
    "cuu=\033[%p1%dA",
    "cud=\033[%p1%dB",
    "cuf1=\033[C",
    "cub1=\b",
    "cuu1=\033[A",
    "cud1=\n",
    "cr=\r",
    "home=\033[H",
    "ech=\033[%p1%dX",
    "el=\033[K",
    "clear=\033[H\033[2J",
    "setaf=\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
    "setab=\033[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m",
    "sgr0=\033(B\033[m",
    "bold=\033[1m",
    "blink=\033[5m",
    "rev=\033[7m",
    "smul=\033[4m",
    "acsc=``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~",
    "smacs=\033(0",
    "rmacs=\033(B",
    "civis=\033[?25l",
    "cnorm=\033[?12l\033[?25h",
    "cvvis=\033[?12;25h",
    "Ss=\033[%p1%d q",
    "Se=\033[2 q",
};

// The terminfo name of an entry's item: up to its '#', '=' or '@'.
std::string item_name(const std::string& item) {
    return item.substr(0, item.find_first_of("#=@"));
}

// An entry given as items: the later item of a name replaces the earlier, and "name@" takes it
// away, as in a terminfo entry that uses another.
class MadeUpSource : public CapabilitySource {
  public:
    explicit MadeUpSource(const std::vector<std::string>& items) {
        for (const std::string& item : items) {
            std::string name = item_name(item);
            bool known = false;
            for (const CapabilityField& field : capability_table())
                known = known || name == field.name;
            if (!known)
                throw std::invalid_argument("no capability of the table is named " + name);
            items_[name] = item;
        }
    }
    bool flag(const char* name) const override { return item(name) == name; }
    int number(const char* name) const override {
        std::string value = item(name);
        size_t mark = value.find('#');
        return mark == std::string::npos ? -1 : std::stoi(value.substr(mark + 1));
    }
    std::string string(const char* name) const override {
        std::string value = item(name);
        size_t mark = value.find('=');
        return mark == std::string::npos ? "" : value.substr(mark + 1);
    }

  private:
    std::string item(const char* name) const {
        auto found = items_.find(name);
        return found == items_.end() ? "" : found->second;
    }

    std::map<std::string, std::string> items_;
};

} // namespace

TerminalCapabilities made_up_capabilities(const std::vector<std::string>& changes) {
    std::vector<std::string> items = xterm_256color;
    items.insert(items.end(), changes.begin(), changes.end());
    return read_capabilities(MadeUpSource(items));
}

const std::vector<MadeUpEntry>& made_up_entries() {
    static const std::vector<MadeUpEntry> entries = {
        {"xterm", {}},
        {"no am", {"am@"}},
        {"no line-drawing set", {"acsc@", "smacs@", "rmacs@"}},
        // st and rxvt-unicode: arrows and the block are letters of their line-drawing set.
        {"acsc with letters",
         {"acsc=+C,D-A.B0E``aaffgghFiGjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"}},
        // kitty, tmux, screen: arrows and the block are punctuation and a digit there.
        {"acsc with punctuation",
         {"acsc=++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"}},
        // screen's and the Linux console's shift to G1, with sgr0 shifting back.
        {"shift to G1", {"smacs=\016", "rmacs=\017", "sgr0=\033[m\017", "enacs=\033(B\033)0"}},
        {"no colour", {"colors@", "setaf@", "setab@"}, false},
        {"no civis, no Ss", {"civis@", "Ss@", "Se@", "cvvis@"}}};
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

WriterRun::WriterRun(const MadeUpEntry& entry, const char* locale)
    : caps_(made_up_capabilities(entry.changes)),
      glyphs_(glyphs_in(locale, caps_)), settings_{&caps_, &glyphs_, entry.colour, true, true},
      screen_(SCREEN_COLUMNS, SCREEN_ROWS, TerminalReplay(line_characters(caps_), caps_.acs_map)) {
    if (!caps_.waits_to_wrap())
        screen_.wrap_at_once();
    output_ = caps_.enable_acs;
    write_clear(settings_, shown_, output_);
    screen_.feed(output_);
}

std::string WriterRun::show(const TextScreen& model) {
    std::string out;
    write_update(settings_, shown_, model, out);
    screen_.feed(out);
    output_ += out;
    return out;
}

std::string WriterRun::differences(const TextScreen& model) const {
    std::string report;
    int count = 0;
    for (int row = 1; row <= SCREEN_ROWS; row++) {
        for (int column = 1; column <= SCREEN_COLUMNS; column++) {
            const TextCell& cell = *screen_cell(&model, column, row);
            PtyCell wanted = look_of(cell), seen = screen_.cell(column, row);
            if (!caps_.waits_to_wrap() && column == SCREEN_COLUMNS && row == SCREEN_ROWS)
                continue; // left unwritten where printing there would scroll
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
