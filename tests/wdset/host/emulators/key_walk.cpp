// SPDX-License-Identifier: MIT
#include "key_walk.h"

#include "config_record.h"
#include "default_record.h"
#include "fake_sensor.h"
#include "files.h"
#include "interactive_mode.h"
#include "scripted_console.h"

#include <filesystem>
#include <stdexcept>

namespace {

WalkKey letter(char c) {
    return {std::string(1, c), std::string(1, c), static_cast<KeyCode>(c)};
}

const WalkKey UP{"Up", "\033[A", KEY_UP}, DOWN{"Down", "\033[B", KEY_DOWN},
    RIGHT{"Right", "\033[C", KEY_RIGHT}, LEFT{"Left", "\033[D", KEY_LEFT},
    HOME{"Home", "\033[H", KEY_HOME}, END{"End", "\033[F", KEY_END},
    INSERT{"Insert", "\033[2~", KEY_INSERT}, DELETE{"Delete", "\033[3~", KEY_DELETE},
    ENTER{"Enter", "\r", KEY_ENTER}, ESC{"Esc", "\033", KEY_ESC},
    BACKSPACE{"Backspace", "\177", KEY_BACKSPACE};

std::vector<WalkKey> make_walk() {
    std::vector<WalkKey> walk = {
        // The main screen: every tab, and back to the first.
        RIGHT, RIGHT, RIGHT, LEFT, LEFT, LEFT,
        // The protection switches: down all seven, one off and on again.
        ENTER, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, RIGHT, UP, LEFT, RIGHT, ESC,
        // The display switches.
        RIGHT, ENTER, DOWN, RIGHT, UP, RIGHT, ESC,
        // The warning line: typing, moving, overwrite and insert, deleting both ways.
        RIGHT, ENTER, letter('N'), letter('o'), letter('w'), HOME, RIGHT, INSERT, letter('e'), END,
        BACKSPACE, LEFT, DELETE, INSERT, letter('!'), UP, letter('W'), ENTER,
        // The exception list: the switch, two names (typed in lower case), back up to the switch.
        RIGHT, ENTER, LEFT, RIGHT, DOWN, letter('g'), letter('a'), letter('m'), letter('e'),
        letter('.'), letter('e'), letter('x'), letter('e'), DOWN, letter('a'), letter('1'), ENTER,
        UP, UP, UP, ESC,
        // The leave question answered no, then yes, the notify and save questions yes.
        ESC, letter('n'), ESC, letter('y'), letter('y'), letter('y')};
    return walk;
}

// The program's state as a fresh start holds it.
void reset_program_state() {
    working_record = as_record<ConfigRecord>(default_record_bytes());
    baseline_record = working_record;
    sensor_present = false;
    config_file = nullptr;
    fake_sensor = FakeSensor{};
    fake_sensor.present = true;
    fake_sensor.word = DEFAULT_SWITCH_WORD;
}

} // namespace

const std::vector<WalkKey>& key_walk() {
    static const std::vector<WalkKey> walk = make_walk();
    return walk;
}

IntendedWalk intended_walk(int video_mode) {
    TempDirectory folder;
    write_file(folder.file("WARDEN.CFG"), default_record_bytes());
    std::filesystem::path previous = std::filesystem::current_path();
    // Started by a bare name, the program keeps WARDEN.CFG in the working directory.
    std::filesystem::current_path(folder.path);
    reset_program_state();
    std::string keys;
    for (const WalkKey& key : key_walk())
        keys += key_bytes({key.code});
    script_console(keys, video_mode);
    std::string trouble;
    try {
        run_interactive("wdset");
    } catch (const ScriptExhausted& exhausted) {
        trouble = exhausted.what();
    }
    std::filesystem::current_path(previous);
    if (!trouble.empty())
        throw std::runtime_error("the walk does not end the program: " + trouble);
    return {key_wait_snapshots(), read_file(folder.file("WARDEN.CFG"))};
}
