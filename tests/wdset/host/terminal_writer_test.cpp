// SPDX-License-Identifier: MIT
// The terminal's writer on its own, over capability sets made up for the purpose: every update is
// replayed through libvterm behind what a terminal claiming the entry does, and the screen it
// shows must look as the model does, with nothing sent that such terminals execute differently.
#include "cp437.h"
#include "demo_screen.h"
#include "screen_fixture.h"
#include "scripted_console.h"
#include "terminal_least.h"
#include "writer_replay.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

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
    for (const MadeUpEntry& entry : made_up_entries()) {
        for (const char* locale : locales) {
            SCOPED_TRACE(std::string(entry.name) + ", " + locale);
            WriterRun run(entry, locale);
            for (const TextScreen* model : {&demo, &lines, &edited, &demo}) {
                run.show(*model);
                EXPECT_EQ(run.differences(*model), "");
                EXPECT_EQ(run.cursor_difference(*model), "");
            }
            EXPECT_EQ(run.screen().faults(), std::vector<std::string>{});
        }
    }
}

// No repeat at all, which GNU screen and rxvt-unicode ignore and tmux carries out for ASCII only:
// a row of shades and a row of letters go out glyph by glyph.
TEST(TerminalWriter, SendsNoRepeat) {
    TextScreen screen;
    screen_reset(&screen, 0x07);
    put_bytes(screen, 1, 1, 0x13, std::string(80, '\xb2').c_str());
    put_bytes(screen, 1, 2, 0x13, std::string(80, 'x').c_str());
    screen.cursor_shape = CURSOR_NONE;
    WriterRun run(made_up_entries()[0], "C.UTF-8");
    std::string bytes = run.show(screen);
    EXPECT_EQ(run.differences(screen), "");
    EXPECT_EQ(run.screen().faults(), std::vector<std::string>{});
    EXPECT_NE(bytes.find(std::string(80, 'x')), std::string::npos);
    size_t shades = 0;
    for (size_t at = bytes.find("\xe2\x96\x93"); at != std::string::npos;
         at = bytes.find("\xe2\x96\x93", at + 1))
        shades++;
    EXPECT_EQ(shades, 80u);
}

// A change that does not show (a blank's foreground) sends nothing; the next visible change is
// written with the pen already set where its difference cannot be seen. Blanks on a coloured
// background are printed, never erased: an erase relies on bce, which screen lacks.
TEST(TerminalWriter, SendsNothingForChangesThatDoNotShow) {
    TextScreen before;
    screen_reset(&before, 0x17);
    put_bytes(before, 10, 10, 0x1E, "Configuration Completed?");
    before.cursor_shape = CURSOR_NONE;
    TextScreen after = before;
    put_bytes(after, 1, 5, 0x1C, std::string(80, ' ').c_str()); // red on blue blanks
    WriterRun run(made_up_entries()[0], "C.UTF-8");
    run.show(before);
    EXPECT_EQ(run.show(after), "");
    put_bytes(after, 10, 10, 0x1A, "      ");
    EXPECT_EQ(run.show(after), "\033[10;10H      ") << "the red pen prints the yellow blanks";
    EXPECT_EQ(run.differences(after), "");
}

// One of the program's screens as the fixtures hold it, with the cursor hidden.
TextScreen fixture_model(const char* name) {
    ExpectedScreen expected = load_expected_screen(SCREENS_FIXTURE_DIR, name);
    TextScreen screen;
    screen_reset(&screen, 0x07);
    for (int row = 0; row < SCREEN_ROWS; row++) {
        const std::string& text = expected.characters[row];
        size_t at = 0;
        for (int column = 0; column < SCREEN_COLUMNS && at < text.size(); column++) {
            unsigned char lead = static_cast<unsigned char>(text[at]);
            int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
            for (int i = 1; i < length; i++)
                code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
            at += static_cast<size_t>(length);
            int character = unicode_to_cp437(code);
            unsigned attribute = 0;
            std::sscanf(expected.attributes[row].c_str() + 2 * column, "%2X", &attribute);
            screen.cells[row][column] =
                TextCell{static_cast<uint8_t>(character < 0 ? '?' : character),
                         static_cast<uint8_t>(attribute)};
        }
    }
    screen.cursor_shape = CURSOR_NONE;
    return screen;
}

// The sanitizer build runs the least many times slower: there only the marked screens are
// checked against it, a tab's change and a switch's, which the savings below shape the most.
#if defined(__SANITIZE_ADDRESS__)
const bool SANITIZED = true;
#else
const bool SANITIZED = false;
#endif

// Each of the program's screens, from the first frame through pages, switches and a question,
// costs little more than the least byte string to it from the one before, as the terminal shows
// them: the line characters the locale has come from the line-drawing set where that is shorter,
// and a short unchanged gap is printed over rather than moved across. (Without either, a tab's
// change costs 1.09x to 1.3x its least.)
TEST(TerminalWriter, WritesEachOfTheProgramsScreensInFewBytes) {
    const struct {
        const char* name;
        bool checked_when_sanitized;
    } screens[] = {{"main_colour_tab0", false},   {"main_colour_tab1", true},
                   {"main_colour_tab2", false},   {"main_colour_tab3", false},
                   {"main_colour_tab0", false},   {"protection_default", false},
                   {"protection_changed", false}, {"main_repainted_tab1", false},
                   {"display_default", false},    {"display_changed", true},
                   {"question_leave", false}};
    WriterRun run(made_up_entries()[0], "C.UTF-8");
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        TextScreen model = fixture_model(screen.name);
        terminal_least::Screen before = terminal_least::screen_after(run.output());
        size_t written = run.show(model).size();
        ASSERT_EQ(run.differences(model), "");
        if (SANITIZED && !screen.checked_when_sanitized)
            continue;
        size_t least =
            terminal_least::least_string(before, terminal_least::screen_after(run.output())).size();
        EXPECT_LE(double(written), 1.05 * double(least))
            << written << " bytes written, the least is " << least;
    }
}

// The cursor of the model in the shape of the PC: through Ss, else the entry's very visible and
// normal cursors; hidden by civis, else parked in the bottom-right cell while the screen is
// browsed and brought to the field when a field is edited.
TEST(TerminalWriter, ShowsTheCursorAsTheEntryCan) {
    struct Case {
        const char* name;
        std::vector<std::string> changes;
        const char *block, *underline, *hidden;
    } cases[] = {{"Ss", {}, "\033[1 q", "\033[3 q", "\033[?25l"},
                 {"cvvis and cnorm", {"Ss@"}, "\033[?12;25h", "\033[?12l\033[?25h", "\033[?25l"},
                 {"no civis", {"civis@"}, "\033[1 q", "\033[3 q", "\033[25;80H"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriterRun run(MadeUpEntry{c.name, c.changes}, "C.UTF-8");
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
