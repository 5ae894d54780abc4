// SPDX-License-Identifier: MIT
// The interactive mode of WDSET.EXE in DOSBox, driven by the key feeder. The screens at the key
// waits are compared with the expected screens of the Linux tests, each visit starting afresh as
// those tests do; a full visit checks what reached WARDEN.CFG and the sensor.
#include "console.h"
#include "dosbox_session.h"
#include "screen_fixtures.h"
#include "wdset_record.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

std::vector<uint16_t> operator+(std::vector<uint16_t> keys, const std::vector<uint16_t>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

std::vector<uint16_t> repeated(uint16_t key, int count) {
    return std::vector<uint16_t>(size_t(count), key);
}

const std::string FORTY = "abcdefghijabcdefghijabcdefghijabcdefghij";

// Into the exception list, first name typed, down to the last line, last name typed.
std::vector<uint16_t> name_keys() {
    return std::vector<uint16_t>{KEY_RIGHT, KEY_DOWN} + typed("command.com") +
           repeated(KEY_DOWN, 9) + typed("wdset.exe");
}

// Starts WDSET.EXE with the key script, WARDEN.CFG beside it and optionally the sensor.
void start_wdset(DosboxSession& dos, const std::string& config, const std::vector<uint16_t>& keys,
                 const char* sensor_word) {
    dos.install("WDSET.EXE");
    dos.install("KEYFEED.COM");
    dos.write_file("WARDEN.CFG", config);
    dos.write_keys("KEYS.BIN", keys);
    if (sensor_word != nullptr) {
        dos.install("WARDSENS.COM");
        dos.command(std::string("WARDSENS.COM ") + sensor_word + " > NUL");
    }
    dos.command("KEYFEED.COM KEYS.BIN");
    dos.recorded("WDSET.EXE", "WDSET");
}

struct ExpectedWait {
    size_t wait; // the key read, counted from 0
    const char* fixture;
    std::vector<int> rows; // all when empty
};

struct Visit {
    const char* name;
    DosMachine machine;
    const char* sensor_word; // none: no sensor
    std::vector<uint16_t> keys;
    std::vector<ExpectedWait> screens;
};

void PrintTo(const Visit& visit, std::ostream* out) {
    *out << visit.name;
}

const std::vector<int> BOX_ROWS = {10, 11, 12, 13, 14};

std::vector<Visit> visits() {
    const DosMachine colour = DosMachine::colour_vga;
    const DosMachine mono = DosMachine::hercules_mono;
    return {
        {"MainScreenTabs",
         colour,
         nullptr,
         {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_ESC, 'Y'},
         {{0, "main_colour_tab0", {}},
          {1, "main_colour_tab1", {}},
          {2, "main_colour_tab2", {}},
          {3, "main_colour_tab3", {}},
          {4, "question_leave", BOX_ROWS}}},
        {"ProtectionPage",
         colour,
         nullptr,
         {KEY_ENTER, KEY_LEFT, KEY_DOWN, KEY_RIGHT, KEY_DOWN, KEY_ESC, KEY_RIGHT, KEY_ESC, 'Y',
          'N'},
         {{1, "protection_default", {}},
          {5, "protection_changed", {}},
          {7, "main_repainted_tab1", {}}}},
        {"DisplayPage",
         colour,
         nullptr,
         {KEY_RIGHT, KEY_ENTER, KEY_RIGHT, KEY_DOWN, KEY_ESC, KEY_ESC, 'Y', 'N'},
         {{2, "display_default", {}}, {4, "display_changed", {}}}},
        {"MessagePage",
         colour,
         nullptr,
         std::vector<uint16_t>{KEY_RIGHT, KEY_RIGHT, KEY_ENTER} + typed(FORTY) +
             std::vector<uint16_t>{KEY_ENTER, KEY_ESC, 'Y', 'N'},
         {{3, "message_default", {}}, {43, "message_full", {}}}},
        {"ExceptionPage",
         colour,
         nullptr,
         std::vector<uint16_t>{KEY_LEFT, KEY_ENTER} + name_keys() +
             std::vector<uint16_t>{KEY_ESC, KEY_ESC, 'Y', 'N'},
         {{2, "exception_default", {}}, {33, "exception_names", {}}}},
        {"NotifyAndSaveQuestions",
         colour,
         "FBFF",
         {KEY_ENTER, KEY_LEFT, KEY_ESC, KEY_ESC, 'Y', 'N', 'N'},
         {{5, "question_notify", {}}, {6, "question_save", {}}}},
        {"MonoMainAndProtection",
         mono,
         nullptr,
         {KEY_ENTER, KEY_ESC, KEY_ESC, 'Y'},
         {{0, "main_mono_tab0", {}}, {1, "protection_mono", {}}}},
        {"MonoMessage",
         mono,
         nullptr,
         {KEY_RIGHT, KEY_RIGHT, KEY_ENTER, KEY_ESC, KEY_ESC, 'Y'},
         {{3, "message_mono", {}}}},
        {"MonoExceptions",
         mono,
         nullptr,
         {KEY_LEFT, KEY_ENTER, KEY_ESC, KEY_ESC, 'Y'},
         {{2, "exception_mono", {}}}},
    };
}

class Screens : public ::testing::TestWithParam<Visit> {};

TEST_P(Screens, MatchTheExpectedScreens) {
    const Visit& visit = GetParam();
    DosboxSession dos;
    start_wdset(dos, record_bytes(default_record()), visit.keys, visit.sensor_word);
    ASSERT_TRUE(dos.run(visit.machine)) << dos.log();
    EXPECT_EQ(dos.exit_code("WDSET"), 0) << "254: the program asked for more keys than expected";
    std::vector<ScreenDump> waits = dos.key_wait_dumps();
    ASSERT_EQ(waits.size(), visit.keys.size());
    for (const ExpectedWait& expected : visit.screens) {
        expect_screen(waits.at(expected.wait), expected.fixture, expected.rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Visits, Screens, ::testing::ValuesIn(visits()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every page used, then Y to the leave, notify and save questions. The file is 300 bytes long
// with its own switch word, reserved bytes and a tail; the sensor's word replaces the file's.
TEST(DosInteractive, FullVisitSavesAndNotifies) {
    ConfigRecord before = default_record();
    before.flags = 0x1234;
    std::string reserved = pattern_bytes(sizeof before.reserved_area, 3);
    std::memcpy(before.reserved_area, reserved.data(), reserved.size());
    before.reserved_word = 0xA55A;
    std::string tail = pattern_bytes(26, 9);

    std::vector<uint16_t> protection = {KEY_ENTER, KEY_LEFT, KEY_DOWN, KEY_RIGHT, KEY_ESC};
    std::vector<uint16_t> display = {KEY_RIGHT, KEY_ENTER, KEY_RIGHT, KEY_ESC};
    std::vector<uint16_t> message = std::vector<uint16_t>{KEY_RIGHT, KEY_ENTER} + typed(FORTY) +
                                    std::vector<uint16_t>{KEY_ENTER};
    std::vector<uint16_t> names =
        std::vector<uint16_t>{KEY_RIGHT, KEY_ENTER} + name_keys() + std::vector<uint16_t>{KEY_ESC};
    std::vector<uint16_t> keys =
        protection + display + message + names + std::vector<uint16_t>{KEY_ESC, 'Y', 'Y', 'Y'};

    DosboxSession dos;
    start_wdset(dos, record_bytes(before) + tail, keys, "FBFF");
    dos.command("WARDSENS.COM /Q > Q.TXT");
    ASSERT_TRUE(dos.run()) << dos.log();
    EXPECT_EQ(dos.exit_code("WDSET"), 0) << "254: the program asked for more keys than expected";

    std::vector<ScreenDump> waits = dos.key_wait_dumps();
    ASSERT_EQ(waits.size(), keys.size());
    expect_screen(waits[1], "protection_default");
    EXPECT_TRUE(waits[0].cursor_hidden());
    const ScreenDump& full_message = waits[protection.size() + display.size() + 2 + FORTY.size()];
    EXPECT_EQ(full_message.cursor_column, 63);
    EXPECT_EQ(full_message.cursor_row, 12);
    EXPECT_FALSE(full_message.cursor_hidden());
    const ScreenDump& save_question = waits.back();
    EXPECT_EQ(save_question.cursor_column, 65);
    EXPECT_EQ(save_question.cursor_row, 12);

    // Protection: first switch on, second off; display: face off; exceptions: check off.
    ConfigRecord after = before;
    after.flags = uint16_t((0xFBFF | FLAG_LOW_LEVEL_DISK_IO) &
                           ~(FLAG_BOOT_SECURITY | FLAG_FACE | FLAG_EXCEPTION_CHECK));
    std::memcpy(after.warning_message, FORTY.data(), WARNING_MESSAGE_SIZE);
    std::strcpy(after.exception_names[0], "COMMAND.COM");
    std::strcpy(after.exception_names[9], "WDSET.EXE");
    EXPECT_EQ(dos.read_file("WARDEN.CFG"), record_bytes(after) + tail);
    char sensor[64];
    std::snprintf(sensor, sizeof sensor, "word=%04X sets=0001 confirms=0001\r\n", after.flags);
    EXPECT_EQ(dos.read_file("Q.TXT"), sensor);

    // The screen is left cleared in light grey on black, with the normal cursor at the top left.
    std::optional<ScreenDump> end = dos.end_dump();
    ASSERT_TRUE(end);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(end->characters(row), std::string(80, ' ')) << "row " << row;
        EXPECT_EQ(end->attributes(row), std::string(80, '\x07')) << "row " << row;
    }
    EXPECT_EQ(end->cursor_column, 1);
    EXPECT_EQ(end->cursor_row, 1);
    EXPECT_FALSE(end->cursor_hidden());
}

// The console starts in the attribute of the cell under the cursor: after the screen was cleared
// white on blue (through the ANSI driver), the rows that the main screen never draws are blank
// in that attribute.
TEST(DosConsole, StartAttributeComesFromTheScreen) {
    DosboxSession dos;
    dos.command("ECHO \x1b[0;37;44m\x1b[2Jblue");
    start_wdset(dos, record_bytes(default_record()), {KEY_ESC, 'Y'}, nullptr);
    ASSERT_TRUE(dos.run()) << dos.log();
    std::vector<ScreenDump> waits = dos.key_wait_dumps();
    ASSERT_EQ(waits.size(), 2u);
    for (int row : {7, 8, 18, 19, 20}) {
        EXPECT_EQ(waits[0].characters(row), std::string(80, ' ')) << "row " << row;
        EXPECT_EQ(waits[0].attributes(row), std::string(80, '\x17')) << "row " << row;
    }
    expect_screen(waits[0], "main_colour_tab0", {1, 2, 3, 4, 5, 6});
}

// The cursor shapes on each adapter: the underline while the message is edited, the full block
// in insert mode (the colour adapters' cell is 8 scan lines high, the monochrome adapter's 14).
struct CursorCase {
    const char* name;
    DosMachine machine;
    uint8_t underline_start, underline_end, block_end;
};

void PrintTo(const CursorCase& c, std::ostream* out) {
    *out << c.name;
}

class CursorShapes : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorShapes, UnderlineThenBlock) {
    const CursorCase& c = GetParam();
    DosboxSession dos;
    start_wdset(dos, record_bytes(default_record()),
                {KEY_RIGHT, KEY_RIGHT, KEY_ENTER, KEY_INSERT, KEY_ESC, KEY_ESC, 'Y'}, nullptr);
    ASSERT_TRUE(dos.run(c.machine)) << dos.log();
    std::vector<ScreenDump> waits = dos.key_wait_dumps();
    ASSERT_EQ(waits.size(), 7u);
    EXPECT_TRUE(waits[2].cursor_hidden());
    EXPECT_EQ(waits[3].cursor_start, c.underline_start);
    EXPECT_EQ(waits[3].cursor_end, c.underline_end);
    EXPECT_EQ(waits[4].cursor_start, 0);
    EXPECT_EQ(waits[4].cursor_end, c.block_end);
    EXPECT_EQ(waits[4].cursor_column, 23);
    EXPECT_EQ(waits[4].cursor_row, 12);
}

INSTANTIATE_TEST_SUITE_P(Adapters, CursorShapes,
                         ::testing::Values(CursorCase{"Colour", DosMachine::colour_vga, 6, 7, 7},
                                           CursorCase{"Mono", DosMachine::hercules_mono, 11, 12,
                                                      13}),
                         [](const auto& info) { return std::string(info.param.name); });

// The DOS read (INT 16h function 00h) never returns the keys of the larger keyboard: at the leave
// question, where every byte read is echoed, F11 and F12 with every modifier, Ctrl with the grey
// keys and Alt with the grey keys (85h to A3h) come and go without a read, while Ctrl-PgUp (84h,
// the last code of the original keyboard) is read and echoed as its two bytes.
TEST(DosKeyboardRead, NeverReturnsTheKeysOfTheLargerKeyboard) {
    std::vector<uint16_t> larger_keyboard;
    for (uint16_t scan = 0x85; scan <= 0xA3; ++scan) {
        if (scan < 0x94 || scan > 0x96) // Ctrl-Tab and Ctrl with keypad / and *: not grey keys
            larger_keyboard.push_back(uint16_t(scan << 8));
    }
    std::vector<uint16_t> keys = std::vector<uint16_t>{KEY_ESC} + larger_keyboard +
                                 std::vector<uint16_t>{0x8400} + larger_keyboard +
                                 std::vector<uint16_t>{'N', KEY_ESC, 'Y'};
    DosboxSession dos;
    start_wdset(dos, record_bytes(default_record()), keys, nullptr);
    ASSERT_TRUE(dos.run()) << dos.log();
    EXPECT_EQ(dos.exit_code("WDSET"), 0);
    std::vector<ScreenDump> waits = dos.key_wait_dumps();
    ASSERT_EQ(waits.size(), 5u) << "one read each for Esc, Ctrl-PgUp, N, Esc and Y";
    EXPECT_EQ(waits[1].characters(12)[54], ' ');
    EXPECT_EQ(waits[2].characters(12)[54], '\x84') << "the scan code of Ctrl-PgUp, echoed";
    expect_screen(waits[3], "main_colour_tab0", {1, 2, 3, 4});
    EXPECT_EQ(waits[4].characters(12)[54], ' ');
}

// A program that waits for more keys than its script holds is ended by the key feeder with
// code 254, with the screen it was waiting on dumped, instead of hanging DOSBox.
TEST(DosKeyFeeder, EndsTheProgramWhenTheScriptRunsOut) {
    DosboxSession dos;
    start_wdset(dos, record_bytes(default_record()), {KEY_ESC}, nullptr);
    ASSERT_TRUE(dos.run()) << dos.log();
    EXPECT_EQ(dos.exit_code("WDSET"), 254);
    EXPECT_EQ(dos.key_wait_dumps().size(), 2u);
    std::optional<ScreenDump> end = dos.end_dump();
    ASSERT_TRUE(end);
    expect_screen(*end, "question_leave", BOX_ROWS);
}

} // namespace
