// SPDX-License-Identifier: MIT
// The expected usage text of WDSET, from tests/fixtures/usage.txt, read by the Linux and DOS
// suites alike. The file holds the text as a UTF-8 terminal shows it.
#pragma once

#include <string>
#include <vector>

// The lines of the usage text, without their line ends: as UTF-8, or as the CP437 bytes the
// DOS program writes.
std::vector<std::string> usage_lines_utf8();
std::vector<std::string> usage_lines_cp437();

// The whole text as the Linux program writes it in a UTF-8 locale, each line ended by "\n".
std::string usage_text_utf8();
