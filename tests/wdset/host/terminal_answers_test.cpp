// SPDX-License-Identifier: MIT
// The terminal's answers read out of its input: each whole, never as keys, and what they tell.
#include "terminal_answers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TerminalAnswer read(const std::string& input, bool idle = false) {
    return read_terminal_answer(reinterpret_cast<const uint8_t*>(input.data()), input.size(), idle);
}

TEST(TerminalAnswers, AnswersAreReadWholeAndKeysAreLeft) {
    const struct {
        std::string input;
        AnswerKind kind;
        size_t consumed;
        int number;
        std::string text;
    } cases[] = {
        {"\033P>|XTerm(379)\033\\y", VERSION_ANSWER, 16, -1, "XTerm(379)"},
        {"\033P>|tmux 3.3a\033\\", VERSION_ANSWER, 15, -1, "tmux 3.3a"},
        {"\033[>41;379;0cy", ATTRIBUTES_ANSWER, 12, 41, ""},
        {"\033[>83;40900;0c", ATTRIBUTES_ANSWER, 14, 83, ""},
        {"\033[?62;22c", OTHER_ANSWER, 9, -1, ""},
        {"\033P1$r6 q\033\\", CURSOR_STYLE_ANSWER, 10, 6, "6 q"},
        {"\033P1$r2 q\007", CURSOR_STYLE_ANSWER, 9, 2, "2 q"},
        {"\033P0$r\033\\", CURSOR_STYLE_ANSWER, 7, -1, ""},        // no style to tell
        {"\033P1$r9 q\033\\", CURSOR_STYLE_ANSWER, 10, -1, "9 q"}, // none that exists
        // Keys: Alt with P or [, a Shift arrow of rxvt, an arrow, a letter.
        {"\033P", NO_ANSWER, 0, -1, ""},
        {"\033Px", NO_ANSWER, 0, -1, ""},
        {"\033[c", NO_ANSWER, 0, -1, ""},
        {"\033[A", NO_ANSWER, 0, -1, ""},
        {"y", NO_ANSWER, 0, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        TerminalAnswer answer = read(c.input);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.consumed, c.consumed);
        EXPECT_EQ(answer.number, c.number);
        EXPECT_EQ(answer.text, c.text);
    }
}

// An answer cut short waits for its rest, and once the input is idle is dropped whole: its bytes
// never become keys. Cut before its form is whole, it may be keys (Alt-P and 1), and is read so
// once the input is idle.
TEST(TerminalAnswers, AnAnswerCutShortWaitsAndIsDroppedWhenNoRestComes) {
    for (std::string cut : {"\033P>|XTe", "\033P1$r2", "\033[>41;3", "\033P1$r2 q\033"}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(read(cut).kind, ANSWER_INCOMPLETE);
        TerminalAnswer dropped = read(cut, true);
        EXPECT_EQ(dropped.kind, OTHER_ANSWER);
        EXPECT_EQ(dropped.consumed, cut.size());
    }
    for (std::string keys : {"\033P1", "\033P>", "\033P1$"}) {
        SCOPED_TRACE(keys);
        EXPECT_EQ(read(keys).kind, ANSWER_INCOMPLETE);
        EXPECT_EQ(read(keys, true).kind, NO_ANSWER);
    }
}

TEST(TerminalAnswers, TheAnswersTellTheTerminal) {
    const struct {
        std::string input;
        bool xterm, tmux, gnu_screen;
        int cursor_style;
    } cases[] = {
        {"\033P>|XTerm(379)\033\\", true, false, false, -1},
        {"\033P>|tmux 3.3a\033\\", false, true, false, -1},
        {"\033[>84;0;0c", false, true, false, -1},
        {"\033[>83;40900;0c", false, false, true, -1},
        {"\033[>41;379;0c", false, false, false, -1}, // many terminals give xterm's number
        {"\033P>|kitty(0.26.5)\033\\", false, false, false, -1},
        {"\033P1$r4 q\033\\", false, false, false, 4},
        {"\033P0$r\033\\", false, false, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        TerminalFacts facts;
        note_terminal_answer(read(c.input), &facts);
        EXPECT_EQ(facts.xterm, c.xterm);
        EXPECT_EQ(facts.tmux, c.tmux);
        EXPECT_EQ(facts.gnu_screen, c.gnu_screen);
        EXPECT_EQ(facts.cursor_style, c.cursor_style);
    }
}

// The cursor at the end: in the style the terminal told; else reset by the entry only where the
// program changed the style; else shown and nothing more (xterm's cnorm would stop its blink).
TEST(TerminalAnswers, TheCursorGoesBackAsTheUserHadIt) {
    TerminalCapabilities xterm;
    xterm.show_cursor = "\033[?12l\033[?25h";
    xterm.hide_cursor = "\033[?25l";
    xterm.reset_cursor_shape = "\033[2 q";
    TerminalCapabilities other = xterm;
    other.hide_cursor = "\033[?1c";
    other.show_cursor = "\033[?0c";
    EXPECT_EQ(cursor_give_back(xterm, 5, true), "\033[?12l\033[?25h\033[5 q");
    EXPECT_EQ(cursor_give_back(xterm, 0, false), "\033[?12l\033[?25h\033[0 q");
    EXPECT_EQ(cursor_give_back(xterm, -1, true), "\033[?12l\033[?25h\033[2 q");
    EXPECT_EQ(cursor_give_back(xterm, -1, false), "\033[?25h");
    EXPECT_EQ(cursor_give_back(other, -1, false), "\033[?0c");
}

TEST(TerminalAnswers, SequencesForTheTerminalOutsideAMultiplexer) {
    TerminalFacts tmux, screen, plain;
    tmux.tmux = true;
    screen.gnu_screen = true;
    EXPECT_EQ(for_outer_terminal(tmux, "\033[?1036h"), "\033Ptmux;\033\033[?1036h\033\\");
    EXPECT_EQ(for_outer_terminal(screen, "\033[?1036h"), "\033P\033[?1036h\033\\");
    EXPECT_EQ(for_outer_terminal(plain, "\033[?1036h"), "\033[?1036h");
}

} // namespace
