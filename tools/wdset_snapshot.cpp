// SPDX-License-Identifier: MIT
// Runs the real wdset in a pseudo-terminal of 80 x 25, types a key script into it and, once the
// screen has settled, writes what the terminal shows as a screen file: 25 rows of characters as
// UTF-8, then 25 rows of PC attribute bytes in hex. The cursor goes to standard output as
// "COLUMN ROW SHAPE" (shape "block" or "underline"), or nothing when it is hidden.
//
// Each run gets a private directory with its own copy of the program, so that WARDEN.CFG is
// created there and not beside the build, and an empty machine of its own (WARDEN_DOSVM), so that
// no running sensor of the user's is asked. Both are removed at the end.
//
//   wdset_snapshot PROGRAM OUTPUT.screen KEY...
//
// A key is one of enter, esc, left, right, up, down, home, end, backspace, or "type:TEXT" for
// the characters of TEXT.
#include "pty_terminal.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const int COLUMNS = 80;
const int ROWS = 25;
const int DEFAULT_FOREGROUND = 7;
const int DEFAULT_BACKGROUND = 0;

// A private directory (mode 0700 from mkdtemp) that is removed with everything in it.
class TemporaryDirectory {
  public:
    explicit TemporaryDirectory(const std::string& purpose) {
        std::string pattern = (fs::temp_directory_path() / ("wdset-" + purpose + "-XXXXXX"));
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary directory");
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// The bytes an xterm sends for a key of the script.
std::string key_bytes(const std::string& key) {
    static const std::map<std::string, std::string> named = {
        {"enter", "\r"},     {"esc", "\x1b"},   {"left", "\x1b[D"},
        {"right", "\x1b[C"}, {"up", "\x1b[A"},  {"down", "\x1b[B"},
        {"home", "\x1b[H"},  {"end", "\x1b[F"}, {"backspace", "\x7f"},
    };
    const std::string typed = "type:";
    if (key.compare(0, typed.size(), typed) == 0)
        return key.substr(typed.size());
    auto found = named.find(key);
    if (found == named.end())
        throw std::invalid_argument("unknown key '" + key + "'");
    return found->second;
}

// The PC attribute byte of a cell: foreground in bits 0 to 3, background in 4 to 6, blink in 7.
// The terminal's default colours are the PC's start-up light grey on black.
unsigned char attribute_of(const PtyCell& cell, int column, int row) {
    int foreground = cell.foreground < 0 ? DEFAULT_FOREGROUND : cell.foreground;
    int background = cell.background < 0 ? DEFAULT_BACKGROUND : cell.background;
    if (cell.reverse)
        std::swap(foreground, background);
    if (background > 7)
        throw std::runtime_error("cell " + std::to_string(column) + "," + std::to_string(row) +
                                 " has a bright background, which a PC attribute cannot hold");
    return static_cast<unsigned char>(foreground | background << 4 | (cell.blink ? 0x80 : 0));
}

void write_screen(const PtyTerminal& terminal, const std::string& file) {
    std::ofstream out(file, std::ios::binary);
    for (int row = 1; row <= ROWS; row++)
        out << terminal.row_text(row) << '\n';
    for (int row = 1; row <= ROWS; row++) {
        for (int column = 1; column <= COLUMNS; column++) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X",
                          attribute_of(terminal.cell(column, row), column, row));
            out << hex;
        }
        out << '\n';
    }
    if (!out.flush())
        throw std::runtime_error("cannot write " + file);
}

void print_cursor(const PtyTerminal& terminal) {
    if (!terminal.cursor_visible())
        return;
    const char* shape = terminal.cursor_shape() == 2 ? "underline" : "block";
    std::printf("%d %d %s\n", terminal.cursor_column(), terminal.cursor_row(), shape);
}

void snapshot(const std::string& program, const std::string& output,
              const std::vector<std::string>& keys) {
    TemporaryDirectory folder("snapshot");
    TemporaryDirectory machine("machine");
    fs::path copy = folder.path() / "wdset";
    fs::copy_file(program, copy);

    PtyOptions options;
    options.argv = {copy.string()};
    options.working_directory = folder.path().string();
    options.columns = COLUMNS;
    options.rows = ROWS;
    options.environment["WARDEN_DOSVM"] = machine.path().string();
    options.environment["NO_COLOR"] = std::nullopt;
    PtyTerminal terminal(options);
    if (!terminal.wait_for_text("Sensitivity") || !terminal.wait_settled())
        throw std::runtime_error("wdset did not show its main screen:\n" + terminal.screen_text());
    for (const std::string& key : keys) {
        terminal.send(key_bytes(key));
        if (!terminal.wait_settled())
            throw std::runtime_error("the screen did not settle after the key " + key);
    }
    write_screen(terminal, output);
    print_cursor(terminal);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM OUTPUT.screen [KEY...]\n", argv[0]);
        return 2;
    }
    try {
        snapshot(argv[1], argv[2], std::vector<std::string>(argv + 3, argv + argc));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "wdset_snapshot: %s\n", error.what());
        return 1;
    }
    return 0;
}
