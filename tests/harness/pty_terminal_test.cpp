// SPDX-License-Identifier: MIT
// The pty harness itself, against a shell whose output is known byte for byte.
#include "pty_terminal.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Runs short sh scripts in the terminal and checks the screen, the way of keys to the program, and
// both kinds of ending. Each test waits before it looks, since the screen advances only during a
// wait; the script helper leaves size and charset at their defaults.
PtyOptions shell(const std::string& script) {
    return PtyOptions{{"/bin/sh", "-c", script}, {}, {}};
}

TEST(PtyTerminal, ReadsGlyphsColoursCursorAndExitStatus) {
    // Red (ANSI 1) on blue (ANSI 4) blinking box corner, then bright white (ANSI 15) text, a
    // hidden cursor parked at (10, 3), and exit status 3.
    PtyTerminal terminal(shell("printf '\\033[31;44;5m\\342\\224\\214\\033[0m\\033[97mok"
                               "\\033[3;10H\\033[?25l'; exit 3"));
    // wait_exit() also drains the last output, so the screen is complete for the checks below.
    ASSERT_TRUE(terminal.wait_exit());
    EXPECT_EQ(terminal.exit_code(), 3);
    PtyCell corner = terminal.cell(1, 1);
    EXPECT_EQ(corner.glyph, U'\u250C');
    EXPECT_EQ(corner.foreground, 4) << "ANSI red is PC colour 4";
    EXPECT_EQ(corner.background, 1) << "ANSI blue is PC colour 1";
    EXPECT_TRUE(corner.blink);
    EXPECT_EQ(terminal.cell(2, 1).foreground, 15);
    EXPECT_FALSE(terminal.cell(2, 1).blink);
    // The script prints three glyphs, in columns 1 to 3, so column 4 keeps its initial state.
    EXPECT_EQ(terminal.cell(4, 1).foreground, -1) << "never coloured: the default";
    EXPECT_EQ(terminal.row_text(1).substr(0, 5), "\u250Cok");
    EXPECT_EQ(terminal.cursor_column(), 10);
    EXPECT_EQ(terminal.cursor_row(), 3);
    EXPECT_FALSE(terminal.cursor_visible());
    EXPECT_GE(terminal.bytes_written(), 30u);
}

TEST(PtyTerminal, FeedsKeysAndSeesTheTerminalMode) {
    PtyOptions options = shell("stty raw -echo; read -r line; echo \"got:$line\"; "
                               "[ \"$WARDEN_PROBE\" = yes ] && exit 0; exit 1");
    options.environment["WARDEN_PROBE"] = "yes";
    PtyTerminal terminal(options);
    // Keys sent before stty has run would still meet the echo and line editing of cooked mode.
    ASSERT_TRUE(terminal.wait_until([&] { return !terminal.cooked_mode(); }));
    terminal.send("abc\n");
    ASSERT_TRUE(terminal.wait_for_text("got:abc"));
    ASSERT_TRUE(terminal.wait_exit());
    EXPECT_EQ(terminal.exit_code(), 0) << "the given environment reaches the program";
    EXPECT_FALSE(terminal.cooked_mode()) << "the shell left the terminal raw";
}

TEST(PtyTerminal, StopsAHungProgramAndReportsItsSignal) {
    // exec puts sleep in the shell's place, so the signal sent to the child's pid ends sleep
    // itself.
    PtyTerminal terminal(shell("exec sleep 30"));
    // Shows that a timed-out wait leaves the program running and the terminal usable.
    EXPECT_FALSE(terminal.wait_exit(std::chrono::milliseconds(100)));
    terminal.send_signal(SIGTERM);
    ASSERT_TRUE(terminal.wait_exit());
    EXPECT_EQ(terminal.exit_signal(), SIGTERM);
    EXPECT_EQ(terminal.exit_code(), -1);
}

} // namespace
