// The terminal's writer on its own, over capability sets made up for the purpose: every update is
// replayed through libvterm behind what a terminal claiming the entry does, and the screen it
// shows must look as the model does, with nothing sent that such terminals execute differently.
#include "cp437.h"
#include "demo_screen.h"
#include "scripted_console.h"
#include "terminal_replay.h"
#include "terminal_writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>

namespace {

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
    caps.repeat = "%p1%c\033[%p2%{1}%-%db";
    caps.erase_characters = "\033[%p1%dX";
    caps.clear_to_end_of_line = "\033[K";
    caps.clear = "\033[H\033[2J";
    caps.foreground = "\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    caps.background = "\033[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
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

struct Entry {
    const char* name;
    std::function<void(TerminalCapabilities&)> change;
    bool colour = true;
};

// The entries that differ from xterm's where the writer must do otherwise.
const Entry entries[] = {
    {"xterm", [](TerminalCapabilities&) {}},
    {"no rep", [](TerminalCapabilities& c) { c.repeat.clear(); }},
    {"no am", [](TerminalCapabilities& c) { c.auto_margins = false; }},
    {"no bce", [](TerminalCapabilities& c) { c.back_colour_erase = false; }},
    {"no line-drawing set",
     [](TerminalCapabilities& c) { c.acs_map = c.enter_acs = c.exit_acs = ""; }},
    // st and rxvt-unicode: arrows and the block are letters of their line-drawing set.
    {"acsc with letters",
     [](TerminalCapabilities& c) {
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
         c.enable_acs = "\033(B\033)0";
     }},
    {"no colour",
     [](TerminalCapabilities& c) {
         c.colours = 0;
         c.foreground = c.background = "";
     },
     false},
    {"no civis, no Ss", [](TerminalCapabilities& c) {
         c.hide_cursor = c.cursor_shape = c.reset_cursor_shape = c.very_visible_cursor = "";
     }}};

// What the entry's line-drawing set may print: the characters its acsc maps to.
std::string line_characters(const TerminalCapabilities& caps) {
    std::string characters;
    for (size_t i = 1; i < caps.acs_map.size(); i += 2)
        characters += caps.acs_map[i];
    return characters;
}

// The writer over one entry in one locale, and the terminal it writes to.
class WriterRun {
  public:
    WriterRun(const Entry& entry, const char* locale)
        : caps_(entry_caps(entry)),
          glyphs_(glyphs_in(locale, caps_)), settings_{&caps_, &glyphs_, entry.colour, true, true},
          screen_(SCREEN_COLUMNS, SCREEN_ROWS,
                  TerminalReplay(line_characters(caps_), caps_.acs_map)) {
        screen_.feed(caps_.enable_acs);
        std::string out;
        write_clear(settings_, shown_, out);
        screen_.feed(out);
    }

    // Writes the update to `model`; returns its bytes.
    std::string show(const TextScreen& model) {
        std::string out;
        write_update(settings_, shown_, model, out);
        screen_.feed(out);
        return out;
    }

    // Every cell the terminal shows that does not look as the model's, for a failure report.
    std::string differences(const TextScreen& model) const {
        std::string report;
        int count = 0;
        for (int row = 1; row <= SCREEN_ROWS; row++) {
            for (int column = 1; column <= SCREEN_COLUMNS; column++) {
                const TextCell& cell = *screen_cell(&model, column, row);
                PtyCell wanted = look_of(cell), seen = screen_.cell(column, row);
                if (!caps_.auto_margins && column == SCREEN_COLUMNS && row == SCREEN_ROWS)
                    continue; // left unwritten where printing there would scroll
                if (cells_look_alike(seen, wanted) || ++count > 6)
                    continue;
                char line[160];
                snprintf(line, sizeof line,
                         "(%d, %d) byte %02X attribute %02X: wanted U+%04X fg %d bg %d, shown "
                         "U+%04X fg %d bg %d\n",
                         column, row, cell.character, cell.attribute, unsigned(wanted.glyph),
                         wanted.foreground, wanted.background, unsigned(seen.glyph),
                         seen.foreground, seen.background);
                report += line;
            }
        }
        return count > 6 ? report + std::to_string(count) + " cells differ\n" : report;
    }

    const ReplayScreen& screen() const { return screen_; }
    const TerminalCapabilities& caps() const { return caps_; }

  private:
    static TerminalCapabilities entry_caps(const Entry& entry) {
        TerminalCapabilities caps = xterm_entry();
        entry.change(caps);
        return caps;
    }

    static TerminalGlyphs glyphs_in(const char* locale, const TerminalCapabilities& caps) {
        std::string previous = setlocale(LC_CTYPE, nullptr);
        EXPECT_NE(setlocale(LC_CTYPE, locale), nullptr) << locale;
        TerminalGlyphs glyphs = make_terminal_glyphs(caps.acs_map, caps.enter_acs == "\033(0");
        setlocale(LC_CTYPE, previous.c_str());
        return glyphs;
    }

    // The glyph the terminal shows for a byte: the locale's character, the line character the
    // entry's acsc names, or the ASCII stand-in.
    char32_t glyph_of(uint8_t byte) const {
        const TerminalGlyph& glyph = glyphs_.of[byte];
        if (glyph.in_locale)
            return cp437_to_unicode(byte);
        if (glyph.alternate != 0 && !caps_.enter_acs.empty()) {
            for (size_t i = 0; i + 1 < caps_.acs_map.size(); i += 2) {
                if (caps_.acs_map[i + 1] == glyph.alternate)
                    return vt100_line_character(caps_.acs_map[i]);
            }
        }
        return static_cast<unsigned char>(glyph.bytes[0]);
    }

    PtyCell look_of(const TextCell& cell) const {
        PtyCell look{};
        look.glyph = glyph_of(cell.character);
        int foreground = cell.attribute & 0x0F, background = (cell.attribute >> 4) & 0x07;
        look.blink = (cell.attribute & 0x80) != 0;
        if (settings_.colour) {
            look.foreground = foreground;
            look.background = background;
        } else {
            look.foreground = look.background = -1;
            look.reverse = background != 0;
            look.bold = foreground >= 8;
            look.underline = (foreground & 7) == 1;
        }
        return look;
    }

    TerminalCapabilities caps_;
    TerminalGlyphs glyphs_;
    WriterSettings settings_;
    TerminalShown shown_;
    ReplayScreen screen_;
};

TextScreen demo_model() {
    script_console("");
    draw_demo_screen();
    return screen_now();
}

void put_bytes(TextScreen& screen, int column, int row, uint8_t attribute, const char* bytes) {
    screen_move_to(&screen, column, row);
    screen.attribute = attribute;
    for (const char* p = bytes; *p != '\0'; p++)
        screen_put_byte(&screen, static_cast<uint8_t>(*p));
}

// Lines and shades beside the letters, digits and punctuation that some line-drawing sets
// replace, a row of shades to its last column, runs that end at every column near the edge, and
// a hidden cursor.
TextScreen lines_and_labels() {
    TextScreen screen;
    screen_reset(&screen, 0x1F);
    put_bytes(screen, 1, 1, 0x13, std::string(80, '\xb2').c_str());
    put_bytes(screen, 3, 1, 0x1E, "\xd6\xc4\xb7 Sensitivity \xd6\xc4\xb7");
    put_bytes(screen, 2, 3, 0x1F,
              "\xba"
              "Adjust\xcd"
              "GAME.EXE\xb3"
              "1\xdb\x19 0-9 ABCDEFG +,-.");
    put_bytes(screen, 2, 4, 0x1F, "\xc9\xcd\xcd\xcd\xbb  \x18\x19\x1a\x1b \x10\x11 \xf8\xf1\xe3");
    put_bytes(screen, 1, 6, 0x2E, std::string(78, 'x').c_str());
    put_bytes(screen, 79, 6, 0x2E, "yz");
    put_bytes(screen, 1, 7, 0x2E, std::string(79, '=').c_str());
    put_bytes(screen, 1, 8, 0x4F, std::string(80, ' ').c_str());
    put_bytes(screen, 1, 25, 0x70, std::string(79, '\xc4').c_str());
    screen.cursor_shape = CURSOR_NONE;
    return screen;
}

const char* const locales[] = {"C.UTF-8", "C"};

TEST(TerminalWriter, EveryEntryShowsTheModelWithOnlyWhatItsTerminalsShare) {
    TextScreen demo = demo_model();
    TextScreen lines = lines_and_labels();
    TextScreen edited = lines;
    put_bytes(edited, 40, 12, 0x1C, "\xc9\xcd\xcd\xbb edited");
    edited.cursor_shape = CURSOR_NORMAL;
    screen_move_to(&edited, 44, 12);
    for (const Entry& entry : entries) {
        for (const char* locale : locales) {
            SCOPED_TRACE(std::string(entry.name) + ", " + locale);
            WriterRun run(entry, locale);
            for (const TextScreen* model : {&demo, &lines, &edited, &demo}) {
                run.show(*model);
                EXPECT_EQ(run.differences(*model), "");
            }
            EXPECT_EQ(run.screen().faults(), std::vector<std::string>{});
        }
    }
}

// The repeat only ever follows a printable ASCII character printed from the plain set: a row of
// shades goes out glyph by glyph, a row of letters as one letter and the repeat.
TEST(TerminalWriter, RepeatsOnlyPlainAscii) {
    TextScreen screen;
    screen_reset(&screen, 0x07);
    put_bytes(screen, 1, 1, 0x13, std::string(80, '\xb2').c_str());
    put_bytes(screen, 1, 2, 0x13, std::string(80, 'x').c_str());
    screen.cursor_shape = CURSOR_NONE;
    WriterRun run(entries[0], "C.UTF-8");
    std::string bytes = run.show(screen);
    EXPECT_EQ(run.differences(screen), "");
    EXPECT_EQ(run.screen().faults(), std::vector<std::string>{});
    EXPECT_NE(bytes.find("x\033[79b"), std::string::npos);
    size_t shades = 0;
    for (size_t at = bytes.find("\xe2\x96\x93"); at != std::string::npos;
         at = bytes.find("\xe2\x96\x93", at + 1))
        shades++;
    EXPECT_EQ(shades, 80u);
}

// A change that does not show (a blank's foreground) sends nothing; the next visible change is
// written with the pen already set where its difference cannot be seen.
TEST(TerminalWriter, SendsNothingForChangesThatDoNotShow) {
    TextScreen before;
    screen_reset(&before, 0x17);
    put_bytes(before, 10, 10, 0x1E, "Configuration Completed?");
    before.cursor_shape = CURSOR_NONE;
    TextScreen after = before;
    put_bytes(after, 1, 5, 0x1C, std::string(80, ' ').c_str()); // red on blue blanks
    WriterRun run(entries[0], "C.UTF-8");
    run.show(before);
    EXPECT_EQ(run.show(after), "");
    put_bytes(after, 10, 10, 0x1A, "      ");
    EXPECT_EQ(run.show(after), "\033[10;10H\033[6X") << "the yellow pen erases as well";
    EXPECT_EQ(run.differences(after), "");
}

// The cursor of the model in the shape of the PC: through Ss, else the entry's very visible and
// normal cursors; hidden by civis, else parked in the bottom-right cell while the screen is
// browsed and brought to the field when a field is edited.
TEST(TerminalWriter, ShowsTheCursorAsTheEntryCan) {
    struct Case {
        const char* name;
        std::function<void(TerminalCapabilities&)> change;
        const char *block, *underline, *hidden;
    } cases[] = {{"Ss", [](TerminalCapabilities&) {}, "\033[1 q", "\033[3 q", "\033[?25l"},
                 {"cvvis and cnorm", [](TerminalCapabilities& c) { c.cursor_shape = ""; },
                  "\033[?12;25h", "\033[?12l\033[?25h", "\033[?25l"},
                 {"no civis", [](TerminalCapabilities& c) { c.hide_cursor = ""; }, "\033[1 q",
                  "\033[3 q", "\033[25;80H"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriterRun run(Entry{c.name, c.change}, "C.UTF-8");
        TextScreen screen;
        screen_reset(&screen, 0x07);
        screen_move_to(&screen, 30, 12);
        screen.cursor_shape = CURSOR_SOLID;
        EXPECT_NE(run.show(screen).find(c.block), std::string::npos);
        EXPECT_EQ(run.screen().cursor_column(), 30);
        EXPECT_EQ(run.screen().cursor_row(), 12);
        EXPECT_TRUE(run.screen().cursor_visible());
        screen.cursor_shape = CURSOR_NORMAL;
        EXPECT_NE(run.show(screen).find(c.underline), std::string::npos);
        screen.cursor_shape = CURSOR_NONE;
        EXPECT_EQ(run.show(screen), c.hidden);
        if (run.caps().hide_cursor.empty()) {
            EXPECT_EQ(run.screen().cursor_column(), 80);
            EXPECT_EQ(run.screen().cursor_row(), 25);
        } else {
            EXPECT_FALSE(run.screen().cursor_visible());
        }
    }
}

} // namespace
