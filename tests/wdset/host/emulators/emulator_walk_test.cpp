// SPDX-License-Identifier: MIT
// The real wdset in real terminal emulators: tmux, and GNU screen inside tmux, with each TERM a
// user may have there, in a UTF-8 locale and in the C locale. One walk through every page and
// question; before every key the emulator's whole screen must show, cell by cell, what the
// program means to show (its own procedures' screen on the scripted console, in the terminal's
// terms). And the comparison itself tells a wrong screen from a right one.
#include "emulator_session.h"
#include "key_walk.h"
#include "terminal_forms.h"

#include "default_record.h"
#include "process.h"
#include "scripted_console.h"
#include "sensor_machine.h"
#include "wdset_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Duration = PtyTerminal::Duration;
const Duration KEY_WAIT_TIMEOUT(10000);
// How long the emulator's screen may take to show the program's drawing once it waits.
const Duration SHOW_TIMEOUT(3000);

struct EmulatorCase {
    Emulator emulator;
    const char* term;
    bool utf8;
};

std::string case_name(const EmulatorCase& c) {
    std::string name =
        std::string(emulator_name(c.emulator)) + "_" + c.term + "_" + (c.utf8 ? "utf8" : "C");
    for (char& ch : name)
        ch = ch == '-' ? '_' : ch;
    return name;
}

void PrintTo(const EmulatorCase& c, std::ostream* out) {
    *out << case_name(c);
}

std::vector<EmulatorCase> all_cases() {
    std::vector<EmulatorCase> cases;
    for (Emulator emulator : {Emulator::tmux, Emulator::screen})
        for (const char* term : {"xterm-256color", "xterm", "screen-256color", "tmux-256color",
                                 "rxvt-unicode-256color", "vt220"})
            for (bool utf8 : {true, false})
                cases.push_back({emulator, term, utf8});
    return cases;
}

// The emulator's screen as it shows the intended one; the cursor's shape is left out: tmux
// shows the shape only through its own terminal's capabilities, which the program's entry
// does not describe.
std::string shown_difference(PtyTerminal& view, const ShownScreen& intended,
                             const TerminalEntry& entry, ShownScreen* seen) {
    *seen = what_shows(shown_on_terminal(view), entry);
    seen->cursor_shape = intended.cursor_shape;
    return first_difference(*seen, intended);
}

// Waits until the emulator's screen shows the intended one; the difference when it does not
// within the time.
std::string wait_for_screen(PtyTerminal& view, const ShownScreen& intended,
                            const TerminalEntry& entry) {
    ShownScreen seen;
    std::string difference;
    view.wait_until(
        [&] {
            difference = shown_difference(view, intended, entry, &seen);
            return difference.empty();
        },
        SHOW_TIMEOUT);
    if (difference.empty())
        return "";
    return std::to_string(differing_cells(seen, intended)) + " cells differ; first " + difference +
           "\nemulator:\n" + screen_rows(seen) + "intended:\n" + screen_rows(intended);
}

ShownScreen meant_on(const TextScreen& screen, const TerminalEntry& entry) {
    return what_shows(intended_on(screen, entry), entry);
}

bool process_gone(pid_t pid) {
    std::string stat = file_exists("/proc/" + std::to_string(pid) + "/stat")
                           ? read_file("/proc/" + std::to_string(pid) + "/stat")
                           : "";
    size_t end = stat.rfind(')');
    return end == std::string::npos || stat.compare(end + 2, 1, "Z") == 0;
}

class EmulatorWalk : public ::testing::TestWithParam<EmulatorCase> {};

TEST_P(EmulatorWalk, ShowsEveryScreenAsMeant) {
    const EmulatorCase& c = GetParam();
    TerminalEntry entry = terminal_entry(c.term, c.utf8);
    IntendedWalk intended = intended_walk(entry.colours > 0 ? 3 : 7);
    const std::vector<WalkKey>& walk = key_walk();
    ASSERT_EQ(intended.screens.size(), walk.size());

    SensorMachine machine;
    ASSERT_EQ(machine.start({"--word", "FBFF"}).exit_status, 0);
    WdsetFolder folder;
    write_file(folder.config, default_record_bytes());
    EmulatorSession session(
        c.emulator, {folder.program},
        {{"TERM", c.term}, {"LC_ALL", c.utf8 ? "C.UTF-8" : "C"}, {"WARDEN_DOSVM", machine.path()}});
    pid_t program = session.program();
    PtyTerminal& view = session.view();
    long reads_before = 0;
    for (size_t step = 0; step < walk.size(); step++) {
        std::string before =
            step == 0 ? "before the first key"
                      : "after key " + std::to_string(step) + " (" + walk[step - 1].name + ")";
        ASSERT_TRUE(view.wait_until(
            [&] { return read_calls(program) > reads_before && waiting_for_key(program); },
            KEY_WAIT_TIMEOUT))
            << "the program does not wait for a key " << before;
        std::string difference =
            wait_for_screen(view, meant_on(intended.screens[step], entry), entry);
        if (!difference.empty())
            FAIL() << "the screen " << before << ": " << difference;
        // In tmux the pane holds the program's own cells, which tell what it drew in the
        // line-drawing set; behind screen it holds screen's drawing instead.
        if (c.emulator == Emulator::tmux) {
            std::string misuse = misuse_of_line_drawing(session.pane_cells(), entry);
            if (!misuse.empty())
                FAIL() << "the screen " << before << ": " << misuse;
        }
        reads_before = read_calls(program);
        session.type(walk[step].terminal_bytes);
    }
    ASSERT_TRUE(view.wait_until([&] { return process_gone(program); }, KEY_WAIT_TIMEOUT))
        << "the program does not end after the last question";
    EXPECT_EQ(read_file(folder.config), intended.saved_config);
}

INSTANTIATE_TEST_SUITE_P(Emulators, EmulatorWalk, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) { return case_name(info.param); });

// The checks through the same emulators report a screen drawn wrong, and pass it drawn right:
// a row of a shade character sent as one character and the repeat command (which tmux applies
// to ASCII only and screen not at all), or in full; a blank and a letter printed in the
// line-drawing set (tmux shows them as they are, other emulators as other glyphs), or after it.
struct SelfCheck {
    Emulator emulator;
    const char* name;
    std::string row_sent;  // UTF-8 and control sequences
    std::string row_meant; // code page 437
    bool wrong;
};

void PrintTo(const SelfCheck& c, std::ostream* out) {
    *out << emulator_name(c.emulator) << " " << c.name;
}

const std::string SHADE_ROW(SCREEN_COLUMNS, '\xB2');
const std::string SHADE_ROW_IN_FULL = [] {
    std::string row;
    for (int column = 0; column < SCREEN_COLUMNS; column++)
        row += "▓";
    return row;
}();
const std::string BLANKS(SCREEN_COLUMNS - 3, ' ');

const SelfCheck self_checks[] = {
    {Emulator::tmux, "repeat", "▓\033[79b", SHADE_ROW, true},
    {Emulator::tmux, "full_row", SHADE_ROW_IN_FULL, SHADE_ROW, false},
    {Emulator::screen, "repeat", "▓\033[79b", SHADE_ROW, true},
    {Emulator::screen, "full_row", SHADE_ROW_IN_FULL, SHADE_ROW, false},
    {Emulator::tmux, "letter_in_line_set", "\033(0x A\033(B" + BLANKS, "\xB3 A" + BLANKS, true},
    {Emulator::tmux, "letter_after_line_set", "\033(0x\033(B A" + BLANKS, "\xB3 A" + BLANKS, false},
};

class EmulatorSelfCheck : public ::testing::TestWithParam<SelfCheck> {};

TEST_P(EmulatorSelfCheck, ToldApartFromAWrongScreen) {
    const SelfCheck& c = GetParam();
    const uint8_t YELLOW_ON_BLUE = 0x1E;
    TextScreen meant;
    screen_reset(&meant, YELLOW_ON_BLUE);
    for (int column = 0; column < SCREEN_COLUMNS; column++)
        meant.cells[0][column].character = static_cast<uint8_t>(c.row_meant[column]);
    for (int column = 0; column < 3; column++)
        meant.cells[SCREEN_ROWS - 1][column].character = static_cast<uint8_t>("END"[column]);
    meant.cursor_shape = CURSOR_NONE;

    // Every cell written, so that no emulator's way of erasing comes in.
    std::string blank_row(SCREEN_COLUMNS, ' ');
    std::string bytes = "\033[?25l\033[93;44m\033[H" + c.row_sent;
    for (int line = 2; line < SCREEN_ROWS; line++)
        bytes += "\r\n" + blank_row;
    bytes += "\r\nEND" + blank_row.substr(3);
    TempDirectory directory;
    write_file(directory.file("screen"), bytes);
    EmulatorSession session(c.emulator,
                            {"sh", "-c", "cat \"$0\"; exec sleep 600", directory.file("screen")},
                            {{"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}});
    TerminalEntry entry = terminal_entry("xterm-256color", true);
    ASSERT_TRUE(session.view().wait_for_text("END"));
    std::string difference = wait_for_screen(session.view(), meant_on(meant, entry), entry);
    if (c.emulator == Emulator::tmux && difference.empty())
        difference = misuse_of_line_drawing(session.pane_cells(), entry);
    if (c.wrong)
        EXPECT_NE(difference, "") << "a wrong screen passed as right";
    else
        EXPECT_TRUE(difference.empty()) << difference;
}

INSTANTIATE_TEST_SUITE_P(Emulators, EmulatorSelfCheck, ::testing::ValuesIn(self_checks),
                         [](const auto& info) {
                             return std::string(emulator_name(info.param.emulator)) + "_" +
                                    info.param.name;
                         });

// What tmux's capture says was drawn in the line-drawing set, read cell by cell: SGR sequences
// take no cell, the set's state goes on across rows, and only the entry's line glyphs pass.
TEST(LineDrawingCapture, NamesTheFirstCellThatIsNoLineGlyph) {
    TerminalEntry entry{"xterm", 8, "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", false};
    const struct {
        const char* capture;
        const char* misuse;
    } cases[] = {
        {"\016lqqk\017 AB\n\016x\017 A \016x\017", ""},
        {"\033[31m\016lqk\033[44mx\017 ", ""},
        {"\016lqk \017A", "' ' at (4, 1) drawn in the line-drawing set"},
        {"ab\016q\n\033[1mqA\017", "'A' at (2, 2) drawn in the line-drawing set"},
        {"\u2502\016q\017\u2502\0160", "'0' at (4, 1) drawn in the line-drawing set"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(misuse_of_line_drawing(c.capture, entry), c.misuse) << c.capture;
}

} // namespace
