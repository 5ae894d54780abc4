// SPDX-License-Identifier: MIT
#include "screen_fixtures.h"

// Passes the dump to expect_fixture_rows as two per-row readers, which capture it by reference and
// so must not outlive this call.
void expect_screen(const ScreenDump& dump, const std::string& fixture,
                   const std::vector<int>& rows) {
    expect_fixture_rows(
        SCREENS_FIXTURE_DIR, fixture, rows, [&](int row) { return dump.characters(row); },
        [&](int row) { return dump.attributes(row); });
}
