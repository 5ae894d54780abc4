// SPDX-License-Identifier: MIT
// The private directory with WARDEN.CFG, the fixture reader and the screen comparisons; the sensor
// behind the interrupt call is the harness's fake sensor.
#include "interactive_fixture.h"

#include "default_record.h"
#include "interactive_mode.h"
#include "screen_frame.h"
#include "scripted_console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef SCREENS_FIXTURE_DIR
#error "SCREENS_FIXTURE_DIR names the folder of the expected screens"
#endif

// Shared by all tests in the binary, so it is cleared both when program state is reset and at
// teardown; a test that sets it cannot affect the next one.
bool fail_file_close = false;

namespace {

// The program's default record, as a fresh start holds it.
void reset_program_state() {
    working_record = as_record<ConfigRecord>(default_record_bytes());
    // A byte copy leaves both records identical, padding included, so no difference exists before
    // the program edits anything.
    std::memcpy(&baseline_record, &working_record, sizeof working_record);
    sensor_present = false;
    config_file = nullptr;
    fake_sensor = FakeSensor{};
    fail_file_close = false;
}

// The colour scheme as the program starts, kept before any test may switch it to mono.
const ColourScheme starting_scheme = colour_scheme;

} // namespace

void expect_screen(const TextScreen& screen, const std::string& fixture,
                   const std::vector<int>& rows) {
    expect_fixture_rows(
        SCREENS_FIXTURE_DIR, fixture, rows, [&](int row) { return row_characters(screen, row); },
        [&](int row) { return row_attributes(screen, row); });
}

// Columns count from 1, so column 22 reads from index 21. A length past the end of the row yields
// a shorter string, while a column more than one past the end makes substr throw.
std::string cell_text(const TextScreen& screen, int column, int row, int length) {
    return row_characters(screen, row).substr(column - 1, length);
}

uint8_t cell_attribute(const TextScreen& screen, int column, int row) {
    return static_cast<uint8_t>(row_attributes(screen, row)[column - 1]);
}

// The old working directory must be saved before the switch, since teardown returns to it.
void ScreensTest::SetUp() {
    folder = std::make_unique<TempDirectory>();
    directory = folder->path;
    previous_directory = std::filesystem::current_path();
    // The program is started by a bare name, so WARDEN.CFG is looked for in this directory.
    std::filesystem::current_path(directory);
    reset_program_state();
    colour_scheme = starting_scheme;
}

void ScreensTest::TearDown() {
    // Cleared before the fclose below, so that teardown's own close is an ordinary one.
    fail_file_close = false;
    if (config_file != nullptr)
        std::fclose(config_file);
    config_file = nullptr;
    // The process leaves the directory before its TempDirectory is destroyed.
    std::filesystem::current_path(previous_directory);
    folder.reset();
}

// Starts from a copy of working_record, so it yields the built-in record only if called before a
// run has changed that global.
void ScreensTest::write_config(ConfigFlags flags) {
    ConfigRecord record = working_record;
    record.flags = flags;
    std::ofstream out(directory + "/WARDEN.CFG", std::ios::binary);
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
}

// A missing file reads as an empty string, the same as an empty one.
std::string ScreensTest::config_bytes() const {
    std::ifstream in(directory + "/WARDEN.CFG", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The switch word is the first two bytes, low byte first: 01 02 gives 0x0201. The uint8_t casts
// keep bytes of 0x80 and above from sign-extending into the high half. A missing or shorter file
// gives 0, which looks the same as no switches set.
ConfigFlags ScreensTest::config_flags() const {
    std::string bytes = config_bytes();
    if (bytes.size() < 2)
        return 0;
    return static_cast<ConfigFlags>(static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1])
                                                                         << 8);
}

// Running out of keys surfaces as ScriptExhausted, thrown out of run_interactive. That skips the
// program's normal ending, so config_file may still be open afterwards.
bool ScreensTest::run(const std::string& keys, int video_mode) {
    script_console(keys, video_mode);
    try {
        run_interactive("wdset");
    } catch (const ScriptExhausted& exhausted) {
        failure = exhausted.what();
        return false;
    }
    return true;
}

// Recognises a question by its exact text, spaces included, at its fixed column in row 12 of each
// recorded key wait.
std::vector<std::string> ScreensTest::questions_asked() const {
    static const struct {
        const char* name;
        int column;
        const char* text;
    } questions[] = {
        {"leave", 22, "  Configuration Completed? (Y/N) "},
        {"notify", 21, "  Notify Sensor of the change? (Y/N) "},
        {"save", 14, " Save the changes to the Configuration File? (Y/N) "},
    };
    std::vector<std::string> asked;
    std::string last;
    for (const TextScreen& snapshot : key_wait_snapshots()) {
        std::string now;
        for (const auto& question : questions)
            if (cell_text(snapshot, question.column, 12, std::strlen(question.text)) ==
                question.text)
                now = question.name;
        if (!now.empty() && now != last)
            asked.push_back(now);
        // Also set when no question shows, so a plain wait separates repeats: leave, leave, none,
        // leave is reported as two.
        last = now;
    }
    return asked;
}

// For tab 2 the script is Right, Right, Enter, the page's keys, Esc, Esc, Y.
std::string on_page(int tab, std::initializer_list<KeyCode> keys) {
    std::string script;
    for (int i = 0; i < tab; i++)
        script += key_bytes({KEY_RIGHT});
    script += key_bytes({KEY_ENTER});
    script += key_bytes(keys);
    return script + key_bytes({KEY_ESC, KEY_ESC, 'Y'});
}

// Snapshot 0 precedes the first key, so with tab 2 the two Rights and Enter are answered at waits
// 0 to 2 and the page first waits at 3. This counts one wait per key; at() throws if the run
// recorded fewer.
const TextScreen& page_wait(int tab, size_t keys_on_page) {
    return key_wait_snapshots().at(tab + 1 + keys_on_page);
}

// The length is bounded because a message filling the whole field has no terminating zero.
std::string message_text() {
    return std::string(working_record.warning_message,
                       strnlen(working_record.warning_message, WARNING_MESSAGE_SIZE));
}

std::string name_text(int slot) {
    return std::string(working_record.exception_names[slot],
                       strnlen(working_record.exception_names[slot], EXCEPTION_SLOT_SIZE));
}

void EditorPageTest::write_record(const ConfigRecord& record) {
    std::ofstream out(directory + "/WARDEN.CFG", std::ios::binary);
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
}

const TextScreen& EditorPageTest::waiting() {
    return screen_now();
}

// An early exit is recorded as a failure but does not stop the test. Nulling config_file after the
// close keeps teardown from closing it twice.
void EditorPageTest::run_to_end(const std::string& script, int video_mode) {
    EXPECT_FALSE(run(script, video_mode)) << "the program left before the script ended";
    if (config_file != nullptr)
        std::fclose(config_file);
    config_file = nullptr;
}
