// The warning message page and the exception file list page, run through the whole interactive
// mode over the scripted console: whole screens against the expected screens, the page keys, and
// what each page leaves in working_record.
#include "config_record.h"
#include "default_record.h"
#include "screens_support.h"
#include "scripted_console.h"

#include <cstring>
#include <fstream>

namespace {

std::string keys(std::initializer_list<KeyCode> codes) {
    return key_bytes(codes);
}

const std::string OPEN_MESSAGE = keys({KEY_RIGHT, KEY_RIGHT, KEY_ENTER});
const std::string OPEN_EXCEPTIONS = keys({KEY_LEFT, KEY_ENTER});

std::string message_text() {
    return std::string(working_record.warning_message,
                       strnlen(working_record.warning_message, WARNING_MESSAGE_SIZE));
}

std::string name_text(int slot) {
    return std::string(working_record.exception_names[slot],
                       strnlen(working_record.exception_names[slot], EXCEPTION_SLOT_SIZE));
}

class EditorPageTest : public ScreensTest {
  protected:
    // A complete WARDEN.CFG holding the built-in record changed by the caller.
    void write_record(const ConfigRecord& record) {
        std::ofstream out(directory + "/WARDEN.CFG", std::ios::binary);
        out.write(reinterpret_cast<const char*>(&record), sizeof record);
    }
    ConfigRecord default_record() const { return working_record; }

    // The screen while the program waits for the key after the script.
    const TextScreen& waiting() { return screen_now(); }

    // The program is left waiting for a key; its file is closed for the next run.
    void run_to_end(const std::string& script, int video_mode = 3) {
        EXPECT_FALSE(run(script, video_mode)) << "the program left before the script ended";
        if (config_file != nullptr)
            std::fclose(config_file);
        config_file = nullptr;
    }
};

using MessagePageTest = EditorPageTest;

TEST_F(MessagePageTest, DefaultScreensInColourAndMono) {
    run_to_end(OPEN_MESSAGE);
    expect_screen(waiting(), "message_default");
    EXPECT_EQ(waiting().cursor_x, 23);
    EXPECT_EQ(waiting().cursor_y, 12);
    EXPECT_EQ(waiting().cursor_shape, CURSOR_NORMAL);

    run_to_end(OPEN_MESSAGE, 7);
    expect_screen(waiting(), "message_mono");
}

// Forty characters fill the input line and the whole field, without terminator; neither typing
// over them nor inserting into them reaches the first exception name behind the field.
TEST_F(MessagePageTest, FortyCharactersStopAtTheField) {
    ConfigRecord record = default_record();
    std::strcpy(record.exception_names[0], "KEEPME.TXT");
    write_record(record);

    std::string forty;
    for (int i = 0; i < 4; i++)
        forty += "abcdefghij";
    run_to_end(OPEN_MESSAGE + forty);
    expect_screen(waiting(), "message_full");
    EXPECT_EQ(waiting().cursor_x, 63);
    EXPECT_EQ(message_text(), forty);
    EXPECT_EQ(name_text(0), "KEEPME.TXT");

    run_to_end(OPEN_MESSAGE + forty + "zz" + keys({KEY_INSERT, KEY_HOME}) + "XYZ" +
               keys({KEY_END}) + "q");
    EXPECT_EQ(message_text(), "XYZ" + forty.substr(0, 37));
    EXPECT_EQ(name_text(0), "KEEPME.TXT");
}

// Enter and Esc both end the page with the text as typed (lower case kept); the main screen is
// drawn again with the Message tab selected and the cursor hidden.
TEST_F(MessagePageTest, EnterAndEscKeepTheText) {
    for (KeyCode leave : {KEY_ENTER, KEY_ESC}) {
        run_to_end(OPEN_MESSAGE + "new" + keys({leave}));
        EXPECT_EQ(message_text(), "new" + std::string(DEFAULT_WARNING_MESSAGE).substr(3))
            << "leave key " << leave;
        expect_screen(waiting(), "message_left");
        EXPECT_EQ(waiting().cursor_shape, CURSOR_NONE);
    }
}

// Up and Down start the editor afresh: cursor on the first column, normal shape, overwrite mode.
TEST_F(MessagePageTest, UpAndDownRestartTheEditor) {
    for (KeyCode restart : {KEY_UP, KEY_DOWN}) {
        run_to_end(OPEN_MESSAGE + "ab" + keys({KEY_INSERT, restart}));
        EXPECT_EQ(waiting().cursor_x, 23);
        EXPECT_EQ(waiting().cursor_y, 12);
        EXPECT_EQ(waiting().cursor_shape, CURSOR_NORMAL);

        run_to_end(OPEN_MESSAGE + "ab" + keys({KEY_INSERT, restart}) + "X");
        EXPECT_EQ(message_text(), "Xb" + std::string(DEFAULT_WARNING_MESSAGE).substr(2));
    }
}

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
