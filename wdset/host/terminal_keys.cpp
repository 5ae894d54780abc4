// Terminal key sequences to PC key bytes.
#include "terminal_keys.h"

#include "cp437.h"

namespace {

const uint8_t ESC = 0x1B;
const size_t LONGEST_SEQUENCE = 32;

const uint8_t SCAN_HOME = 0x47, SCAN_UP = 0x48, SCAN_PAGE_UP = 0x49, SCAN_LEFT = 0x4B;
const uint8_t SCAN_RIGHT = 0x4D, SCAN_END = 0x4F, SCAN_DOWN = 0x50, SCAN_PAGE_DOWN = 0x51;
const uint8_t SCAN_INSERT = 0x52, SCAN_DELETE = 0x53, SCAN_CTRL_2 = 0x03;
const uint8_t SCAN_F1 = 0x3B, SCAN_F6 = 0x40, SCAN_F11 = 0x85, SCAN_F12 = 0x86;

// The final letter of ESC [ ... letter and of ESC O letter.
struct LetterKey {
    uint8_t letter;
    uint8_t scan;
};
const LetterKey letter_keys[] = {
    {'A', SCAN_UP},  {'B', SCAN_DOWN}, {'C', SCAN_RIGHT},  {'D', SCAN_LEFT},   {'H', SCAN_HOME},
    {'F', SCAN_END}, {'P', SCAN_F1},   {'Q', SCAN_F1 + 1}, {'R', SCAN_F1 + 2}, {'S', SCAN_F1 + 3},
};

// The number of ESC [ number ~ (1 and 7 are Home, 4 and 8 End, in the forms of the various
// terminals).
struct NumberKey {
    int number;
    uint8_t scan;
};
const NumberKey tilde_keys[] = {
    {1, SCAN_HOME},      {2, SCAN_INSERT},  {3, SCAN_DELETE},  {4, SCAN_END},  {5, SCAN_PAGE_UP},
    {6, SCAN_PAGE_DOWN}, {7, SCAN_HOME},    {8, SCAN_END},     {11, SCAN_F1},  {12, SCAN_F1 + 1},
    {13, SCAN_F1 + 2},   {14, SCAN_F1 + 3}, {15, SCAN_F1 + 4}, {17, SCAN_F6},  {18, SCAN_F6 + 1},
    {19, SCAN_F6 + 2},   {20, SCAN_F6 + 3}, {21, SCAN_F6 + 4}, {23, SCAN_F11}, {24, SCAN_F12},
};

DecodedKey need_more() {
    return DecodedKey{0, 0, {0, 0}};
}
DecodedKey character(size_t consumed, uint8_t byte) {
    return DecodedKey{consumed, 1, {byte, 0}};
}
DecodedKey extended(size_t consumed, uint8_t scan) {
    return DecodedKey{consumed, 2, {0, scan}};
}
DecodedKey unused(size_t consumed) {
    return DecodedKey{consumed, 0, {0, 0}};
}

DecodedKey letter_key(size_t consumed, uint8_t letter) {
    for (const LetterKey& key : letter_keys) {
        if (key.letter == letter)
            return extended(consumed, key.scan);
    }
    return unused(consumed);
}

DecodedKey tilde_key(size_t consumed, int number) {
    for (const NumberKey& key : tilde_keys) {
        if (key.number == number)
            return extended(consumed, key.scan);
    }
    return unused(consumed);
}

// ESC [ parameters final: the first parameter selects a ~ key, further ones (modifiers) are
// dropped, so that Shift or Ctrl with an arrow is still that arrow, as on the PC.
DecodedKey control_sequence(const uint8_t* input, size_t length, bool input_idle) {
    if (length >= 3 && input[2] == '[') { // Linux console F1 to F5: ESC [ [ A to E
        if (length < 4)
            return input_idle ? character(1, ESC) : need_more();
        uint8_t letter = input[3];
        if (letter >= 'A' && letter <= 'E')
            return extended(4, static_cast<uint8_t>(SCAN_F1 + (letter - 'A')));
        return unused(4);
    }
    int first_number = 0;
    bool in_first = true;
    for (size_t i = 2; i < length; i++) {
        uint8_t byte = input[i];
        if (byte >= 0x40 && byte <= 0x7E)
            return byte == '~' ? tilde_key(i + 1, first_number) : letter_key(i + 1, byte);
        if (byte < 0x20 || byte > 0x3F || i >= LONGEST_SEQUENCE)
            return unused(i); // not a well-formed sequence: drop what came of it
        if (byte == ';')
            in_first = false;
        else if (in_first && byte >= '0' && byte <= '9')
            first_number = first_number * 10 + (byte - '0');
    }
    return input_idle ? character(1, ESC) : need_more();
}

// ESC O letter: arrows, Home, End and F1 to F4 in the terminal's application mode; ESC O M is
// the keypad's Enter.
DecodedKey single_shift(const uint8_t* input, size_t length, bool input_idle) {
    if (length < 3)
        return input_idle ? character(1, ESC) : need_more();
    if (input[2] == 'M')
        return character(3, '\r');
    return letter_key(3, input[2]);
}

DecodedKey escape(const uint8_t* input, size_t length, bool input_idle) {
    if (length < 2)
        return input_idle ? character(1, ESC) : need_more();
    if (input[1] == '[')
        return control_sequence(input, length, input_idle);
    if (input[1] == 'O')
        return single_shift(input, length, input_idle);
    return character(1, ESC); // Esc, and then whatever key followed it
}

size_t utf8_length(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

DecodedKey utf8_character(const uint8_t* input, size_t length, bool input_idle) {
    size_t size = utf8_length(input[0]);
    if (size == 0)
        return unused(1);
    char32_t value = input[0] & (0x7F >> size);
    for (size_t i = 1; i < size; i++) {
        if (i >= length)
            return input_idle ? unused(i) : need_more();
        if ((input[i] & 0xC0) != 0x80)
            return unused(i);
        value = (value << 6) | (input[i] & 0x3F);
    }
    int byte = unicode_to_cp437(value);
    return byte < 0 ? unused(size) : character(size, static_cast<uint8_t>(byte));
}

} // namespace

DecodedKey decode_terminal_key(const uint8_t* input, size_t length, bool input_idle, bool utf8) {
    if (length == 0)
        return need_more();
    uint8_t byte = input[0];
    if (byte == ESC)
        return escape(input, length, input_idle);
    if (byte == 0x7F)
        return character(1, 8); // the Backspace of most terminals
    if (byte == 0)
        return extended(1, SCAN_CTRL_2); // Ctrl-@: on the PC an extended key, never a lone 0
    if (byte >= 0x80 && utf8)
        return utf8_character(input, length, input_idle);
    return character(1, byte);
}
