// The terminal's writer on its own, over capability sets made up for the purpose: every update is
// replayed through libvterm behind what a terminal claiming the entry does, and the screen it
// shows must look as the model does, with nothing sent that such terminals execute differently.
#include "cp437.h"
#include "demo_screen.h"
#include "scripted_console.h"
#include "writer_replay.h"

#include <gtest/gtest.h>

#include <clocale>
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
