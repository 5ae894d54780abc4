// SPDX-License-Identifier: MIT
// Shared ground of the screen tests: a stand-in for the sensor behind the interrupt call, a
// private directory holding WARDEN.CFG, the expected screens of the fixture folder, and
// comparisons of whole rows of characters and attributes.
#pragma once

#include "config_record.h"
#include "console.h"
#include "fake_sensor.h"
#include "files.h"
#include "screen_fixture.h"
#include "text_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// While set, every fclose of the program closes the file but reports a failure, as a close
// that cannot put out its last buffered bytes does; only in a test binary that links
// close_fault.cpp with --wrap=fclose.
extern bool fail_file_close;

// Compares the given rows (all when empty) of a screen with a fixture; a difference names the
// row and shows both versions.
void expect_screen(const TextScreen& screen, const std::string& fixture,
                   const std::vector<int>& rows = {});

std::string cell_text(const TextScreen& screen, int column, int row, int length);
uint8_t cell_attribute(const TextScreen& screen, int column, int row);

// Each test runs in a directory of its own with a fresh program state: the built-in record,
// no sensor, the colour scheme as the program starts with it.
class ScreensTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A complete WARDEN.CFG: the built-in record with the given switch word.
    void write_config(ConfigFlags flags);
    std::string config_bytes() const;
    ConfigFlags config_flags() const;
    // Runs the interactive mode over the key script; false when it waited past the script.
    bool run(const std::string& keys, int video_mode = 3);
    // The question of each key wait in turn ("leave", "notify", "save"), once per question.
    std::vector<std::string> questions_asked() const;

    std::unique_ptr<TempDirectory> folder;
    std::string directory; // folder's path
    std::string previous_directory;
    std::string failure;
};

// A page's keys: the tab moves and the Enter that open page `tab`, the keys on the page, then
// Esc to leave it and Esc, Y to end without the saving questions asked only when something
// changed.
std::string on_page(int tab, std::initializer_list<KeyCode> keys);
// The key wait at which the page first waits, after the tab moves and the Enter.
const TextScreen& page_wait(int tab, size_t keys_on_page);

// The texts the field editors leave in working_record: the warning message and a name slot.
std::string message_text();
std::string name_text(int slot);

// The text pages' tests: runs that end with the program still waiting for a key.
class EditorPageTest : public ScreensTest {
  protected:
    // A complete WARDEN.CFG holding the built-in record changed by the caller.
    void write_record(const ConfigRecord& record);
    ConfigRecord default_record() const { return working_record; }

    // The screen while the program waits for the key after the script.
    const TextScreen& waiting();

    // The program is left waiting for a key; its file is closed for the next run.
    void run_to_end(const std::string& script, int video_mode = 3);
};
