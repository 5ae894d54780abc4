// SPDX-License-Identifier: MIT
// The expected screens of tests/fixtures/screens, shared by the Linux screen tests and the DOS
// suite: 25 rows of characters as UTF-8, then 25 rows of attribute bytes as hex.
#pragma once

#include <functional>
#include <string>
#include <vector>

const int FIXTURE_ROWS = 25;

struct ExpectedScreen {
    std::string characters[FIXTURE_ROWS];
    std::string attributes[FIXTURE_ROWS];
};

// Reads fixture_dir/name.screen; a missing or short file is a test failure.
ExpectedScreen load_expected_screen(const std::string& fixture_dir, const std::string& name);

// A row of CP437 bytes in the fixtures' notation (bytes below 128 as they are, the rest as their
// glyphs in UTF-8), and a row of attribute bytes as hex digits.
std::string utf8_row(const std::string& cp437);
std::string hex_row(const std::string& attributes);

// Compares the given rows (all 25 when empty) of a screen, read through the two row functions
// (row numbers from 1, 80 bytes each), with a fixture; a difference names the fixture and the
// row and shows both versions.
using ScreenRow = std::function<std::string(int row)>;
void expect_fixture_rows(const std::string& fixture_dir, const std::string& fixture,
                         const std::vector<int>& rows, const ScreenRow& characters,
                         const ScreenRow& attributes);
