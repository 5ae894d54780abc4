// SPDX-License-Identifier: MIT
// The model's window, cursor and line rules, cell by cell.
#include "text_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives a model of an 80 by 25 text screen through its byte-output and window calls, then reads
// back cells, attributes and the cursor. Tests start from a reset screen with the cursor at column
// 1, row 1, and coordinates count from 1. Two systems are mixed on purpose: screen_move_to and the
// cursor getters are relative to the window, while screen_cell and the cursor_x and cursor_y
// fields are positions on the whole screen.
TextScreen fresh_screen(uint8_t attribute = 0x07) {
    TextScreen screen;
    screen_reset(&screen, attribute);
    return screen;
}

// The cast keeps bytes such as 0xB0 from turning negative where char is signed.
void put_string(TextScreen& screen, const std::string& text) {
    for (char c : text)
        screen_put_byte(&screen, static_cast<uint8_t>(c));
}

// Both end columns are included, and they are whole-screen columns whatever window is set. The row
// comes first here, but second in screen_cell.
std::string row_text(const TextScreen& screen, int row, int left, int right) {
    std::string text;
    for (int column = left; column <= right; column++)
        text += static_cast<char>(screen_cell(&screen, column, row)->character);
    return text;
}

struct Position {
    int column, row;
};

// Each case: where the cursor starts (window-relative, whole screen), the bytes, where it ends.
struct LineRuleCase {
    // The generator at the end of the suite's instantiation uses this as the test name, so it must
    // be unique and hold only letters, digits or underscores.
    const char* name;
    Position start;
    std::string bytes;
    Position end;
};

// The parameterised cases register as Bytes/LineRules, which keeps them apart from the plain tests
// below that also use the name LineRules; one googletest suite may not mix fixture classes.
class LineRules : public testing::TestWithParam<LineRuleCase> {};

TEST_P(LineRules, MoveTheCursorAsTheConsoleDoes) {
    const LineRuleCase& c = GetParam();
    TextScreen screen = fresh_screen();
    screen_move_to(&screen, c.start.column, c.start.row);
    put_string(screen, c.bytes);
    EXPECT_EQ(screen_cursor_column(&screen), c.end.column);
    EXPECT_EQ(screen_cursor_row(&screen), c.end.row);
}

// Wrapping happens as soon as column 80 is written, not when the next byte arrives: one x at
// column 80 of row 2 leaves the cursor at column 1 of row 3, and 400 bytes fill 400 / 80 = 5 rows
// and leave it on row 6.
INSTANTIATE_TEST_SUITE_P(
    Bytes, LineRules,
    testing::Values(LineRuleCase{"Bell", {10, 3}, "\a", {10, 3}},
                    LineRuleCase{"BackspaceMovesLeft", {10, 3}, "\b", {9, 3}},
                    LineRuleCase{"BackspaceStopsAtLeftEdge", {1, 3}, "\b", {1, 3}},
                    LineRuleCase{"LineFeedKeepsColumn", {30, 5}, "\n", {30, 6}},
                    LineRuleCase{"CarriageReturn", {30, 5}, "\r", {1, 5}},
                    LineRuleCase{"TabIsAGlyph", {30, 5}, "\t\v\f", {33, 5}},
                    LineRuleCase{"WrapAtRightEdge", {80, 2}, "x", {1, 3}},
                    LineRuleCase{"FourHundredFillFiveRows", {1, 1}, std::string(400, 'x'), {1, 6}}),
    [](const testing::TestParamInfo<LineRuleCase>& info) { return info.param.name; });

TEST(LineRules, BytesThatAreNoControlsShowAsGlyphs) {
    TextScreen screen = fresh_screen();
    // The explicit length of 7 is needed because the fourth byte is NUL, where a plain C string
    // would end.
    put_string(screen, std::string("\t\v\f\x00\x1b\xb0\xdb", 7));
    EXPECT_EQ(row_text(screen, 1, 1, 7), std::string("\t\v\f\x00\x1b\xb0\xdb", 7));
    TextScreen bell = fresh_screen();
    // The return value tells the caller that a bell was asked for. The bell moves nothing, so the
    // letter after it still lands in the first cell.
    EXPECT_TRUE(screen_put_byte(&bell, 7));
    EXPECT_FALSE(screen_put_byte(&bell, 'a'));
    EXPECT_EQ(screen_cell(&bell, 1, 1)->character, 'a');
}

TEST(LineRules, LineFeedThenLetterLandsBelow) {
    TextScreen screen = fresh_screen();
    screen_move_to(&screen, 30, 5);
    put_string(screen, "\nA");
    EXPECT_EQ(screen_cell(&screen, 30, 6)->character, 'A');
    EXPECT_EQ(screen_cell(&screen, 30, 5)->character, ' ');
}

TEST(Window, PositionsAreRelativeAndOutsideIsIgnored) {
    TextScreen screen = fresh_screen();
    screen_move_to(&screen, 81, 1);
    EXPECT_EQ(screen_cursor_column(&screen), 1);
    // Starting away from the home position shows that a refused move changes neither coordinate: a
    // half-applied (1, 26) would alter the column and (0, 3) the row.
    screen_move_to(&screen, 5, 7);
    screen_move_to(&screen, 81, 1);
    screen_move_to(&screen, 1, 26);
    screen_move_to(&screen, 0, 3);
    EXPECT_EQ(screen_cursor_column(&screen), 5);
    EXPECT_EQ(screen_cursor_row(&screen), 7);

    // This window is 10 columns by 3 rows, and setting it homes the cursor to its top left corner.
    // Relative (10, 3) is then 11 + 10 - 1 = 20 across and 6 + 3 - 1 = 8 down.
    screen_set_window(&screen, 11, 6, 20, 8);
    EXPECT_EQ(screen.cursor_x, 11);
    EXPECT_EQ(screen.cursor_y, 6);
    screen_move_to(&screen, 10, 3);
    EXPECT_EQ(screen.cursor_x, 20);
    EXPECT_EQ(screen.cursor_y, 8);
    screen_move_to(&screen, 11, 1);
    EXPECT_EQ(screen_cursor_column(&screen), 10) << "column 11 lies outside a 10-wide window";
}

TEST(Window, ImpossibleRectanglesLeaveTheWindowAlone) {
    TextScreen screen = fresh_screen();
    screen_set_window(&screen, 5, 5, 10, 10);
    // In the order left, top, right, bottom: left below 1, right past 80, bottom past 25, right
    // before left, bottom above top.
    const int bad[][4] = {
        {0, 1, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26}, {10, 1, 9, 25}, {1, 9, 80, 8}};
    for (const auto& r : bad) {
        screen_set_window(&screen, r[0], r[1], r[2], r[3]);
        EXPECT_EQ(screen.window_left, 5);
        EXPECT_EQ(screen.window_right, 10);
        EXPECT_EQ(screen.window_top, 5);
        EXPECT_EQ(screen.window_bottom, 10);
    }
}

TEST(Window, ClearBlanksOnlyTheWindowInTheCurrentAttribute) {
    TextScreen screen = fresh_screen(0x07);
    // Three full rows of 80 leave the cursor on row 4, so nothing has scrolled.
    put_string(screen, std::string(80 * 3, '#'));
    screen_set_window(&screen, 3, 2, 6, 3);
    screen.attribute = 0x9E;
    // The cursor is moved off the window's corner so that the last two checks prove that clearing
    // brings it back there.
    screen_move_to(&screen, 2, 2);
    screen_clear_window(&screen);
    EXPECT_EQ(row_text(screen, 1, 1, 8), "########");
    EXPECT_EQ(row_text(screen, 2, 1, 8), "##    ##");
    EXPECT_EQ(row_text(screen, 3, 1, 8), "##    ##");
    EXPECT_EQ(screen_cell(&screen, 3, 2)->attribute, 0x9E);
    EXPECT_EQ(screen_cell(&screen, 2, 2)->attribute, 0x07);
    EXPECT_EQ(screen.cursor_x, 3);
    EXPECT_EQ(screen.cursor_y, 2);
}

// Text wraps inside the window and, past its bottom, the window alone scrolls up with the new row
// blank in the attribute current at that moment.
TEST(Window, WrapsAndScrollsInsideTheWindow) {
    TextScreen screen = fresh_screen(0x07);
    put_string(screen, std::string(80 * 5, '.'));
    screen_set_window(&screen, 3, 2, 6, 4);
    screen.attribute = 0x1F;
    // The window is 4 wide and 3 high, so the eleven letters fall as abcd, efgh, ijk. The cursor
    // stays on the last cell, which still shows its old dot.
    put_string(screen, "abcdefghijk");
    EXPECT_EQ(row_text(screen, 2, 1, 8), "..abcd..");
    EXPECT_EQ(row_text(screen, 4, 1, 8), "..ijk...");
    screen.attribute = 0x4E;
    // The l fills the last cell and the window scrolls at once, before m is written. Row abcd is
    // lost and m opens the new bottom row.
    put_string(screen, "lm");
    EXPECT_EQ(row_text(screen, 1, 1, 8), "........");
    EXPECT_EQ(row_text(screen, 2, 1, 8), "..efgh..");
    EXPECT_EQ(row_text(screen, 3, 1, 8), "..ijkl..");
    EXPECT_EQ(row_text(screen, 4, 1, 8), "..m   ..");
    EXPECT_EQ(row_text(screen, 5, 1, 8), "........");
    EXPECT_EQ(screen_cell(&screen, 4, 4)->attribute, 0x4E) << "the new row takes the attribute";
    EXPECT_EQ(screen_cell(&screen, 6, 4)->attribute, 0x4E);
    EXPECT_EQ(screen_cell(&screen, 3, 3)->attribute, 0x1F) << "scrolled cells keep theirs";
    EXPECT_EQ(screen_cell(&screen, 2, 4)->attribute, 0x07);
    EXPECT_EQ(screen_cursor_column(&screen), 2);
    EXPECT_EQ(screen_cursor_row(&screen), 3);

    // The line feed keeps column 2 and the cursor stays on the window's row 3, because the text
    // moves up instead.
    put_string(screen, "\n");
    EXPECT_EQ(row_text(screen, 2, 1, 8), "..ijkl..") << "a line feed on the bottom row scrolls";
    EXPECT_EQ(screen_cursor_row(&screen), 3);
}

TEST(Window, LastCellOfTheScreenScrollsTheWholeScreen) {
    TextScreen screen = fresh_screen();
    // The word goes on row 2 so that a single scroll brings it to row 1, where it can still be
    // read.
    screen_move_to(&screen, 1, 2);
    put_string(screen, "top");
    screen_move_to(&screen, 80, 25);
    put_string(screen, "z");
    EXPECT_EQ(row_text(screen, 1, 1, 3), "top");
    EXPECT_EQ(screen_cell(&screen, 80, 24)->character, 'z');
    EXPECT_EQ(screen_cursor_column(&screen), 1);
    EXPECT_EQ(screen_cursor_row(&screen), 25);
}

} // namespace
