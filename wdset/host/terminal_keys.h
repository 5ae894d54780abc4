// SPDX-License-Identifier: MIT
// Key decoding for terminals: the byte sequences that xterm, tmux/screen, rxvt and the Linux
// console send for a key, as the bytes the PC's keyboard read gives (a character, or 0 and a scan
// code); the keys that read never returns give nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// How long the input must stay quiet after an Esc byte before it counts as the Esc key rather
// than the start of a sequence.
const int ESC_DELAY_MS = 50;

struct DecodedKey {
    size_t consumed; // input bytes used; 0 when the input may be the start of a longer sequence
    int count;       // PC key bytes in `bytes`: 1, 2 (0 and a scan code), or 0 for an unused key
    uint8_t bytes[2];
};

// How the terminal sends characters beyond ASCII: in UTF-8, decoded here in its strict form, or
// in the encoding of the current locale (setlocale having run), through the C library's own
// conversion of that locale.
enum KeyEncoding { KEYS_UTF8, KEYS_LOCALE };

// Decodes the key at the start of the input. When it returns consumed == 0, call it again with
// more input or, once none came within ESC_DELAY_MS, with input_idle true. A character beyond
// ASCII becomes its code page 437 byte, or nothing where the code page has none.
DecodedKey decode_terminal_key(const uint8_t* input, size_t length, bool input_idle,
                               KeyEncoding encoding);
