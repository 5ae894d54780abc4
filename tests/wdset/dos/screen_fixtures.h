// SPDX-License-Identifier: MIT
// The expected screens shared with the Linux screen tests (tests/fixtures/screens): 25 rows of
// characters in UTF-8, then 25 rows of attributes in hex, compared with a DOSBox screen dump.
#pragma once

#include "dosbox_session.h"
#include "screen_fixture.h"

#include <string>
#include <vector>

// Compares the given rows (all when empty) of a dump with a fixture; a difference names the
// fixture and the row and shows both versions.
void expect_screen(const ScreenDump& dump, const std::string& fixture,
                   const std::vector<int>& rows = {});
