// SPDX-License-Identifier: MIT
// The scripted console backend for tests: key bytes come from a script, the screen is kept as a
// text_screen model, and a snapshot is taken whenever the program waits for a key. Reading past
// the end of the script throws ScriptExhausted instead of hanging.
#pragma once

#include "console.h"
#include "text_screen.h"

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

struct ScriptExhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Key bytes for a list of key codes: a code below 256 is its byte, an extended key is 0 and then
// its scan code.
std::string key_bytes(std::initializer_list<KeyCode> keys);

// Starts a fresh console: blank screen in attribute 0x07, whole-screen window, cursor at (1, 1),
// the given video mode, and the script of key bytes.
void script_console(const std::string& key_bytes, int video_mode = 3);

// Runs before every key byte the program reads (the scan code after an extended key's 0
// included), from the next read on and across script_console, until replaced; an empty hook
// removes it. A test watches the program's state key by key through it.
void set_before_key_read(std::function<void()> hook);

const TextScreen& screen_now();
// The screen as it was at each key wait, in order: one for each key, since the scan code that
// follows an extended key's 0 is delivered at once, as the PC's keyboard does.
const std::vector<TextScreen>& key_wait_snapshots();
int bell_count();

// One row (1 to 25) of a screen as its 80 CP437 bytes, and as its 80 attribute bytes.
std::string row_characters(const TextScreen& screen, int row);
std::string row_attributes(const TextScreen& screen, int row);
