#include "screen_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

const int ROWS = 25;

const char16_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

void append_utf8(std::string& out, char16_t code) {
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
    for (unsigned char c : cp437) {
        append_utf8(out, c < 0x80 ? char16_t(c) : CP437_HIGH[c - 0x80]);
    }
    return out;
}

std::string hex_row(const std::string& attributes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char a : attributes) {
        out += digits[a >> 4];
        out += digits[a & 0x0F];
    }
    return out;
}

void expect_screen(const ScreenDump& dump, const std::string& fixture,
                   const std::vector<int>& rows) {
    std::ifstream in(std::string(SCREENS_FIXTURE_DIR) + "/" + fixture + ".screen");
    std::vector<std::string> lines(2 * ROWS);
    for (std::string& line : lines) {
        std::getline(in, line);
    }
    ASSERT_TRUE(in) << "fixture " << fixture << " is missing or short";
    std::vector<int> compared = rows;
    if (compared.empty()) {
        for (int row = 1; row <= ROWS; ++row) {
            compared.push_back(row);
        }
    }
    for (int row : compared) {
        EXPECT_EQ(utf8_row(dump.characters(row)), lines[row - 1])
            << fixture << ", characters of row " << row;
        EXPECT_EQ(hex_row(dump.attributes(row)), lines[ROWS + row - 1])
            << fixture << ", attributes of row " << row;
    }
}
