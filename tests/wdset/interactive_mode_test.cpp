// SPDX-License-Identifier: MIT
// The interactive mode over the scripted console: the tab loop's keys, the three questions and
// their answers, and the end sequence for every combination of sensor and change.
#include "interactive_fixture.h"
#include "interactive_mode.h"
#include "scripted_console.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

const uint8_t TAB_SELECTED_COLOUR = 0x0E;
const uint8_t QUESTION = 0x4F;
const int TAB_COLUMNS[4] = {5, 24, 43, 62};
const char* const SECOND_DESCRIPTION_LINES[4] = {
    " Adjust WARDEN Sensor program sensitivity level.",
    " WARDEN face mark and Sign On Screen.",
    " This message will be displayed when Sensor detects a virus.",
    " WARDEN will not monitor these files during execution.",
};

// The tab drawn selected on a screen, -1 when none or more than one is.
int selected_tab(const TextScreen& screen) {
    int selected = -1;
    for (int tab = 0; tab < 4; tab++) {
        if (cell_attribute(screen, TAB_COLUMNS[tab], 3) != TAB_SELECTED_COLOUR)
            continue;
        if (selected != -1)
            return -1;
        selected = tab;
    }
    return selected;
}

using InteractiveTest = ScreensTest;

struct TabCase {
    const char* name;
    std::vector<KeyCode> keys;
    int selected;
};

class TabLoopTest : public ScreensTest, public ::testing::WithParamInterface<TabCase> {};

// Left and Right move over the four tabs with wrap-around; every other key on the tab row keeps
// the current tab. The key wait after the keys shows that tab selected with its description.
TEST_P(TabLoopTest, KeysSelectTab) {
    const TabCase& c = GetParam();
    std::string script;
    for (KeyCode key : c.keys)
        script += key_bytes({key});
    ASSERT_TRUE(run(script + key_bytes({KEY_ESC, 'Y'}))) << failure;
    const TextScreen& screen = key_wait_snapshots().at(c.keys.size());
    EXPECT_EQ(selected_tab(screen), c.selected);
    EXPECT_EQ(cell_text(screen, 9, 23, 65),
              std::string(SECOND_DESCRIPTION_LINES[c.selected]).append(65, ' ').substr(0, 65));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TabLoopTest,
    ::testing::Values(TabCase{"Start", {}, 0}, TabCase{"Right", {KEY_RIGHT}, 1},
                      TabCase{"RightWrapsToFirst", {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT}, 0},
                      TabCase{"LeftWrapsToLast", {KEY_LEFT}, 3},
                      TabCase{"LeftTwice", {KEY_LEFT, KEY_LEFT}, 2},
                      TabCase{"OtherKeysIgnored",
                              {KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_HOME, 'a', KEY_BACKSPACE, 0x3B00},
                              1}),
    [](const auto& info) { return std::string(info.param.name); });

// Esc, then N: the question box goes, the same tab stays selected and its description returns.
TEST_F(InteractiveTest, EscThenNoKeepsTab) {
    ASSERT_TRUE(run(key_bytes({KEY_RIGHT, KEY_ESC, 'N', KEY_ESC, 'Y'}))) << failure;
    const auto& waits = key_wait_snapshots();
    expect_screen(waits.at(2), "question_leave", {10, 11, 12, 13, 14});
    expect_screen(waits.at(3), "main_repainted_tab1");
    EXPECT_EQ(selected_tab(waits.at(3)), 1);
}

// A page visit repaints the whole main screen, and the tab it came from is selected again.
TEST_F(InteractiveTest, PageVisitRepaintsMainScreen) {
    write_config(DEFAULT_FLAGS);
    ASSERT_TRUE(run(key_bytes({KEY_RIGHT, KEY_ENTER, KEY_ESC, KEY_ESC, 'Y'}))) << failure;
    expect_screen(key_wait_snapshots().at(3), "main_repainted_tab1");
}

struct AnswerCase {
    const char* name;
    std::string answer_bytes; // typed at the leave question
    bool leaves;
};

class AnswerTest : public ScreensTest, public ::testing::WithParamInterface<AnswerCase> {};

// Y and N in either case answer; other bytes are echoed and ignored. The answer is read byte
// by byte, so the scan code 59h of Shift-F6 answers Y.
TEST_P(AnswerTest, AnswerBytes) {
    const AnswerCase& c = GetParam();
    std::string script = key_bytes({KEY_ESC}) + c.answer_bytes;
    if (!c.leaves)
        script += key_bytes({KEY_ESC, 'Y'});
    ASSERT_TRUE(run(script)) << failure;
    std::vector<std::string> expected = {"leave"};
    if (!c.leaves)
        expected.push_back("leave");
    EXPECT_EQ(questions_asked(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTest,
    ::testing::Values(AnswerCase{"UpperY", "Y", true}, AnswerCase{"LowerY", "y", true},
                      AnswerCase{"UpperN", "N", false}, AnswerCase{"LowerN", "n", false},
                      AnswerCase{"RejectedThenY", "x\r\033 y", true},
                      AnswerCase{"ArrowThenN", key_bytes({KEY_UP}) + "N", false},
                      AnswerCase{"ShiftF6AnswersY", key_bytes({0x5900}), true},
                      AnswerCase{"Alt2AnswersY", key_bytes({0x7900}), true}),
    [](const auto& info) { return std::string(info.param.name); });

// A rejected byte stays at the answer column in the question's colours, the cursor shows there,
// and the next byte is echoed over it; both bytes of an arrow key are echoed.
TEST_F(InteractiveTest, RejectedKeyEchoedAtAnswerColumn) {
    ASSERT_TRUE(run(key_bytes({KEY_ESC, 'x', KEY_UP, 'N', KEY_ESC, 'Y'}))) << failure;
    const auto& waits = key_wait_snapshots();
    const TextScreen& first = waits.at(1);
    EXPECT_EQ(first.cursor_x, 55);
    EXPECT_EQ(first.cursor_y, 12);
    EXPECT_EQ(first.cursor_shape, CURSOR_NORMAL);
    const TextScreen& after_x = waits.at(2);
    EXPECT_EQ(cell_text(after_x, 55, 12, 1), "x");
    EXPECT_EQ(cell_attribute(after_x, 55, 12), QUESTION);
    EXPECT_EQ(after_x.cursor_x, 55);
    const TextScreen& after_arrow = waits.at(3);
    EXPECT_EQ(cell_text(after_arrow, 55, 12, 1), "H");
    EXPECT_EQ(after_arrow.cursor_x, 55);
    EXPECT_EQ(waits.at(4).cursor_shape, CURSOR_NONE);
}

TEST_F(InteractiveTest, CursorHiddenWhileBrowsing) {
    ASSERT_TRUE(run(key_bytes({KEY_RIGHT, KEY_ESC, 'Y'}))) << failure;
    EXPECT_EQ(key_wait_snapshots().at(0).cursor_shape, CURSOR_NONE);
    EXPECT_EQ(key_wait_snapshots().at(1).cursor_shape, CURSOR_NONE);
}

struct EndCase {
    const char* name;
    bool sensor;
    bool change;         // turn the first protection switch on before leaving
    std::string answers; // to the questions after the leave question
    std::vector<std::string> asked;
    int set_calls;
    ConfigFlags file_flags; // the switch word in WARDEN.CFG afterwards
};

class EndSequenceTest : public ScreensTest, public ::testing::WithParamInterface<EndCase> {};

// The notify question comes only when the sensor answered at start-up, also without a change;
// the save question only when the record changed; the file is closed and the screen cleaned in
// every case. The file holds 0xFBFF and the sensor 0x7BFF, so the two words can be told apart.
TEST_P(EndSequenceTest, QuestionsAndEffects) {
    const EndCase& c = GetParam();
    write_config(DEFAULT_FLAGS);
    fake_sensor.present = c.sensor;
    fake_sensor.word = 0x7BFF;
    std::string script;
    if (c.change)
        script += key_bytes({KEY_ENTER, KEY_LEFT, KEY_ESC});
    ASSERT_TRUE(run(script + key_bytes({KEY_ESC, 'Y'}) + c.answers)) << failure;

    EXPECT_EQ(questions_asked(), c.asked);
    EXPECT_EQ(fake_sensor.set_calls, c.set_calls);
    ConfigFlags working = (c.sensor ? 0x7BFF : 0xFBFF) | (c.change ? 0x0400 : 0);
    if (c.set_calls) {
        EXPECT_EQ(fake_sensor.word, working);
    }
    EXPECT_EQ(config_flags(), c.file_flags);
    EXPECT_EQ(config_bytes().size(), 274u);
    EXPECT_EQ(config_file, nullptr) << "the file is closed at the end";

    const TextScreen& screen = screen_now();
    for (int row = 1; row <= 25; row++) {
        EXPECT_EQ(row_characters(screen, row), std::string(80, ' ')) << row;
        EXPECT_EQ(row_attributes(screen, row), std::string(80, '\x07')) << row;
    }
    EXPECT_EQ(screen.cursor_shape, CURSOR_NORMAL);
    EXPECT_EQ(screen.cursor_x, 1);
    EXPECT_EQ(screen.cursor_y, 1);
}

const std::vector<std::string> LEAVE = {"leave"};
const std::vector<std::string> LEAVE_NOTIFY = {"leave", "notify"};
const std::vector<std::string> LEAVE_SAVE = {"leave", "save"};
const std::vector<std::string> ALL = {"leave", "notify", "save"};

INSTANTIATE_TEST_SUITE_P(
    Combinations, EndSequenceTest,
    ::testing::Values(EndCase{"NoSensorNoChange", false, false, "", LEAVE, 0, 0xFBFF},
                      EndCase{"NoSensorChangeSaved", false, true, "Y", LEAVE_SAVE, 0, 0xFFFF},
                      EndCase{"NoSensorChangeNotSaved", false, true, "n", LEAVE_SAVE, 0, 0xFBFF},
                      EndCase{"SensorNoChangeNotified", true, false, "y", LEAVE_NOTIFY, 1, 0xFBFF},
                      EndCase{"SensorNoChangeNotNotified", true, false, "N", LEAVE_NOTIFY, 0,
                              0xFBFF},
                      EndCase{"SensorChangeNotifiedAndSaved", true, true, "YY", ALL, 1, 0x7FFF},
                      EndCase{"SensorChangeSavedOnly", true, true, "NY", ALL, 0, 0x7FFF},
                      EndCase{"SensorChangeNotifiedOnly", true, true, "Yn", ALL, 1, 0xFBFF}),
    [](const auto& info) { return std::string(info.param.name); });

// A file made at start-up means the sensor was never asked: no notify question in that run,
// though a sensor is resident.
TEST_F(InteractiveTest, CreatedFileNeverNotifies) {
    fake_sensor.present = true;
    fake_sensor.word = 0x7BFF;
    ASSERT_TRUE(run(key_bytes({KEY_ESC, 'Y'}))) << failure;
    EXPECT_EQ(questions_asked(), LEAVE);
    EXPECT_EQ(config_flags(), 0xFBFF);
}

// A switch turned off and on again is no change: no save question.
TEST_F(InteractiveTest, SwitchBackIsNoChange) {
    write_config(DEFAULT_FLAGS);
    ASSERT_TRUE(run(key_bytes({KEY_ENTER, KEY_DOWN, KEY_RIGHT, KEY_LEFT, KEY_ESC, KEY_ESC, 'Y'})))
        << failure;
    EXPECT_EQ(questions_asked(), LEAVE);
}

TEST_F(InteractiveTest, NotifyAndSaveQuestionScreens) {
    write_config(DEFAULT_FLAGS);
    fake_sensor.present = true;
    fake_sensor.word = DEFAULT_FLAGS;
    ASSERT_TRUE(run(key_bytes({KEY_ENTER, KEY_LEFT, KEY_ESC, KEY_ESC, 'Y', 'N', 'N'}))) << failure;
    const auto& waits = key_wait_snapshots();
    expect_screen(waits.at(5), "question_notify");
    expect_screen(waits.at(6), "question_save");
}

// A file-size limit short of the record's end: a save of WARDEN.CFG comes back short as on a
// full disk. It leaves room for the line the child puts in its captured standard error.
void fill_the_disk() {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = {200, 200};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Runs the interactive mode in a child that must end with status 1 after the write error was
// put on the cleaned screen (the child shows its second row on the way out).
void expect_write_error_exit(const std::string& keys, bool disk_full = false) {
    EXPECT_EXIT(
        {
            if (disk_full)
                fill_the_disk();
            std::atexit(
                [] { std::fprintf(stderr, "[%s]\n", row_characters(screen_now(), 2).c_str()); });
            script_console(keys);
            run_interactive("wdset");
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "\\[Writing data to configuration file error\\. +\\]");
}

const std::string CHANGE_AND_SAVE = key_bytes({KEY_ENTER, KEY_LEFT, KEY_ESC, KEY_ESC, 'Y', 'Y'});

// When the save does not reach the disk, the program says so after the screen is cleaned up and
// ends with status 1 instead of passing for success.
TEST_F(InteractiveTest, FailedSaveEndsWithError) {
    write_config(DEFAULT_FLAGS);
    expect_write_error_exit(CHANGE_AND_SAVE, true);
}

// The close puts out what the save left buffered, so its failure after a save is the same
// error; without a save nothing was written and a failing close changes nothing.
TEST_F(InteractiveTest, FailedCloseAfterSaveEndsWithError) {
    write_config(DEFAULT_FLAGS);
    fail_file_close = true;
    expect_write_error_exit(CHANGE_AND_SAVE);
}

TEST_F(InteractiveTest, FailedCloseWithoutSaveIsNoError) {
    write_config(DEFAULT_FLAGS);
    fail_file_close = true;
    ASSERT_TRUE(run(key_bytes({KEY_ENTER, KEY_LEFT, KEY_ESC, KEY_ESC, 'Y', 'N'}))) << failure;
    EXPECT_EQ(config_flags(), DEFAULT_FLAGS);
}

} // namespace
