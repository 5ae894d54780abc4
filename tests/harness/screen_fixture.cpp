// SPDX-License-Identifier: MIT
#include "screen_fixture.h"

#include "cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

// Compares screen rows, fetched through two callbacks, with a stored screen. expect_fixture_rows()
// loads the expected text and turns the raw character and attribute bytes into the same notation,
// so that both sides compare as plain strings and a mismatch is readable.
void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

std::string utf8_row(const std::string& cp437) {
    std::string out;
    // The unsigned type matters: as a negative char, a byte from 0x80 up would pass for ASCII.
    for (unsigned char c : cp437)
        append_utf8(out, c < 0x80 ? char32_t(c) : cp437_to_unicode(c));
    return out;
}

std::string hex_row(const std::string& attributes) {
    std::string out;
    // Two digits and the terminating zero: attribute 0x1F becomes "1F".
    char digits[3];
    for (unsigned char a : attributes) {
        std::snprintf(digits, sizeof digits, "%02X", a);
        out += digits;
    }
    return out;
}

ExpectedScreen load_expected_screen(const std::string& fixture_dir, const std::string& name) {
    std::ifstream in(fixture_dir + "/" + name + ".screen");
    ExpectedScreen screen;
    for (auto& row : screen.characters)
        std::getline(in, row);
    for (auto& row : screen.attributes)
        std::getline(in, row);
    // A failed read makes the later ones fail too, so one check covers all 50 lines. The failure
    // does not stop the test; rows not read stay empty.
    if (!in)
        ADD_FAILURE() << "fixture " << name << " is missing or short";
    return screen;
}

void expect_fixture_rows(const std::string& fixture_dir, const std::string& fixture,
                         const std::vector<int>& rows, const ScreenRow& characters,
                         const ScreenRow& attributes) {
    ExpectedScreen expected = load_expected_screen(fixture_dir, fixture);
    std::vector<int> compared = rows;
    if (compared.empty())
        for (int row = 1; row <= FIXTURE_ROWS; row++)
            compared.push_back(row);
    // Row numbers start at 1 and the arrays at 0, so a caller's rows must lie in 1 to 25.
    for (int row : compared) {
        EXPECT_EQ(utf8_row(characters(row)), expected.characters[row - 1])
            << fixture << ", characters of row " << row;
        EXPECT_EQ(hex_row(attributes(row)), expected.attributes[row - 1])
            << fixture << ", attributes of row " << row;
    }
}
