// SPDX-License-Identifier: MIT
// The terminal key decoder over arbitrary terminal input: every key it gives is a PC key (a
// character other than 0, or 0 and a scan code), it never uses more input than it was given, it
// always moves on once the input is idle, and a character beyond ASCII comes only from a
// well-formed, shortest UTF-8 form of a character that code page 437 has (and in the C locale's own
// encoding never).
#include "cp437.h"
#include "fuzz_support.h"
#include "terminal_keys.h"

namespace {

// The highest scan code a PC keyboard gives (Alt with the keypad's Enter).
const uint8_t HIGHEST_SCAN_CODE = 0xA6;

void check_pc_key(const DecodedKey& key) {
    FUZZ_CHECK(key.count >= 0 && key.count <= 2);
    if (key.count == 1)
        FUZZ_CHECK(key.bytes[0] != 0);
    if (key.count == 2)
        FUZZ_CHECK(key.bytes[0] == 0 && key.bytes[1] != 0 && key.bytes[1] <= HIGHEST_SCAN_CODE);
}

// The character of a whole UTF-8 sequence in its shortest form, or -1 for any other byte string.
long strict_utf8(const uint8_t* bytes, size_t length) {
    static const long shortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (length < 2 || length > 4)
        return -1;
    long value = bytes[0] & (0x7F >> length);
    if ((bytes[0] >> (7 - length)) != (0xFF >> (7 - length)) - 1)
        return -1;
    for (size_t i = 1; i < length; i++) {
        if ((bytes[i] & 0xC0) != 0x80)
            return -1;
        value = value << 6 | (bytes[i] & 0x3F);
    }
    if (value < shortest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return -1;
    return value;
}

void check_character_source(const uint8_t* input, const DecodedKey& key, bool utf8) {
    if (key.count != 1 || input[0] < 0x80)
        return;
    FUZZ_CHECK(utf8); // the locale form runs in the C locale, where nothing beyond ASCII is one
    long character = strict_utf8(input, key.consumed);
    FUZZ_CHECK(character >= 0);
    FUZZ_CHECK(unicode_to_cp437(static_cast<char32_t>(character)) == key.bytes[0]);
}

// Decodes the whole input as a terminal delivers it, taking the end of the input as the pause
// that decides a lone Esc or an unfinished sequence.
void decode_stream(const uint8_t* input, size_t length, bool utf8) {
    while (length > 0) {
        DecodedKey key = decode_terminal_key(input, length, false, utf8 ? KEYS_UTF8 : KEYS_LOCALE);
        if (key.consumed == 0) {
            FUZZ_CHECK(key.count == 0);
            key = decode_terminal_key(input, length, true, utf8 ? KEYS_UTF8 : KEYS_LOCALE);
        }
        FUZZ_CHECK(key.consumed > 0 && key.consumed <= length);
        check_pc_key(key);
        check_character_source(input, key, utf8);
        if (input[0] >= 0x20 && input[0] < 0x7F)
            FUZZ_CHECK(key.consumed == 1 && key.count == 1 && key.bytes[0] == input[0]);
        input += key.consumed;
        length -= key.consumed;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decode_stream(data, size, true);
    decode_stream(data, size, false);
    return 0;
}
