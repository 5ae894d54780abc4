// SPDX-License-Identifier: MIT
// The console operations and read_key over the scripted backend.
#include "console.h"
#include "scripted_console.h"

#include <gtest/gtest.h>

namespace {

// Each test loads a byte script with script_console, makes console calls that consume it, then
// checks return values or the state left behind: screen cells, cursor, bell count and key-wait
// snapshots. That state is shared by the whole process, so every test loads its script first,
// which also starts it from a blank screen.
struct KeyCase {
    std::string bytes;
    KeyCode expected;
};

TEST(ReadKey, CharactersAndExtendedKeys) {
    const KeyCase cases[] = {
        {"a", 0x61},
        {"\r", KEY_ENTER},
        {"\x1b", KEY_ESC},
        {"\b", KEY_BACKSPACE},
        {std::string("\0\x48", 2), KEY_UP},
        {std::string("\0\x53", 2), KEY_DELETE},
        {std::string("\0\x3b", 2), 0x3B00},
        {std::string("\0\0", 2), 0},
        {"\xff", 0xFF},
    };
    for (const KeyCase& c : cases) {
        script_console(c.bytes);
        EXPECT_EQ(read_key(), c.expected) << "bytes " << testing::PrintToString(c.bytes);
        // Still one wait for a two-byte key, and the count starts again with each script_console.
        EXPECT_EQ(key_wait_snapshots().size(), 1u) << "one key, one wait";
    }
    EXPECT_EQ(key_bytes({'a', KEY_UP, KEY_ENTER}), std::string("a\0\x48\r", 4));
}

TEST(ReadKey, PastTheEndOfTheScriptFailsInsteadOfHanging) {
    script_console("x");
    EXPECT_EQ(read_key(), 'x');
    EXPECT_THROW(read_key(), ScriptExhausted);
}

TEST(Console, StartsBlankInLightGreyWithTheCursorTopLeft) {
    script_console("", 7);
    EXPECT_EQ(cursor_column(), 1);
    EXPECT_EQ(cursor_row(), 1);
    EXPECT_EQ(video_mode(), 7);
    EXPECT_EQ(row_characters(screen_now(), 25), std::string(80, ' '));
    EXPECT_EQ(row_attributes(screen_now(), 25), std::string(80, '\x07'));
    put_text("%s", "x");
    EXPECT_EQ(screen_now().cells[0][0].attribute, 0x07) << "output before set_attribute";
}

TEST(Console, PutTextFormatsAndWritesByTheLineRules) {
    script_console("");
    set_window(11, 3, 70, 10);
    set_attribute(0x8C);
    move_to(2, 2);
    // Writes 3 + 12 + 1 + 4 + 1 + 1 = 22 cells, so the cursor goes from column 2 to 24; the bell
    // takes no cell. Positions are relative to the window: column 2, row 2 is cells[3][11].
    put_text("%2d|%-12.12s|%-*.*s|%c\a", 7, "WARDEN.CFG-LONGER", 4, 4, "ab", 0xDB);
    EXPECT_EQ(row_characters(screen_now(), 4).substr(11, 23), " 7|WARDEN.CFG-L|ab  |\xdb ");
    EXPECT_EQ(screen_now().cells[3][11].attribute, 0x8C) << "blink bit applies";
    EXPECT_EQ(bell_count(), 1);
    EXPECT_EQ(cursor_column(), 24);
    EXPECT_EQ(cursor_row(), 2);

    put_text("%c", 0);
    EXPECT_EQ(screen_now().cells[3][33].character, 0) << "a NUL byte is a glyph too";
    clear_window();
    EXPECT_EQ(row_characters(screen_now(), 4), std::string(80, ' '));
    // Clearing fills only the window's 60 columns with the current attribute; the ten columns to
    // its left keep 0x07.
    EXPECT_EQ(row_attributes(screen_now(), 4).substr(10, 60), std::string(60, '\x8c'));
    EXPECT_EQ(row_attributes(screen_now(), 4).substr(0, 10), std::string(10, '\x07'));
}

TEST(Console, EchoWritesTheByteAtTheCursor) {
    script_console(std::string("y\0\x48\r", 4));
    set_attribute(0x70);
    move_to(40, 12);
    EXPECT_EQ(read_char_echo(), 'y');
    // Unlike read_key, this hands out an extended key one byte per call, and both bytes are
    // echoed.
    EXPECT_EQ(read_char_echo(), 0);
    EXPECT_EQ(read_char_echo(), 0x48);
    EXPECT_EQ(row_characters(screen_now(), 12).substr(39, 3), std::string("y\0H", 3));
    EXPECT_EQ(screen_now().cells[11][39].attribute, 0x70);
    EXPECT_EQ(read_char_echo(), '\r');
    EXPECT_EQ(cursor_column(), 1) << "an echoed Enter returns to the left column";
}

TEST(Console, EveryKeyWaitSeesTheScreenAsDrawnSoFar) {
    script_console(key_bytes({'a', KEY_DOWN, 'b'}));
    put_text("one");
    read_key();
    set_cursor_shape(CURSOR_NONE);
    put_text("two");
    read_key();
    read_key();
    const auto& snapshots = key_wait_snapshots();
    ASSERT_EQ(snapshots.size(), 3u);
    EXPECT_EQ(row_characters(snapshots[0], 1).substr(0, 7), "one    ");
    EXPECT_EQ(snapshots[0].cursor_shape, CURSOR_NORMAL);
    EXPECT_EQ(row_characters(snapshots[1], 1).substr(0, 7), "onetwo ");
    EXPECT_EQ(snapshots[1].cursor_shape, CURSOR_NONE);
}

} // namespace
