// SPDX-License-Identifier: MIT
// The line editor under arbitrary keys on an arbitrary field: it reads and writes only the
// first W bytes of the buffer, the text keeps its rule (at most W characters, a NUL behind a
// shorter one), upper-casing lets no new small letter in, and it ends only on Enter, Esc, Up or
// Down. When no bell or line feed is typed or stored (those go through the line rules of
// put_text and may move the output), the screen changes only in the field's W cells, which show
// the text with blanks behind it.
#include "fuzz_support.h"
#include "line_editor.h"
#include "scripted_console.h"

#include <string.h>

namespace {

const int GUARD = 16;
const uint8_t GUARD_BYTE = 0xA5;

bool moves_output(uint8_t byte) {
    return byte == 7 || byte == 8 || byte == 10 || byte == 13;
}

// Bell and line feed typed as characters become other control characters.
std::string without_moving_keys(std::string keys) {
    for (char& key : keys) {
        if (key == 7 || key == 10)
            key = 0x1A;
    }
    return keys;
}

size_t text_length(const char* buffer, size_t width) {
    size_t length = 0;
    while (length < width && buffer[length] != 0)
        length++;
    return length;
}

size_t count_of(const char* buffer, size_t width, char c) {
    size_t count = 0;
    for (size_t i = 0; i < width; i++)
        count += buffer[i] == c;
    return count;
}

struct Field {
    int column, row;
    uint16_t width;
    bool uppercase;
    std::string text; // the first `width` bytes of the buffer at the start
};

bool screen_outside_field_unchanged(const Field& field, const TextScreen& before) {
    const TextScreen& after = screen_now();
    for (int row = 0; row < SCREEN_ROWS; row++) {
        for (int column = 0; column < SCREEN_COLUMNS; column++) {
            bool inside = row == field.row - 1 && column >= field.column - 1 &&
                          column < field.column - 1 + field.width;
            if (!inside &&
                (after.cells[row][column].character != before.cells[row][column].character ||
                 after.cells[row][column].attribute != before.cells[row][column].attribute))
                return false;
        }
    }
    return true;
}

bool field_shows(const Field& field, const char* buffer) {
    size_t length = text_length(buffer, field.width);
    for (size_t i = 0; i < field.width; i++) {
        uint8_t shown = screen_now().cells[field.row - 1][field.column - 1 + i].character;
        if (shown != (i < length ? uint8_t(buffer[i]) : uint8_t(' ')))
            return false;
    }
    return true;
}

void edit(const Field& field, const std::string& keys, bool check_screen) {
    char buffer[256 + GUARD];
    memset(buffer, GUARD_BYTE, sizeof buffer);
    memcpy(buffer, field.text.data(), field.width);
    script_console(keys);
    move_to(field.column, field.row);
    TextScreen before = screen_now();
    KeyCode result = 0;
    bool ended = true;
    try {
        result = edit_field(buffer, field.width, field.uppercase);
    } catch (const ScriptExhausted&) {
        ended = false; // still waiting for a key: the buffer must obey its rules all the same
    }
    if (ended)
        FUZZ_CHECK(result == KEY_ENTER || result == KEY_ESC || result == KEY_UP ||
                   result == KEY_DOWN);
    for (size_t i = field.width; i < sizeof buffer; i++)
        FUZZ_CHECK(uint8_t(buffer[i]) == GUARD_BYTE);
    if (field.uppercase) {
        for (char c = 'a'; c <= 'z'; c++)
            FUZZ_CHECK(count_of(buffer, field.width, c) <=
                       count_of(field.text.data(), field.width, c));
    }
    if (check_screen) {
        FUZZ_CHECK(screen_outside_field_unchanged(field, before));
        if (ended)
            FUZZ_CHECK(field_shows(field, buffer));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    Field field;
    field.width = uint16_t(1 + input.byte() % 60);
    field.column = 1 + input.byte() % (80 - field.width);
    field.row = 1 + input.byte() % 24;
    field.uppercase = (input.byte() & 1) != 0;
    field.text = input.bytes(field.width);
    field.text.resize(field.width, '\0');
    std::string keys = input.rest();

    edit(field, keys, false);
    bool text_moves_output = false;
    for (size_t i = 0; i < text_length(field.text.data(), field.width); i++)
        text_moves_output |= moves_output(uint8_t(field.text[i]));
    if (!text_moves_output)
        edit(field, without_moving_keys(keys), true);
    return 0;
}
