// SPDX-License-Identifier: MIT
// A program run in a pseudo-terminal of 80 x 25 (TERM=xterm-256color) whose output goes through a
// real terminal emulator (libvterm), so that tests read back what a user would see: each cell's
// glyph, colours and blink, the cursor, and after the end the terminal mode and the exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct PtyOptions {
    std::vector<std::string> argv; // argv[0] is looked up in PATH
    // Changes to the test's own environment: set, or unset when nullopt. The program starts with
    // TERM=xterm-256color and LC_ALL=C.UTF-8 (the emulator speaks UTF-8) unless this says else.
    std::map<std::string, std::optional<std::string>> environment;
    std::string working_directory; // empty: the test's own
    int columns = 80;
    int rows = 25;
    // The emulator's character set: the program's output is read in it (and turned into UTF-8
    // for libvterm); the bytes that send() is given go to the program as they are.
    std::string charset = "UTF-8";
};

class ReplayScreen;

struct PtyCell {
    char32_t glyph; // Unicode; an empty cell reads as a blank
    int foreground; // PC colour index 0 to 15 (1 blue, 4 red, ...); -1 for the default colour
    int background; // PC colour index 0 to 15; -1 for the default colour
    bool blink;
    bool bold;
    bool underline;
    bool reverse;
};

// Whether two cells look the same: the same glyph, and the same rendition where it shows (a blank
// shows only its background, unless it is underlined or reversed).
bool cells_look_alike(const PtyCell& a, const PtyCell& b);

class PtyTerminal {
  public:
    using Duration = std::chrono::milliseconds;

    explicit PtyTerminal(const PtyOptions& options);
    // Kills what is still running (SIGKILL to its process group) and reaps it.
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    pid_t pid() const { return child_; }
    void send(const std::string& bytes);
    void send_signal(int signal_number);
    // Gives the terminal a new size, as a user dragging the window would (the program gets
    // SIGWINCH); the emulator's screen takes the new size too.
    void resize(int columns, int rows);
    // Shows bytes as if another program (a background job) had written them to the terminal.
    void show_from_elsewhere(const std::string& bytes);

    // Reads output until none came for `quiet` or `timeout` passed; false on the timeout.
    bool wait_settled(Duration quiet = Duration(150), Duration timeout = Duration(5000));
    // Sends one key and waits until the program has drawn its answer; false on the timeout.
    bool press(const std::string& key) {
        send(key);
        return wait_settled();
    }
    // Reads output until the condition holds (checked after each chunk); false on the timeout.
    bool wait_until(const std::function<bool()>& condition, Duration timeout = Duration(5000));
    // Waits until the text (UTF-8) shows anywhere on the screen.
    bool wait_for_text(const std::string& utf8, Duration timeout = Duration(5000));
    // Waits for the program to end, reading its last output; false on the timeout.
    bool wait_exit(Duration timeout = Duration(5000));

    PtyCell cell(int column, int row) const; // from 1
    std::string row_text(int row) const;     // the row's glyphs as UTF-8
    std::string screen_text() const;         // all rows, each ended by "\n"
    int cursor_column() const;               // from 1
    int cursor_row() const;                  // from 1
    bool cursor_visible() const;
    int cursor_shape() const; // 1 block, 2 underline, 3 bar
    int bell_count() const;

    // After the end: whether the terminal is back in cooked mode (ICANON and ECHO on).
    bool cooked_mode() const;
    bool exited() const { return exited_; }
    int wait_status() const { return status_; } // as waitpid gives it
    int exit_code() const;                      // -1 unless it ended by exit
    int exit_signal() const;                    // 0 unless a signal ended it
    size_t bytes_written() const { return output_.size(); }
    const std::string& output() const { return output_; }
    // What the program sent that not every terminal claiming xterm's entry executes alike (see
    // terminal_replay.h); libvterm itself is given the repeat carried out as xterm does.
    const std::vector<std::string>& faults() const;

  private:
    bool pump(Duration wait);
    bool reap(bool block);

    void show(const char* bytes, size_t length);

    int master_ = -1;
    void* from_charset_ = nullptr; // iconv_t to UTF-8, or null when the output is UTF-8 already
    std::string unconverted_;      // the start of a character cut at the end of a read
    pid_t child_ = -1;
    bool exited_ = false;
    bool hung_up_ = false;
    int status_ = 0;
    std::string output_;
    std::unique_ptr<ReplayScreen> screen_;

    friend struct PtyCallbacks;
};

std::string utf8_of(char32_t glyph);

// Starts the program in a new pseudo-terminal of the options' size and environment, as PtyTerminal
// does, but with no emulator behind it: the master's descriptor goes to `master`, and the caller
// reads it, kills the program and reaps it. For timings that must not include the emulator's work.
pid_t start_in_pty(const PtyOptions& options, int* master);
