// SPDX-License-Identifier: MIT
// Filling in capabilities: the same result as terminfo's own tiparm, whether asked for the first
// time or again, padding left out, and a fresh fill for a capability whose static variables carry
// over between calls.
#include "terminal_terminfo.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <term.h>

#include <string>

namespace {

std::string tiparm_of(const std::string& capability, int first, int second) {
    return tiparm(const_cast<char*>(capability.c_str()), first, second);
}

TEST(ParameterisedTest, AskedAgainGivesWhatTiparmGives) {
    const std::string move_to = "\033[%i%p1%d;%p2%dH";
    const std::string set_colour =
        "\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    for (int round = 0; round < 2; round++) {
        for (auto [first, second] : {std::pair{0, 0}, {24, 79}, {3, 7}, {7, 3}}) {
            EXPECT_EQ(parameterised(move_to, first, second), tiparm_of(move_to, first, second));
        }
        for (int index : {1, 9, 200})
            EXPECT_EQ(parameterised(set_colour, index), tiparm_of(set_colour, index, 0)) << index;
    }
}

TEST(ParameterisedTest, PaddingIsLeftOut) {
    EXPECT_EQ(parameterised("\033[%p1%dX$<5>", 4), "\033[4X");
    EXPECT_EQ(parameterised("\033[%p1%dX$<5>", 4), "\033[4X");
}

// A counter kept in the static variable A: each call prints the next number.
TEST(ParameterisedTest, StaticVariablesFillInAnewAtEveryCall) {
    const std::string counter = "%gA%{1}%+%PA%gA%d";
    std::string first = parameterised(counter, 0);
    std::string second = parameterised(counter, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(std::stoi(second), std::stoi(first) + 1);
}

TEST(ParameterisedTest, AnEmptyCapabilityFillsInEmpty) {
    EXPECT_EQ(parameterised("", 1, 2), "");
}

} // namespace
