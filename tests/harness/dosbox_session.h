// SPDX-License-Identifier: MIT
// One DOSBox run for a test: a private folder mounted as drive C: with the DOS programs copied
// in, a batch file built line by line, and the files the run left behind (redirected output,
// exit codes, screen dumps of the key feeder) read back afterwards.
#pragma once

#include "files.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

enum class DosMachine { colour_vga, hercules_mono };

// A screen dump of the key feeder: the 80 x 25 text page and the cursor.
struct ScreenDump {
    uint8_t page[4000];
    int cursor_column; // from 1
    int cursor_row;    // from 1
    uint8_t cursor_start;
    uint8_t cursor_end;

    std::string characters(int row) const; // the row's 80 CP437 bytes, row from 1
    std::string attributes(int row) const;
    bool cursor_hidden() const { return (cursor_start & 0x20) != 0; }
};

class DosboxSession {
  public:
    DosboxSession();
    ~DosboxSession();
    DosboxSession(const DosboxSession&) = delete;
    DosboxSession& operator=(const DosboxSession&) = delete;

    // Copies a program of the DOS build into the folder, optionally under a subfolder.
    void install(const std::string& program, const std::string& subfolder = "");
    void write_file(const std::string& name, const std::string& bytes);
    std::optional<std::string> read_file(const std::string& name) const;
    // The key script for KEYFEED.COM: key codes as the program's read_key returns them.
    void write_keys(const std::string& name, std::initializer_list<uint16_t> keys);
    void write_keys(const std::string& name, const std::vector<uint16_t>& keys);

    // A batch line as it stands.
    void command(const std::string& line);
    // A batch line whose exit code is kept under the tag, for exit_code.
    void recorded(const std::string& line, const std::string& tag);

    // Runs the batch file in DOSBox under a time limit; true when the batch reached its end.
    bool run(DosMachine machine = DosMachine::colour_vga);
    // The exit code of a recorded line: 0 to 5, 254 or 255 exactly; a code between 5 and 254
    // reads as 5. Empty when the line never ran.
    std::optional<int> exit_code(const std::string& tag) const;
    // The key feeder's dumps: one at each key read, in order, and the one at the program's end;
    // those of a program run in a subfolder from there.
    std::vector<ScreenDump> key_wait_dumps(const std::string& subfolder = "") const;
    std::optional<ScreenDump> end_dump() const;
    // What DOSBox itself printed, for failure messages.
    std::string log() const;
    std::filesystem::path folder() const { return directory_.path; }

  private:
    TempDirectory directory_;
    std::filesystem::path folder_ = directory_.path;
    std::vector<std::string> batch_;
    int recorded_count_ = 0;
};

// Key script words: a character code as it is, an extended key as its scan code times 256.
std::vector<uint16_t> typed(const std::string& text);
