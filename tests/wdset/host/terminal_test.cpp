// SPDX-License-Identifier: MIT
// The terminal backend end to end: the demo program runs in a pty and the screen is read back
// through libvterm, cell by cell against the model that the same drawing gives.
#include "cp437.h"
#include "demo_screen.h"
#include "process.h"
#include "pty_terminal.h"
#include "scripted_console.h"
#include "terminal_keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

using std::chrono::milliseconds;

TextScreen demo_model() {
    script_console("");
    draw_demo_screen();
    return screen_now();
}

std::string repeat(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; i++)
        repeated += text;
    return repeated;
}

PtyOptions demo(std::vector<std::string> arguments = {}) {
    PtyOptions options;
    // A sanitizer build's own fault handler would end the demo by exit rather than by the signal.
    options.environment["ASAN_OPTIONS"] = "handle_segv=0:handle_abort=0";
    options.argv = {CONSOLE_DEMO};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    return options;
}

// Waits until the demo has drawn its screen and sits at its first key read.
void wait_drawn(PtyTerminal& terminal) {
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.cursor_row() == 22; }))
        << terminal.screen_text();
    ASSERT_TRUE(terminal.wait_settled());
}

// Every cell the terminal shows that differs from the model, as text for the failure report.
std::string differences(const PtyTerminal& terminal, const TextScreen& model) {
    std::string report;
    int count = 0;
    for (int row = 1; row <= SCREEN_ROWS; row++) {
        for (int column = 1; column <= SCREEN_COLUMNS; column++) {
            const TextCell& expected = *screen_cell(&model, column, row);
            PtyCell shown = terminal.cell(column, row);
            PtyCell wanted{};
            wanted.glyph = cp437_to_unicode(expected.character);
            wanted.foreground = expected.attribute & 0x0F;
            wanted.background = (expected.attribute >> 4) & 0x07;
            wanted.blink = (expected.attribute & 0x80) != 0;
            if (cells_look_alike(shown, wanted) || ++count > 8)
                continue;
            char line[160];
            std::snprintf(line, sizeof line,
                          "(%d, %d): byte %02X attribute %02X, shown U+%04X fg %d bg %d blink %d\n",
                          column, row, expected.character, expected.attribute,
                          static_cast<unsigned>(shown.glyph), shown.foreground, shown.background,
                          shown.blink);
            report += line;
        }
    }
    if (count > 8)
        report += std::to_string(count) + " cells differ in all\n";
    return report;
}

TEST(TerminalScreen, ShowsTheModelCellByCell) {
    TextScreen model = demo_model();
    PtyTerminal terminal(demo());
    wait_drawn(terminal);
    EXPECT_EQ(differences(terminal, model), "");
    EXPECT_EQ(terminal.cursor_column(), model.cursor_x);
    EXPECT_EQ(terminal.cursor_row(), model.cursor_y);
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_EQ(terminal.cursor_shape(), 1) << "CURSOR_SOLID is a block";
    EXPECT_EQ(terminal.bell_count(), bell_count());
    EXPECT_EQ(terminal.row_text(20).substr(0, 24), "░▒▓█▄▌▐▀");
}

TEST(TerminalScreen, ShowsEachCursorShape) {
    PtyTerminal terminal(demo());
    wait_drawn(terminal);
    terminal.send("n");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.cursor_shape() == 2; }))
        << "CURSOR_NORMAL is an underline";
    EXPECT_TRUE(terminal.cursor_visible());
    terminal.send("h");
    ASSERT_TRUE(terminal.wait_until([&] { return !terminal.cursor_visible(); }));
    terminal.send(std::string(1, 0x1b));
    ASSERT_TRUE(terminal.wait_for_text("key 001B"));
    EXPECT_FALSE(terminal.cursor_visible()) << "stays hidden while the screen changes";
}

// Without colours, attributes show as on a monochrome adapter: a background reversed, a bright
// foreground bold, foreground 1 underlined, bit 7 blinking, all in the terminal's own colours.
TEST(TerminalScreen, WithoutColoursShowsAttributesInMonochrome) {
    TextScreen model = demo_model();
    PtyOptions options = demo();
    options.environment["NO_COLOR"] = "1";
    PtyTerminal terminal(options);
    wait_drawn(terminal);
    int wrong = 0;
    for (int row = 1; row <= 4; row++) {
        for (int column = 1; column <= SCREEN_COLUMNS; column++) {
            uint8_t attribute = screen_cell(&model, column, row)->attribute;
            PtyCell shown = terminal.cell(column, row);
            bool right =
                shown.glyph == cp437_to_unicode(screen_cell(&model, column, row)->character) &&
                shown.foreground == -1 && shown.background == -1 &&
                shown.reverse == ((attribute & 0x70) != 0) &&
                shown.bold == ((attribute & 0x08) != 0) &&
                shown.underline == ((attribute & 0x07) == 1) &&
                shown.blink == ((attribute & 0x80) != 0);
            if (!right && ++wrong <= 5)
                ADD_FAILURE() << "cell (" << column << ", " << row << ") attribute "
                              << static_cast<int>(attribute);
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(TerminalScreen, RedrawsWhatAShrunkTerminalLost) {
    TextScreen model = demo_model();
    PtyTerminal terminal(demo());
    wait_drawn(terminal);
    terminal.resize(40, 10);
    ASSERT_TRUE(terminal.wait_settled());
    terminal.resize(80, 25);
    terminal.wait_until([&] { return differences(terminal, model).empty(); });
    EXPECT_EQ(differences(terminal, model), "");
}

// Where the locale cannot show code page 437, lines come from the terminal's alternate
// character set (double lines as single ones, shades as its checkerboard) and what even that
// lacks from ASCII stand-ins; letters and digits always show as themselves.
TEST(TerminalScreen, DrawsLinesAndLettersInAnyLocale) {
    const struct {
        const char* term;
        const char* locale;
    } cases[] = {{"xterm-256color", "C"},
                 {"linux", "C"},
                 {"screen", "C"},
                 {"tmux-256color", "C"},
                 {"xterm-256color", "POSIX"}};
    TextScreen model = demo_model();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + c.locale);
        PtyOptions options = demo();
        options.environment["TERM"] = c.term;
        options.environment["LC_ALL"] = c.locale;
        PtyTerminal terminal(options);
        wait_drawn(terminal);
        EXPECT_EQ(terminal.row_text(8).substr(0, 4 + 3 * 30), "    ┌" + repeat("─", 28) + "┐");
        EXPECT_EQ(terminal.row_text(9).substr(0, 4 + 3 + 16), "    │ Blinking yellow");
        EXPECT_EQ(terminal.row_text(12).substr(4, 3), "└");
        EXPECT_EQ(terminal.row_text(20).substr(0, 3), "▒") << "light shade as the checkerboard";
        EXPECT_NE(terminal.row_text(20).find(" shading and blocks"), std::string::npos);
        int wrong = 0;
        for (int row = 1; row <= 4; row++) {
            for (int column = 1; column <= SCREEN_COLUMNS; column++) {
                uint8_t byte = screen_cell(&model, column, row)->character;
                if (byte > 0x20 && byte < 0x7F && terminal.cell(column, row).glyph != byte &&
                    ++wrong <= 3)
                    ADD_FAILURE() << "byte " << int(byte) << " at (" << column << ", " << row
                                  << ") shows U+" << std::hex
                                  << int(terminal.cell(column, row).glyph);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Below 80 x 25 the program shows a short centred notice of the size it needs and has, takes
// no key as a command, and draws its screen as soon as the terminal is large enough.
TEST(TerminalScreen, BelowItsSizeShowsANoticeAndTakesNoKeys) {
    TextScreen model = demo_model();
    PtyOptions options = demo();
    options.columns = 60;
    options.rows = 20;
    PtyTerminal terminal(options);
    ASSERT_TRUE(terminal.wait_for_text("needs 80 × 25")) << terminal.screen_text();
    ASSERT_TRUE(terminal.wait_settled());
    EXPECT_NE(terminal.row_text(10).find("WDSET needs 80 × 25"), std::string::npos)
        << terminal.screen_text();
    EXPECT_NE(terminal.row_text(11).find("this terminal is 60 × 20"), std::string::npos);
    EXPECT_EQ(terminal.row_text(10).find("WDSET"), (60 - 19) / 2u) << "centred";
    ASSERT_TRUE(terminal.press("x"));
    terminal.resize(100, 30);
    ASSERT_TRUE(terminal.wait_until([&] { return differences(terminal, model).empty(); }))
        << differences(terminal, model) << terminal.screen_text();
    EXPECT_EQ(terminal.row_text(24).find("key"), std::string::npos) << "the x was no key";
    EXPECT_EQ(terminal.row_text(1).find("needs"), std::string::npos);
    terminal.send("y");
    EXPECT_TRUE(terminal.wait_for_text("key 0079"));
}

// Keys as the terminal sends them arrive as the program's key codes; Ctrl-C is a key like any
// other, and Shift-F6, Alt-2 and Ctrl-Left come with the scan codes of the combination.
TEST(TerminalScreen, DeliversDecodedKeys) {
    const struct {
        const char* bytes;
        const char* shown;
    } keys[] = {{"\033[A", "key 4800"},  {"\033OH", "key 4700"},   {"\033[21~", "key 4400"},
                {"\x7f", "key 0008"},    {"\033", "key 001B"},     {"\xc3\xa9", "key 0082"},
                {"\033[3~", "key 5300"}, {"\x03", "key 0003"},     {"\033[17;2~", "key 5900"},
                {"\0332", "key 7900"},   {"\033[1;5D", "key 7300"}};
    PtyTerminal terminal(demo());
    wait_drawn(terminal);
    for (const auto& key : keys) {
        terminal.send(key.bytes);
        EXPECT_TRUE(terminal.wait_until([&] { return terminal.row_text(24).find(key.shown) == 0; },
                                        milliseconds(2000)))
            << "sent " << testing::PrintToString(std::string(key.bytes)) << ", row 24 shows "
            << terminal.row_text(24);
        terminal.send("x"); // a key between, so that the same code twice still shows a change
        ASSERT_TRUE(
            terminal.wait_until([&] { return terminal.row_text(24).find("key 0078") == 0; }));
    }
}

// An Esc is a key of its own only when nothing follows it within the Esc delay: the rest of a
// sequence that comes within the delay makes one key with it, though the program read the Esc
// alone; a lone Esc comes as Esc once the delay is over, and not before.
TEST(TerminalScreen, TellsALoneEscFromASplitSequenceByTheDelay) {
    using Clock = std::chrono::steady_clock;
    const milliseconds delay(ESC_DELAY_MS);
    PtyTerminal terminal(demo());
    wait_drawn(terminal);
    // A split whose second half this test itself sent late proves nothing: it is tried again.
    bool in_time = false;
    for (int attempt = 0; attempt < 5 && !in_time; attempt++) {
        terminal.send("\033");
        Clock::time_point esc_sent = Clock::now();
        std::this_thread::sleep_for(delay / 3); // the program reads the Esc alone meanwhile
        terminal.send("[A");
        in_time = Clock::now() - esc_sent < delay * 3 / 4;
        ASSERT_TRUE(terminal.wait_settled());
        if (in_time) {
            EXPECT_EQ(terminal.row_text(24).find("key 4800"), 0u)
                << "Esc, then [A within the delay, gave " << terminal.row_text(24);
        }
        ASSERT_TRUE(terminal.press("x"));
    }
    EXPECT_TRUE(in_time) << "the test never sent the rest within the delay";

    Clock::time_point esc_sent = Clock::now();
    terminal.send("\033");
    ASSERT_TRUE(terminal.wait_until([&] { return terminal.row_text(24).find("key 001B") == 0; }));
    EXPECT_GE(Clock::now() - esc_sent, delay) << "the lone Esc came before the delay was over";
}

// However the program ends, the terminal is left as the shell had it: cooked mode, the cursor
// shown, the shell's own screen back.
TEST(TerminalScreen, RestoresTheTerminalOnEveryWayOut) {
    const struct {
        const char* way;
        int signal_to_send;
        const char* key;
        int ending_signal;
    } ways[] = {{"quit", 0, "q", 0},
                {"SIGTERM", SIGTERM, "", SIGTERM},
                {"SIGINT", SIGINT, "", SIGINT},
                {"SIGHUP", SIGHUP, "", SIGHUP},
                {"crash", 0, "s", SIGSEGV},
                {"abort", 0, "a", SIGABRT}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        PtyTerminal terminal(demo());
        wait_drawn(terminal);
        ASSERT_FALSE(terminal.cooked_mode()) << "the demo reads keys raw";
        if (way.signal_to_send != 0)
            terminal.send_signal(way.signal_to_send);
        terminal.send(way.key);
        ASSERT_TRUE(terminal.wait_exit());
        EXPECT_EQ(terminal.exit_signal(), way.ending_signal);
        if (way.ending_signal == 0) {
            EXPECT_EQ(terminal.exit_code(), 0);
        }
        EXPECT_TRUE(terminal.cooked_mode());
        EXPECT_TRUE(terminal.cursor_visible());
        EXPECT_EQ(terminal.row_text(1).find("☺"), std::string::npos)
            << "the shell's screen is back";
    }
}

// A message written just before exit() was never shown by a key read; it still reaches the
// shell's screen, below what the program's screen held.
TEST(TerminalScreen, LastMessageBeforeExitStaysReadable) {
    PtyTerminal terminal(demo());
    wait_drawn(terminal);
    terminal.send("e");
    ASSERT_TRUE(terminal.wait_exit());
    EXPECT_EQ(terminal.exit_code(), 1);
    EXPECT_TRUE(terminal.cooked_mode());
    std::string shell_screen = terminal.screen_text();
    EXPECT_NE(shell_screen.find("Fatal message."), std::string::npos) << shell_screen;
    EXPECT_NE(shell_screen.find("╔═"), std::string::npos) << "the screen as the program left it";
}

TEST(TerminalScreen, ASignalIgnoredAtStartStaysIgnored) {
    PtyOptions options = demo();
    options.argv = {"/bin/sh", "-c", std::string("trap '' HUP; exec ") + CONSOLE_DEMO};
    PtyTerminal terminal(options);
    wait_drawn(terminal);
    terminal.send_signal(SIGHUP);
    terminal.send("x");
    ASSERT_TRUE(terminal.wait_for_text("key 0078")) << "still running, still on its screen";
    EXPECT_FALSE(terminal.cooked_mode());
}

// Before the screen is taken, output is text in the locale's encoding; clearing sends the
// terminal's clear only to a terminal.
TEST(LineMode, WritesTextInTheLocaleEncoding) {
    PtyTerminal terminal(demo({"line"}));
    ASSERT_TRUE(terminal.wait_exit());
    EXPECT_EQ(terminal.exit_code(), 0);
    EXPECT_NE(terminal.output().find("╔═╗ line ░▒▓ mode"), std::string::npos);
    EXPECT_EQ(terminal.output().find("\033[H\033[2J"), 0u) << "cleared first";
    EXPECT_EQ(terminal.output().find("\033[?1049h"), std::string::npos) << "no full screen";

    RunResult piped = run_program({CONSOLE_DEMO, "line"}); // in C.UTF-8
    ASSERT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_EQ(piped.out.substr(0, piped.out.find('\n') + 1), "╔═╗ line ░▒▓ mode\n");
}

TEST(LineMode, VideoModeFollowsTheTerminalsColours) {
    const struct {
        const char* name;
        const char* value;
        const char* expected;
    } cases[] = {{"WARDEN_NOTHING", "", "video mode 3"},
                 {"NO_COLOR", "1", "video mode 7"},
                 {"NO_COLOR", "", "video mode 3"},
                 {"TERM", "vt100", "video mode 7"}};
    for (const auto& c : cases) {
        PtyOptions options = demo({"line"});
        options.environment[c.name] = c.value;
        PtyTerminal terminal(options);
        ASSERT_TRUE(terminal.wait_exit());
        EXPECT_NE(terminal.output().find(c.expected), std::string::npos)
            << c.name << "=" << c.value << ": " << terminal.output();
    }
}

} // namespace
