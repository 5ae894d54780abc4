// SPDX-License-Identifier: MIT
// The main screen and the colour scheme: whole screens in colour and mono against the expected
// screens, the attribute table of every video mode, and the lines of a box.
#include "interactive_fixture.h"
#include "screen_frame.h"
#include "scripted_console.h"

#include <cstring>

namespace {

const ColourScheme colour_values = {0x0F, 0x70, 0x09, 0x13, 0x0E, 0x02, 0x03, 0x0E, 0x3E,
                                    0x30, 0x3F, 0x3C, 0x3E, 0x30, 0x3F, 0x3F, 0x3E, 0x3E,
                                    0x1B, 0x1F, 0x30, 0x3F, 0x3C, 0x3E, 0x0A, 0x4F};
const ColourScheme mono_values = {0x0F, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x0F, 0x70,
                                  0x07, 0x0F, 0x0F, 0x0F, 0x07, 0x07, 0x0F, 0x0F, 0x87,
                                  0x07, 0x0F, 0x07, 0x0F, 0x0F, 0x0F, 0x07, 0x4F};

std::string scheme_bytes(const ColourScheme& scheme) {
    return hex_row(std::string(reinterpret_cast<const char*>(&scheme), sizeof scheme));
}

class ColourSchemeTest : public ScreensTest, public ::testing::WithParamInterface<int> {};

// Modes 0, 2 and 7 are black and white or monochrome; the rest are colour. The question boxes
// keep white on red either way, and only the mono exception knob blinks.
TEST_P(ColourSchemeTest, ModeChoosesVariant) {
    int mode = GetParam();
    script_console("", mode);
    choose_colour_scheme();
    bool mono = mode == 0 || mode == 2 || mode == 7;
    EXPECT_EQ(scheme_bytes(colour_scheme), scheme_bytes(mono ? mono_values : colour_values));
}

INSTANTIATE_TEST_SUITE_P(VideoModes, ColourSchemeTest, ::testing::Values(0, 1, 2, 3, 7, 64),
                         [](const auto& info) { return "mode_" + std::to_string(info.param); });

using MainScreenTest = ScreensTest;

// The first key wait shows the frame with the first tab selected and its description; each
// Right selects the next tab, whose description replaces the previous one.
TEST_F(MainScreenTest, EachTabSelectedInColour) {
    ASSERT_TRUE(run(key_bytes({KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_ESC, 'Y'}))) << failure;
    const auto& waits = key_wait_snapshots();
    ASSERT_GE(waits.size(), 4u);
    for (int tab = 0; tab < 4; tab++)
        expect_screen(waits[tab], "main_colour_tab" + std::to_string(tab));
}

TEST_F(MainScreenTest, MonochromeScreen) {
    ASSERT_TRUE(run(key_bytes({KEY_ESC, 'Y'}), 7)) << failure;
    expect_screen(key_wait_snapshots().at(0), "main_mono_tab0");
}

// Drawing the frame again leaves every tab normal; only the caller selects one. The cell
// (80, 25) stays untouched, so the frame never scrolls the screen.
TEST_F(MainScreenTest, RedrawLeavesTabsNormal) {
    script_console("");
    set_attribute(0x07);
    draw_main_screen();
    const TextScreen& screen = screen_now();
    for (int column : {5, 24, 43, 62})
        EXPECT_EQ(cell_attribute(screen, column, 3), colour_values.tab_normal) << column;
    EXPECT_EQ(cell_attribute(screen, 1, 1), colour_values.title_band);
    EXPECT_EQ(cell_text(screen, 80, 25, 1), " ");
    EXPECT_EQ(cell_attribute(screen, 80, 25), 0x07);
    EXPECT_EQ(screen.attribute, colour_values.main_default);
}

// An open tab's dark shadow gives way to the light one when it is drawn selected again.
TEST_F(MainScreenTest, OpenShadowReplacedBySelected) {
    script_console("");
    draw_main_screen();
    draw_tab(2, TAB_OPEN);
    EXPECT_EQ(cell_text(screen_now(), 44, 5, 15), std::string(15, '\xB2'));
    EXPECT_EQ(cell_attribute(screen_now(), 45, 3), colour_values.tab_open);
    draw_tab(2, TAB_SELECTED);
    EXPECT_EQ(cell_text(screen_now(), 44, 5, 15), std::string(15, '\xB0'));
    EXPECT_EQ(cell_text(screen_now(), 58, 3, 1), "\xB0");
    EXPECT_EQ(cell_attribute(screen_now(), 58, 3), colour_values.tab_normal);
}

// A box's lines keep their width whatever the inside text: text placed indent cells in, cut at
// the right side, never past it; the top and bottom lines ignore the inside.
TEST(BoxLine, TextStaysBetweenTheSides) {
    const BoxLines lines = {'a', '-', 'b', '[', ']', 'c', '=', 'd'};
    struct Case {
        int line;
        BoxRow inside;
        const char* expected;
    };
    const Case cases[] = {
        {0, {"text", '.', 0}, "a-----b"}, {3, {"text", '.', 0}, "c=====d"},
        {1, {"ab", '.', 1}, "[.ab..]"},   {2, {"longer", ' ', 0}, "[longe]"},
        {1, {"xy", '.', 4}, "[....x]"},   {1, {"xy", '.', 9}, "[.....]"},
    };
    for (const Case& c : cases) {
        char out[BOX_LINE_SIZE];
        EXPECT_STREQ(format_box_line(out, lines, 5, 2, c.line, c.inside), c.expected)
            << "line " << c.line << " text " << c.inside.text << " indent " << int(c.inside.indent);
    }
}

} // namespace
