// SPDX-License-Identifier: MIT
// The display page: its screens with the built-in switch word and after changes, and the moves of
// its mark between the two switches.
#include "interactive_fixture.h"
#include "scripted_console.h"

namespace {

using PageTest = ScreensTest;

TEST_F(PageTest, DisplayPageWithBuiltInWord) {
    write_config(DEFAULT_FLAGS);
    ASSERT_TRUE(run(on_page(1, {}))) << failure;
    expect_screen(page_wait(1, 0), "display_default");
}

// Right turns the face mark off (bit 1 alone), Down moves the mark to the sign-on screen.
TEST_F(PageTest, DisplayPageAfterChanges) {
    write_config(DEFAULT_FLAGS);
    ASSERT_TRUE(run(on_page(1, {KEY_RIGHT, KEY_DOWN}) + "Y")) << failure;
    expect_screen(page_wait(1, 2), "display_changed");
    EXPECT_EQ(config_flags(), 0xFBFD);
}

// With two switches both Up and Down move the mark to the other one.
TEST_F(PageTest, DisplayMarkAlternates) {
    write_config(DEFAULT_FLAGS);
    ASSERT_TRUE(run(on_page(1, {KEY_UP, KEY_UP, KEY_DOWN, 'x'}))) << failure;
    const uint8_t cursor = 0x3C;
    int expected[] = {0, 1, 0, 1, 1};
    for (int k = 0; k < 5; k++) {
        const TextScreen& screen = page_wait(1, k);
        EXPECT_EQ(cell_attribute(screen, 51, 8) == cursor, expected[k] == 0) << "wait " << k;
        EXPECT_EQ(cell_attribute(screen, 51, 12) == cursor, expected[k] == 1) << "wait " << k;
    }
}

} // namespace
