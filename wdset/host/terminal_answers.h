// SPDX-License-Identifier: MIT
// The terminal's answers to what the backend asks it when it takes the screen: its name and
// version (XTVERSION), its secondary device attributes (DA2), and the cursor style it has
// (DECRQSS for DECSCUSR). The answers come in among the keys, whenever the terminal sends them;
// a terminal that does not know a question leaves it unanswered, so nothing ever waits for one.
#pragma once

#include "terminal_terminfo.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The questions, in the order their answers come: the attributes last, since every terminal of
// this kind answers them, so that nothing asked before is still on its way after them.
extern const char* const TERMINAL_QUESTIONS;

enum AnswerKind {
    NO_ANSWER,           // the input does not start with an answer: it holds keys
    ANSWER_INCOMPLETE,   // the start of an answer whose rest is still to come
    VERSION_ANSWER,      // text: the name and version, e.g. "XTerm(379)" or "tmux 3.3a"
    ATTRIBUTES_ANSWER,   // number: the terminal's kind (41 xterm, 83 GNU screen, 84 tmux, ...)
    CURSOR_STYLE_ANSWER, // number: the DECSCUSR style (0 to 6), -1 when the terminal has none
    OTHER_ANSWER,        // a report no question here asked for (the primary attributes)
};

struct TerminalAnswer {
    AnswerKind kind;
    size_t consumed; // the input bytes of the answer
    int number;
    std::string text;
};

// The answer at the start of the input, if one is there. Once the input has been idle, an answer
// cut short is dropped whole (kind OTHER_ANSWER) rather than read as keys.
TerminalAnswer read_terminal_answer(const uint8_t* input, size_t length, bool input_idle);

// What the answers told of the terminal.
struct TerminalFacts {
    bool xterm = false;      // xterm itself, whatever the entry says
    bool tmux = false;       // tmux, which passes a wrapped sequence to the terminal outside
    bool gnu_screen = false; // GNU screen, which passes a device control string outside
    int cursor_style = -1;   // the DECSCUSR style the terminal had; -1 not known
};
void note_terminal_answer(const TerminalAnswer& answer, TerminalFacts* facts);

// The bytes that show the cursor again at the end as the user had it: shown (cnorm) in the style
// the terminal said it had; where it did not say, shown with the entry's reset of the style (Se)
// if the program changed the style, and else shown with nothing more. xterm's cnorm also stops
// the cursor's blinking (?12l): where civis is the plain hide (?25l), its opposite (?25h) alone
// shows the cursor then.
std::string cursor_give_back(const TerminalCapabilities& caps, int cursor_style,
                             bool style_changed);

// Sequences for the terminal outside a multiplexer: wrapped for tmux's passthrough, or in a
// device control string for GNU screen; as they are elsewhere.
std::string for_outer_terminal(const TerminalFacts& facts, const std::string& sequence);
