// SPDX-License-Identifier: MIT
// The protection page: its screens with the built-in switch word and after changes, the moves
// of the mark, and which bits of the switch word each page's switches may touch.
#include "interactive_fixture.h"
#include "scripted_console.h"

namespace {

const uint8_t PROTECT_CURSOR = 0x3C;
const uint8_t PROTECT_FRAME = 0x30;
const int PROTECTION_TOPS[7] = {4, 7, 10, 13, 16, 19, 22};

using PageTest = ScreensTest;

int marked_protection_switch(const TextScreen& screen) {
    int marked = -1;
    for (int i = 0; i < 7; i++) {
        uint8_t attribute = cell_attribute(screen, 63, PROTECTION_TOPS[i]);
        if (attribute == PROTECT_CURSOR) {
            EXPECT_EQ(marked, -1) << "two switches marked";
            marked = i;
        } else {
            EXPECT_EQ(attribute, PROTECT_FRAME) << "switch " << i;
        }
    }
    return marked;
}

TEST_F(PageTest, ProtectionPageWithBuiltInWord) {
    write_config(DEFAULT_FLAGS);
    ASSERT_TRUE(run(on_page(0, {}))) << failure;
    expect_screen(page_wait(0, 0), "protection_default");
    EXPECT_EQ(working_record.flags, DEFAULT_FLAGS);
}

TEST_F(PageTest, ProtectionPageInMono) {
    write_config(DEFAULT_FLAGS);
    ASSERT_TRUE(run(on_page(0, {}), 7)) << failure;
    expect_screen(page_wait(0, 0), "protection_mono");
}

// Left turns the first switch on, Right the second off; the screen shows both at once and the
// mark sits on the third switch.
TEST_F(PageTest, ProtectionPageAfterChanges) {
    write_config(DEFAULT_FLAGS);
    ASSERT_TRUE(run(on_page(0, {KEY_LEFT, KEY_DOWN, KEY_RIGHT, KEY_DOWN}) + "Y")) << failure;
    expect_screen(page_wait(0, 4), "protection_changed");
    EXPECT_EQ(config_flags(), 0x7FFF);
}

struct MarkCase {
    const char* name;
    std::vector<KeyCode> keys;
    int marked;
};

class ProtectionMarkTest : public ScreensTest, public ::testing::WithParamInterface<MarkCase> {};

// Up and Down wrap around the seven switches; every other key leaves the mark where it was and
// changes nothing.
TEST_P(ProtectionMarkTest, MarkMoves) {
    write_config(DEFAULT_FLAGS);
    const MarkCase& c = GetParam();
    std::string script = key_bytes({KEY_ENTER});
    for (KeyCode key : c.keys)
        script += key_bytes({key});
    ASSERT_TRUE(run(script + key_bytes({KEY_ESC, KEY_ESC, 'Y'}))) << failure;
    EXPECT_EQ(marked_protection_switch(page_wait(0, c.keys.size())), c.marked);
    EXPECT_EQ(working_record.flags, DEFAULT_FLAGS);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ProtectionMarkTest,
    ::testing::Values(
        MarkCase{"Opened", {}, 0}, MarkCase{"UpWrapsToLast", {KEY_UP}, 6},
        MarkCase{"DownFromLastWrapsToFirst", {KEY_UP, KEY_DOWN}, 0},
        MarkCase{"DownTwice", {KEY_DOWN, KEY_DOWN}, 2},
        MarkCase{"OtherKeysIgnored", {KEY_DOWN, KEY_ENTER, KEY_HOME, 'a', 0x3B00, KEY_INSERT}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Reopening the page starts on the first switch, whichever was current when it was left.
TEST_F(PageTest, ProtectionPageReopensOnFirstSwitch) {
    write_config(DEFAULT_FLAGS);
    ASSERT_TRUE(
        run(key_bytes({KEY_ENTER, KEY_DOWN, KEY_DOWN, KEY_ESC, KEY_ENTER, KEY_ESC, KEY_ESC, 'Y'})))
        << failure;
    EXPECT_EQ(marked_protection_switch(key_wait_snapshots().at(3)), 2);
    EXPECT_EQ(marked_protection_switch(key_wait_snapshots().at(5)), 0);
}

struct BitsCase {
    const char* name;
    int tab;
    int switches;
    ConfigFlags start;
    KeyCode turn;
    ConfigFlags end;
};

class PageBitsTest : public ScreensTest, public ::testing::WithParamInterface<BitsCase> {};

// Turning every switch of a page on from an all-clear word, or off from an all-set word, moves
// exactly the page's own bits; a switch already in the asked state stays as it is.
TEST_P(PageBitsTest, OnlyOwnBitsChange) {
    const BitsCase& c = GetParam();
    write_config(c.start);
    std::string script;
    for (int i = 0; i < c.tab; i++)
        script += key_bytes({KEY_RIGHT});
    script += key_bytes({KEY_ENTER});
    for (int i = 0; i < c.switches; i++)
        script += key_bytes({c.turn, c.turn, KEY_DOWN});
    ASSERT_TRUE(run(script + key_bytes({KEY_ESC, KEY_ESC, 'Y', 'Y'}))) << failure;
    EXPECT_EQ(working_record.flags, c.end);
    EXPECT_EQ(config_flags(), c.end);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageBitsTest,
    ::testing::Values(BitsCase{"ProtectionAllOn", 0, 7, 0x0000, KEY_LEFT, 0xD740},
                      BitsCase{"ProtectionAllOff", 0, 7, 0xFFFF, KEY_RIGHT, 0x28BF},
                      BitsCase{"DisplayAllOn", 1, 2, 0x0000, KEY_LEFT, 0x0003},
                      BitsCase{"DisplayAllOff", 1, 2, 0xFFFF, KEY_RIGHT, 0xFFFC}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
