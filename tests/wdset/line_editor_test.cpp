// SPDX-License-Identifier: MIT
// The line editor over the scripted console: what each key does to the text, the cursor and its
// shape, and that nothing at or beyond the field's width is ever touched.
#include "line_editor.h"
#include "scripted_console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const int FIELD_COLUMN = 5;
const int FIELD_ROW = 3;
const uint8_t FIELD_ATTRIBUTE = 0x1F;
// The bytes behind the field belong to the caller; the editor must leave this pattern alone.
const char GUARD = '#';
const int GUARD_BYTES = 8;

// The caller's buffer: the field of width bytes, then guard bytes that stand for the next
// field of the record.
struct Field {
    char bytes[64];
    uint16_t width;

    Field(const std::string& start, uint16_t field_width) : width(field_width) {
        std::memset(bytes, 0, sizeof bytes);
        std::memcpy(bytes, start.data(), start.size());
        std::memset(bytes + width, GUARD, GUARD_BYTES);
    }
    std::string text() const { return std::string(bytes, strnlen(bytes, width)); }
    bool guard_intact() const {
        for (int i = 0; i < GUARD_BYTES; i++)
            if (bytes[width + i] != GUARD)
                return false;
        return true;
    }
};

// Starts the console with the script, prepares the field as the pages do and runs the editor.
KeyCode run_editor(Field& field, bool uppercase, const std::string& script) {
    script_console(script);
    move_to(FIELD_COLUMN, FIELD_ROW);
    set_attribute(FIELD_ATTRIBUTE);
    set_cursor_shape(CURSOR_NORMAL);
    return edit_field(field.bytes, field.width, uppercase);
}

std::string keys(std::initializer_list<KeyCode> codes) {
    return key_bytes(codes);
}

struct EditCase {
    const char* name;
    std::string start;
    uint16_t width;
    bool uppercase;
    std::string script; // ended by Enter in the test
    std::string text;
    int cursor_offset; // cursor column minus the field's first column while Enter is awaited
    int cursor_shape;
};

const std::string FULL_12 = "ABCDEFGHIJKL";
const std::string FULL_40 = "0123456789012345678901234567890123456789";

const EditCase edit_cases[] = {
    {"OverwriteUpperCases", "ABC", 12, true, keys({KEY_RIGHT, 'x'}), "AXC", 2, CURSOR_NORMAL},
    {"InsertShiftsRight", "ABC", 12, false, keys({KEY_RIGHT, KEY_INSERT, 'x'}), "AxBC", 2,
     CURSOR_SOLID},
    {"InsertOnFullFieldLosesLast", FULL_12, 12, true, keys({KEY_INSERT, 'z'}), "ZABCDEFGHIJK", 1,
     CURSOR_SOLID},
    {"InsertIntoFieldOneShortFillsIt", "ABCDEFGHIJK", 12, false, keys({KEY_INSERT, 'x'}),
     "xABCDEFGHIJK", 1, CURSOR_SOLID},
    {"InsertAtEndOfFullFieldIgnored", FULL_12, 12, false, keys({KEY_INSERT, KEY_END, 'q'}), FULL_12,
     12, CURSOR_SOLID},
    {"OverwriteAtEndOfFullFieldIgnored", FULL_12, 12, false, keys({KEY_END, 'q', 'r'}), FULL_12, 12,
     CURSOR_NORMAL},
    {"OverwriteAtEndExtends", "AB", 12, false, keys({KEY_END, 'c'}), "ABc", 3, CURSOR_NORMAL},
    {"TypingStopsAtWidth", "", 3, false, "abcde", "abc", 3, CURSOR_NORMAL},
    {"WidthOneField", "", 1, false, "a" + keys({KEY_INSERT, KEY_HOME}) + "b", "b", 1, CURSOR_SOLID},
    {"BackspaceAtStartDoesNothing", "ABC", 12, false, keys({KEY_BACKSPACE}), "ABC", 0,
     CURSOR_NORMAL},
    {"BackspaceRemovesBeforeCursor", "ABC", 12, false, keys({KEY_END, KEY_LEFT, KEY_BACKSPACE}),
     "AC", 1, CURSOR_NORMAL},
    {"DeleteAtEndDoesNothing", "ABC", 12, false, keys({KEY_END, KEY_DELETE}), "ABC", 3,
     CURSOR_NORMAL},
    {"DeleteRemovesUnderCursor", "ABC", 12, false, keys({KEY_RIGHT, KEY_DELETE}), "AC", 1,
     CURSOR_NORMAL},
    {"DeleteOnFullFieldShortensIt", FULL_12, 12, false, keys({KEY_DELETE}), "BCDEFGHIJKL", 0,
     CURSOR_NORMAL},
    {"EndOnEmptyField", "", 12, false, keys({KEY_END}), "", 0, CURSOR_NORMAL},
    {"EndOnFullMessage", FULL_40, 40, false, keys({KEY_END}), FULL_40, 40, CURSOR_NORMAL},
    {"RightStopsAfterLastCharacter", "AB", 12, false,
     keys({KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT}), "AB", 2, CURSOR_NORMAL},
    {"LeftStopsAtFirstCell", "AB", 12, false, keys({KEY_RIGHT, KEY_LEFT, KEY_LEFT, KEY_LEFT}), "AB",
     0, CURSOR_NORMAL},
    {"HomeReturnsToStart", "ABC", 12, false, keys({KEY_END, KEY_HOME}), "ABC", 0, CURSOR_NORMAL},
    {"UpperCasingOnlyAtoZ", "", 12, true, "1a{z`\x80\xE1~", "1A{Z`\x80\xE1~", 8, CURSOR_NORMAL},
    {"NoUpperCasingWhenOff", "", 12, false, "abc", "abc", 3, CURSOR_NORMAL},
    {"InsertKeyTogglesBack", "AB", 12, false, keys({KEY_INSERT, KEY_INSERT, 'x'}), "xB", 1,
     CURSOR_NORMAL},
    {"OtherExtendedKeysIgnored", "AB", 12, false,
     keys({0x4900, 0x5100, 0x3B00, 0x8600, 0x7300, 0x4C00}), "AB", 0, CURSOR_NORMAL},
    {"ZeroKeyCodeIgnored", "AB", 12, false, std::string("\0\0", 2) + "x", "xB", 1, CURSOR_NORMAL},
    {"TabStoredAsTyped", "AB", 12, false, keys({KEY_END, 9}), "AB\t", 3, CURSOR_NORMAL},
};

void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.name;
}

class EditFieldCase : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditFieldCase, TextCursorAndGuard) {
    const EditCase& c = GetParam();
    Field field(c.start, c.width);
    EXPECT_EQ(run_editor(field, c.uppercase, c.script + keys({KEY_ENTER})), KEY_ENTER);

    EXPECT_EQ(field.text(), c.text);
    if (c.text.size() < c.width) {
        EXPECT_EQ(field.bytes[c.text.size()], '\0') << "a shorter text is ended by a NUL";
    }
    EXPECT_TRUE(field.guard_intact()) << "a byte at or beyond the width was written";

    const TextScreen& waiting = key_wait_snapshots().back();
    EXPECT_EQ(waiting.cursor_x, FIELD_COLUMN + c.cursor_offset);
    EXPECT_EQ(waiting.cursor_y, FIELD_ROW);
    EXPECT_EQ(waiting.cursor_shape, c.cursor_shape);

    // The field on screen shows the text padded with blanks, in the caller's attribute.
    std::string shown = row_characters(waiting, FIELD_ROW).substr(FIELD_COLUMN - 1, c.width);
    std::string expected = c.text + std::string(c.width - c.text.size(), ' ');
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(row_attributes(waiting, FIELD_ROW).substr(FIELD_COLUMN - 1, c.width),
              std::string(c.width, static_cast<char>(FIELD_ATTRIBUTE)));
}

INSTANTIATE_TEST_SUITE_P(LineEditor, EditFieldCase, ::testing::ValuesIn(edit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineEditor, EachLeavingKeyReturnsWithChangesKept) {
    for (KeyCode leave : {KEY_ESC, KEY_ENTER, KEY_UP, KEY_DOWN}) {
        Field field("ABC", 12);
        EXPECT_EQ(run_editor(field, false, "xy" + keys({leave, 'z'})), leave);
        EXPECT_EQ(field.text(), "xyC") << "leave key " << leave;
    }
}

TEST(LineEditor, NextCallStartsAtFirstCellInOverwriteMode) {
    Field field("ABC", 12);
    EXPECT_EQ(run_editor(field, false, keys({KEY_END, KEY_INSERT, KEY_ENTER, 'x', KEY_ENTER})),
              KEY_ENTER);
    // The editor does not restore the shape when it returns; the caller sets it again.
    EXPECT_EQ(screen_now().cursor_shape, CURSOR_SOLID);
    move_to(FIELD_COLUMN, FIELD_ROW);
    set_cursor_shape(CURSOR_NORMAL);
    EXPECT_EQ(edit_field(field.bytes, field.width, false), KEY_ENTER);
    EXPECT_EQ(field.text(), "xBC");
}

TEST(LineEditor, ShowsFieldOverOldScreenAndNeverSetsAttribute) {
    script_console(keys({KEY_ENTER}));
    move_to(FIELD_COLUMN, FIELD_ROW);
    set_attribute(0x4E);
    put_text("%s", "XXXXXXXXXXXXXXXX");
    move_to(FIELD_COLUMN, FIELD_ROW);
    set_attribute(FIELD_ATTRIBUTE);
    Field field("AB", 12);
    edit_field(field.bytes, field.width, false);
    std::string row = row_characters(screen_now(), FIELD_ROW);
    EXPECT_EQ(row.substr(FIELD_COLUMN - 1, 16), "AB          XXXX");
    EXPECT_EQ(screen_now().attribute, FIELD_ATTRIBUTE);
}

TEST(LineEditor, ControlCharactersGoThroughLineRules) {
    Field field("", 12);
    // A bell and a line feed are stored like any byte; whenever they are shown, on typing and in
    // the redraw after Delete, the bell sounds and the line feed moves the output one row down.
    run_editor(field, false, "A\a\nB" + keys({KEY_HOME, KEY_DELETE, KEY_ENTER}));
    EXPECT_EQ(field.text(), "\a\nB");
    EXPECT_EQ(bell_count(), 2);
    const TextScreen& screen = screen_now();
    EXPECT_EQ(row_characters(screen, FIELD_ROW + 1)[FIELD_COLUMN - 1], 'B')
        << "the redraw continued one row down after the line feed";
}

} // namespace
