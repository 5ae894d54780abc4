// SPDX-License-Identifier: MIT
#include "usage_fixture.h"

#include "cp437.h"
#include "screen_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#ifndef USAGE_FIXTURE
#error "USAGE_FIXTURE names the file of the expected usage text"
#endif

// Reads the expected usage text from the fixture file and offers it as UTF-8 lines, as CP437 lines
// or as one string. The other two forms are derived from the UTF-8 lines, and the file is read
// anew on each call. Problems are recorded as test failures without stopping the caller.
std::vector<std::string> usage_lines_utf8() {
    std::ifstream in(USAGE_FIXTURE);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    if (lines.empty())
        ADD_FAILURE() << USAGE_FIXTURE << " is missing or empty";
    return lines;
}

std::vector<std::string> usage_lines_cp437() {
    // Each glyph's UTF-8 form back to its CP437 byte.
    std::map<std::string, char> byte_of;
    // ASCII is left out, since its bytes are the same in both encodings.
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        byte_of[utf8_row(std::string(1, char(byte)))] = char(byte);
    std::vector<std::string> lines;
    for (const std::string& utf8 : usage_lines_utf8()) {
        std::string cp437;
        for (size_t at = 0; at < utf8.size();) {
            // Three bytes are the most a CP437 glyph needs in UTF-8; "é", 0xC3 0xA9, has length 2.
            size_t length = (unsigned char)utf8[at] < 0x80   ? 1
                            : (unsigned char)utf8[at] < 0xE0 ? 2
                                                             : 3;
            std::string glyph = utf8.substr(at, length);
            auto found = byte_of.find(glyph);
            if (length > 1 && found == byte_of.end())
                ADD_FAILURE() << "usage fixture: " << glyph << " has no CP437 byte";
            // A glyph without a CP437 byte becomes '?', so the rest of the line can still be
            // compared.
            cp437 += length == 1 ? glyph[0] : found != byte_of.end() ? found->second : '?';
            at += length;
        }
        lines.push_back(cp437);
    }
    return lines;
}

std::string usage_text_utf8() {
    std::string text;
    for (const std::string& line : usage_lines_utf8())
        text += line + "\n";
    return text;
}
