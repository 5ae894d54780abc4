// The keys of the terminal backend: terminal input read without blocking the resize and continue
// events, decoded into the bytes a PC keyboard gives.
#pragma once

#include <cstdint>

// Called from the key reader whenever the terminal was resized or the program continued.
using TerminalEventHandler = void (*)();

// Reads from standard input (UTF-8 keys when utf8 is true) and calls on_event between keys;
// on_lost, which ends the program, when the input is gone.
void start_terminal_input(bool utf8, TerminalEventHandler on_event, void (*on_lost)());
// The next PC key byte: a character, or 0 and then the scan code of an extended key.
uint8_t next_key_byte();
// Forgets the key bytes decoded but not yet delivered and the input not yet decoded.
void drop_pending_keys();
