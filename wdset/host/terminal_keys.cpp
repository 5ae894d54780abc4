// SPDX-License-Identifier: MIT
// Terminal key sequences to PC key bytes.
#include "terminal_keys.h"

#include "cp437.h"

#include <cwchar>

namespace {

const uint8_t ESC = 0x1B;
const size_t LONGEST_SEQUENCE = 32;
const int LARGEST_PARAMETER = 9999; // beyond any key number; keeps the arithmetic in range

const uint8_t SCAN_HOME = 0x47, SCAN_UP = 0x48, SCAN_PAGE_UP = 0x49, SCAN_LEFT = 0x4B;
const uint8_t SCAN_RIGHT = 0x4D, SCAN_END = 0x4F, SCAN_DOWN = 0x50, SCAN_PAGE_DOWN = 0x51;
const uint8_t SCAN_INSERT = 0x52, SCAN_DELETE = 0x53, SCAN_CTRL_2 = 0x03, SCAN_SHIFT_TAB = 0x0F;
const uint8_t SCAN_F1 = 0x3B, SCAN_F6 = 0x40, SCAN_F11 = 0x85, SCAN_F12 = 0x86;

// The PC's keyboard read (INT 16h function 00h) returns only the keys of the original keyboard.
// The codes that came with the larger keyboard, from 85h on (F11 and F12 alone and with Shift,
// Ctrl or Alt; Ctrl with Up, Down, Insert and Delete; Alt with the grey keys), it takes from the
// BIOS buffer and drops, so the program never sees them: neither does it here.
const uint8_t LAST_DELIVERED_SCAN = 0x84;

// The modifier keys held with a key, as the bits of xterm's modifier parameter less one.
const int SHIFT = 1, ALT = 2, CTRL = 4;

// The final letter of ESC [ ... letter and of ESC O ... letter.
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

// The scan codes the PC's keyboard BIOS gives for a key with Shift, Ctrl or Alt held. Shift with
// a grey key gives the key itself.
struct ModifiedKey {
    uint8_t plain, shift, ctrl, alt;
};
const ModifiedKey modified_keys[] = {
    {SCAN_F1, 0x54, 0x5E, 0x68},
    {SCAN_F1 + 1, 0x55, 0x5F, 0x69},
    {SCAN_F1 + 2, 0x56, 0x60, 0x6A},
    {SCAN_F1 + 3, 0x57, 0x61, 0x6B},
    {SCAN_F1 + 4, 0x58, 0x62, 0x6C},
    {SCAN_F6, 0x59, 0x63, 0x6D},
    {SCAN_F6 + 1, 0x5A, 0x64, 0x6E},
    {SCAN_F6 + 2, 0x5B, 0x65, 0x6F},
    {SCAN_F6 + 3, 0x5C, 0x66, 0x70},
    {SCAN_F6 + 4, 0x5D, 0x67, 0x71},
    {SCAN_F11, 0x87, 0x89, 0x8B},
    {SCAN_F12, 0x88, 0x8A, 0x8C},
    {SCAN_HOME, SCAN_HOME, 0x77, 0x97},
    {SCAN_UP, SCAN_UP, 0x8D, 0x98},
    {SCAN_PAGE_UP, SCAN_PAGE_UP, 0x84, 0x99},
    {SCAN_LEFT, SCAN_LEFT, 0x73, 0x9B},
    {SCAN_RIGHT, SCAN_RIGHT, 0x74, 0x9D},
    {SCAN_END, SCAN_END, 0x75, 0x9F},
    {SCAN_DOWN, SCAN_DOWN, 0x91, 0xA0},
    {SCAN_PAGE_DOWN, SCAN_PAGE_DOWN, 0x76, 0xA1},
    {SCAN_INSERT, SCAN_INSERT, 0x92, 0xA2},
    {SCAN_DELETE, SCAN_DELETE, 0x93, 0xA3},
};

// Alt with a character key gives that key's scan code: the rows of the keyboard, each from its
// first scan code on.
struct KeyRow {
    const char* characters;
    uint8_t first_scan;
};
const KeyRow alt_rows[] = {
    {"1234567890-=", 0x78}, {"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C}};

DecodedKey need_more() {
    return DecodedKey{0, 0, {0, 0}};
}
DecodedKey character(size_t consumed, uint8_t byte) {
    return DecodedKey{consumed, 1, {byte, 0}};
}
DecodedKey unused(size_t consumed) {
    return DecodedKey{consumed, 0, {0, 0}};
}
DecodedKey extended(size_t consumed, uint8_t scan) {
    return scan > LAST_DELIVERED_SCAN ? unused(consumed) : DecodedKey{consumed, 2, {0, scan}};
}
// The Esc key itself, or an Esc byte whose sequence never came whole.
DecodedKey lone_esc() {
    return character(1, ESC);
}

// The BIOS looks at Alt first, then Ctrl, then Shift.
uint8_t modified_scan(uint8_t plain, int modifiers) {
    for (const ModifiedKey& key : modified_keys) {
        if (key.plain != plain)
            continue;
        if (modifiers & ALT)
            return key.alt;
        if (modifiers & CTRL)
            return key.ctrl;
        if (modifiers & SHIFT)
            return key.shift;
    }
    return plain;
}

DecodedKey modified_key(size_t consumed, uint8_t plain, int modifiers) {
    return plain == 0 ? unused(consumed) : extended(consumed, modified_scan(plain, modifiers));
}

uint8_t letter_scan(uint8_t letter) {
    for (const LetterKey& key : letter_keys) {
        if (key.letter == letter)
            return key.scan;
    }
    return 0;
}

uint8_t tilde_scan(int number) {
    for (const NumberKey& key : tilde_keys) {
        if (key.number == number)
            return key.scan;
    }
    return 0;
}

uint8_t alt_character_scan(uint8_t byte) {
    if (byte >= 'A' && byte <= 'Z')
        byte = static_cast<uint8_t>(byte - 'A' + 'a');
    for (const KeyRow& row : alt_rows) {
        for (int i = 0; row.characters[i] != '\0'; i++) {
            if (row.characters[i] == byte)
                return static_cast<uint8_t>(row.first_scan + i);
        }
    }
    return 0;
}

// xterm's modifier parameter: 1 plus the bits of the modifier keys held (Meta and beyond are not
// PC keys and count for nothing).
int xterm_modifiers(int parameter) {
    return parameter > 1 ? (parameter - 1) & (SHIFT | ALT | CTRL) : 0;
}

// The parameters and the final byte of a sequence, from `start` on. rxvt ends some of its keys
// with $, which elsewhere would come before a final byte.
enum SequenceState { COMPLETE, INCOMPLETE, MALFORMED };
struct Sequence {
    SequenceState state;
    size_t end; // the index of the final byte, or of the byte that broke the sequence
    int count;  // parameters given, counting at most the two that a key uses
    int numbers[2];
    uint8_t final_byte;
};

bool final_byte(uint8_t byte) {
    return (byte >= 0x40 && byte <= 0x7E) || byte == '$';
}

Sequence read_sequence(const uint8_t* input, size_t length, size_t start) {
    Sequence sequence{INCOMPLETE, length, 0, {0, 0}, 0};
    int index = 0;
    for (size_t i = start; i < length; i++) {
        uint8_t byte = input[i];
        sequence.end = i;
        if (final_byte(byte)) {
            sequence.state = COMPLETE;
            sequence.final_byte = byte;
            return sequence;
        }
        if (byte < 0x20 || byte > 0x3F || i >= LONGEST_SEQUENCE) {
            sequence.state = MALFORMED;
            return sequence;
        }
        if (byte == ';')
            index++;
        if (index < 2) {
            sequence.count = index + 1;
            int& number = sequence.numbers[index];
            if (byte >= '0' && byte <= '9' && number <= LARGEST_PARAMETER)
                number = number * 10 + (byte - '0');
        }
    }
    return sequence;
}

// A letter key's modifier parameter is its last number: ESC [ 1 ; m letter, or in the older
// forms ESC [ m letter and ESC O m letter.
int letter_modifiers(const Sequence& sequence) {
    return sequence.count == 0 ? 0 : xterm_modifiers(sequence.numbers[sequence.count - 1]);
}

// ESC [ parameters final: xterm's letter and ~ keys with their modifier parameter, rxvt's
// keys with ^ (Ctrl), $ (Shift) or @ (both) for the ~, and its Shift arrows in small letters.
DecodedKey control_sequence(const uint8_t* input, size_t length, bool input_idle, int held) {
    if (length >= 3 && input[2] == '[') { // Linux console F1 to F5: ESC [ [ A to E
        if (length < 4)
            return input_idle ? lone_esc() : need_more();
        uint8_t letter = input[3];
        if (letter >= 'A' && letter <= 'E')
            return modified_key(4, static_cast<uint8_t>(SCAN_F1 + (letter - 'A')), held);
        return unused(4);
    }
    Sequence sequence = read_sequence(input, length, 2);
    if (sequence.state == INCOMPLETE)
        return input_idle ? lone_esc() : need_more();
    size_t consumed = sequence.end + 1;
    if (sequence.state == MALFORMED)
        return unused(sequence.end); // not a well-formed sequence: drop what came of it
    int number = sequence.count > 0 ? sequence.numbers[0] : 0;
    switch (sequence.final_byte) {
    case '~':
        return modified_key(consumed, tilde_scan(number),
                            held | xterm_modifiers(sequence.count > 1 ? sequence.numbers[1] : 0));
    case '^':
        return modified_key(consumed, tilde_scan(number), held | CTRL);
    case '$':
        return modified_key(consumed, tilde_scan(number), held | SHIFT);
    case '@':
        return modified_key(consumed, tilde_scan(number), held | CTRL | SHIFT);
    case 'Z':
        return held == 0 ? extended(consumed, SCAN_SHIFT_TAB) : unused(consumed);
    }
    if (sequence.final_byte >= 'a' && sequence.final_byte <= 'd')
        return modified_key(consumed, letter_scan(sequence.final_byte - 'a' + 'A'), held | SHIFT);
    return modified_key(consumed, letter_scan(sequence.final_byte),
                        held | letter_modifiers(sequence));
}

// ESC O letter: arrows, Home, End and F1 to F4 in the terminal's application mode, with a
// modifier parameter before the letter in some terminals; rxvt's Ctrl arrows in small letters;
// ESC O M is the keypad's Enter.
DecodedKey single_shift(const uint8_t* input, size_t length, bool input_idle, int held) {
    Sequence sequence = read_sequence(input, length, 2);
    if (sequence.state == INCOMPLETE)
        return input_idle ? lone_esc() : need_more();
    size_t consumed = sequence.end + 1;
    if (sequence.state == MALFORMED)
        return unused(sequence.end);
    if (sequence.final_byte == 'M')
        return held == 0 ? character(consumed, '\r') : unused(consumed);
    if (sequence.final_byte >= 'a' && sequence.final_byte <= 'd')
        return modified_key(consumed, letter_scan(sequence.final_byte - 'a' + 'A'), held | CTRL);
    return modified_key(consumed, letter_scan(sequence.final_byte),
                        held | letter_modifiers(sequence));
}

// Ctrl and Alt with a letter: the terminal sends Esc and the letter's control byte, the keyboard
// BIOS looks at Alt first and gives Alt with the letter. Not for the control bytes that Alt with
// Backspace, Tab or Enter also sends (H, I and M), keys whose Alt form the PC's read drops.
uint8_t ctrl_alt_letter_scan(uint8_t byte) {
    if (byte < 1 || byte > 26 || byte == 0x08 || byte == 0x09 || byte == 0x0D)
        return 0;
    return alt_character_scan(static_cast<uint8_t>('a' + byte - 1));
}

// Alt with a key sends Esc and then the key's own bytes, together. Alt with a character key gives
// that key's scan code; Alt with the space bar gives a blank, as the keyboard BIOS does; Alt with
// any other character has no code on the PC and gives nothing.
DecodedKey alt_character(const uint8_t* input, size_t length, bool input_idle,
                         KeyEncoding encoding) {
    DecodedKey key = decode_terminal_key(input + 1, length - 1, input_idle, encoding);
    if (key.consumed == 0)
        return need_more();
    if (key.count == 1 && key.bytes[0] == ' ')
        return character(key.consumed + 1, ' ');
    uint8_t scan = 0;
    if (key.count == 1 && input[1] < 0x20)
        scan = ctrl_alt_letter_scan(input[1]);
    else if (key.count == 1)
        scan = alt_character_scan(key.bytes[0]);
    return scan == 0 ? unused(key.consumed + 1) : extended(key.consumed + 1, scan);
}

DecodedKey escape(const uint8_t* input, size_t length, bool input_idle, KeyEncoding encoding,
                  int held);

// Esc Esc: the Esc key twice, or (as rxvt sends it) Alt with a key that sends a sequence.
DecodedKey double_escape(const uint8_t* input, size_t length, bool input_idle,
                         KeyEncoding encoding) {
    if (length < 3)
        return input_idle ? lone_esc() : need_more();
    if (input[2] != '[' && input[2] != 'O')
        return lone_esc();
    DecodedKey key = escape(input + 1, length - 1, input_idle, encoding, ALT);
    if (key.consumed <= 1) // waiting for more, or the inner Esc stands alone
        return key.consumed == 0 ? key : lone_esc();
    key.consumed++;
    return key;
}

DecodedKey escape(const uint8_t* input, size_t length, bool input_idle, KeyEncoding encoding,
                  int held) {
    if (length < 2)
        return input_idle ? lone_esc() : need_more();
    bool sequence_start = input[1] == '[' || input[1] == 'O';
    if (held == 0 && (!sequence_start || (length == 2 && input_idle))) {
        if (input[1] == ESC)
            return double_escape(input, length, input_idle, encoding);
        return alt_character(input, length, input_idle, encoding);
    }
    if (input[1] == '[')
        return control_sequence(input, length, input_idle, held);
    return single_shift(input, length, input_idle, held);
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

// The bytes that may follow a lead byte. After E0, F0 and F4 only those that leave the shortest
// form of a value up to 10FFFFh, and after ED none that would give a surrogate: an overlong form
// (E0 81 81 for A) is not a character, so it cannot slip a byte past anything that looks for it.
struct ByteRange {
    uint8_t low, high;
};
ByteRange second_byte_range(uint8_t lead) {
    switch (lead) {
    case 0xE0:
        return {0xA0, 0xBF};
    case 0xED:
        return {0x80, 0x9F};
    case 0xF0:
        return {0x90, 0xBF};
    case 0xF4:
        return {0x80, 0x8F};
    }
    return {0x80, 0xBF};
}

bool continues(uint8_t byte, ByteRange range) {
    return byte >= range.low && byte <= range.high;
}

// A character typed beyond ASCII, as the PC's byte for it.
DecodedKey pc_character(size_t consumed, char32_t value) {
    int byte = unicode_to_cp437(value);
    return byte < 0 ? unused(consumed) : character(consumed, static_cast<uint8_t>(byte));
}

DecodedKey utf8_character(const uint8_t* input, size_t length, bool input_idle) {
    size_t size = utf8_length(input[0]);
    if (size == 0)
        return unused(1);
    char32_t value = input[0] & (0x7F >> size);
    for (size_t i = 1; i < size; i++) {
        if (i >= length)
            return input_idle ? unused(i) : need_more();
        if (!continues(input[i], i == 1 ? second_byte_range(input[0]) : ByteRange{0x80, 0xBF}))
            return unused(i);
        value = (value << 6) | (input[i] & 0x3F);
    }
    return pc_character(size, value);
}

// A character in the locale's own encoding. A sequence that stays incomplete is dropped once the
// input is idle; a byte that begins no character is dropped alone.
DecodedKey locale_character(const uint8_t* input, size_t length, bool input_idle) {
    mbstate_t state{};
    wchar_t value = 0;
    size_t size = mbrtowc(&value, reinterpret_cast<const char*>(input), length, &state);
    if (size == static_cast<size_t>(-2))
        return input_idle ? unused(length) : need_more();
    if (size == static_cast<size_t>(-1) || size == 0)
        return unused(1);
    return pc_character(size, static_cast<char32_t>(value));
}

} // namespace

DecodedKey decode_terminal_key(const uint8_t* input, size_t length, bool input_idle,
                               KeyEncoding encoding) {
    if (length == 0)
        return need_more();
    uint8_t byte = input[0];
    if (byte == ESC)
        return escape(input, length, input_idle, encoding, 0);
    if (byte == 0x7F)
        return character(1, 8); // the Backspace of most terminals
    if (byte == 0)
        return extended(1, SCAN_CTRL_2); // Ctrl-@: on the PC an extended key, never a lone 0
    if (byte < 0x80)
        return character(1, byte);
    return encoding == KEYS_UTF8 ? utf8_character(input, length, input_idle)
                                 : locale_character(input, length, input_idle);
}
