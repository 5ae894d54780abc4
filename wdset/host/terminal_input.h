// SPDX-License-Identifier: MIT
// The keys of the terminal backend: terminal input read without blocking the resize and continue
// events, decoded into the bytes a PC keyboard gives.
#pragma once

#include "terminal_answers.h"
#include "terminal_keys.h"

#include <cstdint>

// Called from the key reader whenever the terminal was resized or the program continued.
using TerminalEventHandler = void (*)();

// Called with each answer of the terminal found among the keys (terminal_answers.h).
using TerminalAnswerHandler = void (*)(const TerminalAnswer& answer);

// Reads from standard input (characters in the given encoding) and calls on_event between keys;
// on_answer with the terminal's answers, which never count as keys; on_lost, which ends the
// program, when the input is gone.
void start_terminal_input(KeyEncoding encoding, TerminalEventHandler on_event,
                          TerminalAnswerHandler on_answer, void (*on_lost)());
// The next PC key byte: a character, or 0 and then the scan code of an extended key.
uint8_t next_key_byte();
