// SPDX-License-Identifier: MIT
// The scripted backend: keys from a script, the screen kept only as the console's model.
#include "scripted_console.h"

#include "console_backend.h"

#include <cstdio>

namespace {

// Feeds the console from a string of key bytes and records what it shows. script_console replaces
// the one shared state and restarts the console; after that backend_present stores the screen it
// is handed, and backend_read_byte delivers the next byte and saves the stored screen when a new
// key is awaited. Tests then read the saved screens, the bell count and the console's model.
struct Script {
    std::string keys;
    size_t next = 0;
    int video_mode = 3;
    int bells = 0;
    bool scan_code_due = false; // the byte after an extended key's 0 is no new key wait
    std::vector<TextScreen> snapshots;
    TextScreen shown{};
};

Script& script() {
    static Script instance;
    return instance;
}

// The hook is kept apart from Script, so the reset in script_console leaves it in place.
std::function<void()>& before_key_read() {
    static std::function<void()> hook;
    return hook;
}

} // namespace

std::string key_bytes(std::initializer_list<KeyCode> keys) {
    std::string bytes;
    for (KeyCode key : keys) {
        if (key < 256) {
            bytes += static_cast<char>(key);
        } else {
            // A key code of 0x4800, for example, becomes the bytes 0x00 and 0x48.
            bytes += '\0';
            bytes += static_cast<char>(key >> 8);
        }
    }
    return bytes;
}

void script_console(const std::string& key_bytes, int video_mode) {
    script() = Script{};
    script().keys = key_bytes;
    script().video_mode = video_mode;
    // The new script and video mode must be in place before the restart, so that the backend
    // answers from them from here on.
    console_restart();
    console_model();
}

void set_before_key_read(std::function<void()> hook) {
    before_key_read() = std::move(hook);
}

const TextScreen& screen_now() {
    return *console_model();
}

const std::vector<TextScreen>& key_wait_snapshots() {
    return script().snapshots;
}

int bell_count() {
    return script().bells;
}

std::string row_characters(const TextScreen& screen, int row) {
    std::string text;
    for (int column = 1; column <= SCREEN_COLUMNS; column++)
        text += static_cast<char>(screen_cell(&screen, column, row)->character);
    return text;
}

std::string row_attributes(const TextScreen& screen, int row) {
    std::string text;
    for (int column = 1; column <= SCREEN_COLUMNS; column++)
        text += static_cast<char>(screen_cell(&screen, column, row)->attribute);
    return text;
}

bool backend_open(TextScreen* screen) {
    screen_reset(screen, 0x07);
    return false;
}

void backend_take_screen() {}

void backend_present(const TextScreen* screen) {
    script().shown = *screen;
}

uint8_t backend_read_byte() {
    // The hook runs before the script is checked, so it is also called for the read that ends in
    // ScriptExhausted.
    if (before_key_read())
        before_key_read()();
    Script& s = script();
    if (s.next >= s.keys.size()) {
        char message[96];
        std::snprintf(message, sizeof message,
                      "the program waits for a key after all %zu key bytes of its script",
                      s.keys.size());
        throw ScriptExhausted(message);
    }
    if (!s.scan_code_due)
        s.snapshots.push_back(s.shown);
    uint8_t byte = static_cast<uint8_t>(s.keys[s.next++]);
    // With the bytes 0, 0x48, 'a', the 0 takes a snapshot and sets the flag, 0x48 takes none and
    // clears it, and 'a' takes the second snapshot. Testing the old flag first keeps a scan code
    // of 0 from starting another extended key.
    s.scan_code_due = !s.scan_code_due && byte == 0;
    return byte;
}

int backend_video_mode() {
    return script().video_mode;
}

void backend_bell() {
    script().bells++;
}

// The scripted console starts in full-screen mode, so line output never reaches it.
void backend_line_write(const char*, int) {}
void backend_line_clear() {}
