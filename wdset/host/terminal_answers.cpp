// SPDX-License-Identifier: MIT
// Reading the terminal's answers out of its input, and what follows from them.
#include "terminal_answers.h"

#include <cstring>

const char* const TERMINAL_QUESTIONS = "\033[>0q"        // XTVERSION
                                       "\033P$q q\033\\" // DECRQSS: the cursor style
                                       "\033[>c";        // secondary device attributes

namespace {

const uint8_t ESC = 0x1B, BEL = 0x07;

bool starts_with(const uint8_t* input, size_t length, const char* prefix) {
    size_t size = strlen(prefix);
    return length >= size && memcmp(input, prefix, size) == 0;
}

// Whether the input may still grow into the prefix: all of it that came matches.
bool may_become(const uint8_t* input, size_t length, const char* prefix) {
    size_t size = strlen(prefix);
    return length < size && memcmp(input, prefix, length) == 0;
}

TerminalAnswer incomplete_or_dropped(size_t length, bool input_idle) {
    if (input_idle)
        return {OTHER_ANSWER, length, -1, ""};
    return {ANSWER_INCOMPLETE, 0, -1, ""};
}

// The first number of a parameter string ("41;379;0" gives 41); -1 when it has none.
int first_number(const std::string& parameters) {
    int number = -1;
    for (char c : parameters) {
        if (c < '0' || c > '9')
            break;
        number = (number < 0 ? 0 : number * 10) + (c - '0');
        if (number > 99999)
            return -1;
    }
    return number;
}

// ESC [ > or ESC [ ?, parameters and a final byte: a report of attributes. No key starts so.
TerminalAnswer control_report(const uint8_t* input, size_t length, bool input_idle) {
    for (size_t i = 3; i < length; i++) {
        uint8_t byte = input[i];
        if (byte >= 0x40 && byte <= 0x7E) {
            std::string parameters(reinterpret_cast<const char*>(input + 3), i - 3);
            bool secondary = input[2] == '>' && byte == 'c';
            return {secondary ? ATTRIBUTES_ANSWER : OTHER_ANSWER, i + 1,
                    secondary ? first_number(parameters) : -1, ""};
        }
        if (byte < 0x20 || byte > 0x3F)
            return {OTHER_ANSWER, i, -1, ""}; // broken off: drop what came of it
    }
    return incomplete_or_dropped(length, input_idle);
}

// ESC P ... ESC \ (or BEL): its body, from `start` on, up to the terminator.
TerminalAnswer device_control_report(const uint8_t* input, size_t length, bool input_idle,
                                     size_t start, AnswerKind kind) {
    for (size_t i = start; i < length; i++) {
        size_t end = 0;
        if (input[i] == BEL)
            end = i + 1;
        else if (input[i] == ESC && i + 1 < length && input[i + 1] == '\\')
            end = i + 2;
        else if (input[i] == ESC && i + 1 == length)
            break;
        if (end == 0)
            continue;
        std::string body(reinterpret_cast<const char*>(input + start), i - start);
        return {kind, end, -1, body};
    }
    return incomplete_or_dropped(length, input_idle);
}

// The body of a DECRQSS answer for DECSCUSR: the style's digit and " q".
int cursor_style_of(const std::string& body) {
    if (body.size() != 3 || body[0] < '0' || body[0] > '6' || body.compare(1, 2, " q") != 0)
        return -1;
    return body[0] - '0';
}

} // namespace

TerminalAnswer read_terminal_answer(const uint8_t* input, size_t length, bool input_idle) {
    const char* const reports[] = {"\033[>", "\033[?"};
    for (const char* prefix : reports) {
        if (starts_with(input, length, prefix))
            return control_report(input, length, input_idle);
    }
    if (starts_with(input, length, "\033P>|"))
        return device_control_report(input, length, input_idle, 4, VERSION_ANSWER);
    if (starts_with(input, length, "\033P1$r") || starts_with(input, length, "\033P0$r")) {
        TerminalAnswer answer =
            device_control_report(input, length, input_idle, 5, CURSOR_STYLE_ANSWER);
        if (answer.kind == CURSOR_STYLE_ANSWER)
            answer.number = input[2] == '1' ? cursor_style_of(answer.text) : -1;
        return answer;
    }
    // The start of a device control answer cut short before its form is whole: whether it goes
    // on as one is seen once its next bytes come; once the input is idle, it is keys (Alt with P
    // and what was typed after it).
    if (!input_idle && length > 2 &&
        (may_become(input, length, "\033P1$r") || may_become(input, length, "\033P0$r") ||
         may_become(input, length, "\033P>|")))
        return {ANSWER_INCOMPLETE, 0, -1, ""};
    return {NO_ANSWER, 0, -1, ""};
}

void note_terminal_answer(const TerminalAnswer& answer, TerminalFacts* facts) {
    if (answer.kind == VERSION_ANSWER) {
        if (answer.text.compare(0, 6, "XTerm(") == 0)
            facts->xterm = true;
        else if (answer.text.compare(0, 5, "tmux ") == 0)
            facts->tmux = true;
    } else if (answer.kind == ATTRIBUTES_ANSWER) {
        if (answer.number == 84)
            facts->tmux = true;
        else if (answer.number == 83)
            facts->gnu_screen = true;
    } else if (answer.kind == CURSOR_STYLE_ANSWER && answer.number >= 0) {
        facts->cursor_style = answer.number;
    }
}

std::string cursor_give_back(const TerminalCapabilities& caps, int cursor_style,
                             bool style_changed) {
    if (cursor_style >= 0)
        return caps.show_cursor + "\033[" + std::to_string(cursor_style) + " q";
    if (style_changed)
        return caps.show_cursor + caps.reset_cursor_shape;
    if (caps.hide_cursor == "\033[?25l")
        return "\033[?25h";
    return caps.show_cursor;
}

std::string for_outer_terminal(const TerminalFacts& facts, const std::string& sequence) {
    if (facts.tmux) {
        std::string wrapped = "\033Ptmux;";
        for (char c : sequence) {
            if (c == '\033')
                wrapped += '\033'; // tmux wants each Esc inside doubled
            wrapped += c;
        }
        return wrapped + "\033\\";
    }
    if (facts.gnu_screen)
        return "\033P" + sequence + "\033\\";
    return sequence;
}
