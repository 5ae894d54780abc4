// SPDX-License-Identifier: MIT
// The exception file list page, run through the whole interactive mode over the scripted console:
// whole screens against the expected screens, the page keys in switch and list mode, and what
// the page leaves in working_record.
#include "config_record.h"
#include "interactive_fixture.h"
#include "scripted_console.h"

namespace {

std::string keys(std::initializer_list<KeyCode> codes) {
    return key_bytes(codes);
}

const std::string OPEN_EXCEPTIONS = keys({KEY_LEFT, KEY_ENTER});

using ExceptionPageTest = EditorPageTest;

TEST_F(ExceptionPageTest, DefaultScreensInColourAndMono) {
    run_to_end(OPEN_EXCEPTIONS);
    expect_screen(waiting(), "exception_default");
    EXPECT_EQ(waiting().cursor_shape, CURSOR_NONE);

    run_to_end(OPEN_EXCEPTIONS, 7);
    expect_screen(waiting(), "exception_mono");
}

// Lower-case names are stored in upper case; the line left keeps its text on screen, and line 10
// is numbered "10.".
TEST_F(ExceptionPageTest, NamesTypedOnFirstAndLastLine) {
    std::string to_line_10;
    for (int i = 0; i < 9; i++)
        to_line_10 += keys({KEY_DOWN});
    run_to_end(OPEN_EXCEPTIONS + keys({KEY_RIGHT, KEY_DOWN}) + "command.com" + to_line_10 +
               "wdset.exe");
    expect_screen(waiting(), "exception_names");
    EXPECT_EQ(waiting().cursor_x, 60);
    EXPECT_EQ(waiting().cursor_y, 20);
    EXPECT_EQ(name_text(0), "COMMAND.COM");
    EXPECT_EQ(name_text(9), "WDSET.EXE");
    for (int slot = 1; slot < 9; slot++)
        EXPECT_EQ(name_text(slot), "");
    EXPECT_EQ(working_record.flags, DEFAULT_FLAGS & ~FLAG_EXCEPTION_CHECK);
}

const uint8_t EXCEPT_FRAME = 0x30;
const uint8_t EXCEPT_MARK = 0x3F;
const ConfigFlags CHECK_OFF = DEFAULT_FLAGS & ~FLAG_EXCEPTION_CHECK;

struct ModeCase {
    const char* name;
    std::string keys; // after the page opened, on a record with the check off
    int cursor_row;   // 0: hidden (switch mode); else the line's row, cursor on column 51
    ConfigFlags flags;
    std::string first_name;
};

const ModeCase mode_cases[] = {
    {"UpInSwitchModeDoesNothing", keys({KEY_UP, KEY_ENTER}), 0, CHECK_OFF, ""},
    {"LeftTurnsCheckOn", keys({KEY_LEFT}), 0, DEFAULT_FLAGS, ""},
    {"DownEntersLineOne", keys({KEY_DOWN}), 11, CHECK_OFF, ""},
    {"UpOnLineOneBackToSwitch", keys({KEY_DOWN, KEY_UP}), 0, CHECK_OFF, ""},
    {"SwitchActsAgainAfterList", keys({KEY_DOWN, KEY_UP, KEY_LEFT}), 0, DEFAULT_FLAGS, ""},
    {"LeftRightInListMoveInName",
     keys({KEY_DOWN}) + "ab" + keys({KEY_LEFT, KEY_LEFT, KEY_RIGHT}) + "x", 11, CHECK_OFF, "AX"},
    {"EnterGoesToNextLine", keys({KEY_DOWN, KEY_ENTER}), 12, CHECK_OFF, ""},
    {"DownStopsAtLineTen",
     keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN,
           KEY_DOWN, KEY_DOWN, KEY_ENTER}),
     20, CHECK_OFF, ""},
    {"NameKeptWhenLineChanges", keys({KEY_DOWN}) + "ab" + keys({KEY_DOWN, KEY_UP}), 11, CHECK_OFF,
     "AB"},
};

void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.name;
}

class ExceptionModeTest : public EditorPageTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ExceptionModeTest, CursorMarkAndRecord) {
    const ModeCase& c = GetParam();
    ConfigRecord record = default_record();
    record.flags = CHECK_OFF;
    write_record(record);
    run_to_end(OPEN_EXCEPTIONS + c.keys);

    const TextScreen& screen = waiting();
    if (c.cursor_row == 0) {
        EXPECT_EQ(screen.cursor_shape, CURSOR_NONE);
    } else {
        EXPECT_EQ(screen.cursor_shape, CURSOR_NORMAL);
        EXPECT_EQ(screen.cursor_y, c.cursor_row);
    }
    // The mark is the switch box in the page's text colour; in list mode it is taken away.
    uint8_t box = c.cursor_row == 0 ? EXCEPT_MARK : EXCEPT_FRAME;
    for (int column = 67; column <= 70; column++) {
        EXPECT_EQ(cell_attribute(screen, column, 7), box) << "column " << column;
        EXPECT_EQ(cell_attribute(screen, column, 9), box) << "column " << column;
    }
    EXPECT_EQ(working_record.flags, c.flags);
    EXPECT_EQ(name_text(0), c.first_name);
}

INSTANTIATE_TEST_SUITE_P(Modes, ExceptionModeTest, ::testing::ValuesIn(mode_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Esc ends the page from either mode, keeping the switch and what was typed into a name.
TEST_F(ExceptionPageTest, EscKeepsChangesFromEitherMode) {
    run_to_end(OPEN_EXCEPTIONS + keys({KEY_RIGHT, KEY_DOWN}) + "abc" + keys({KEY_ESC}));
    EXPECT_EQ(name_text(0), "ABC");
    EXPECT_EQ(working_record.flags, CHECK_OFF);
    expect_screen(waiting(), "exception_left");
    EXPECT_EQ(waiting().cursor_shape, CURSOR_NONE);

    run_to_end(OPEN_EXCEPTIONS + keys({KEY_RIGHT, KEY_ESC}));
    EXPECT_EQ(working_record.flags, CHECK_OFF);
    expect_screen(waiting(), "exception_left");
}

} // namespace
