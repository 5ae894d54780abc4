// SPDX-License-Identifier: MIT
// What a terminal that claims a terminfo entry makes of a program's bytes, where libvterm, the
// emulator of the tests, knows less or differs: the repeat (REP) carried out as xterm carries it
// out, and, where asked, each character of the line-drawing set shown as the entry's acsc says.
// Along the way it reports what not every terminal that claims an entry executes alike: any
// repeat (GNU screen and rxvt-unicode ignore it, tmux repeats only ASCII), and a character in the
// line-drawing set that is no line character of the entry.
#pragma once

#include "pty_terminal.h"

#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

// The characters of xterm's, tmux's and the Linux console's line-drawing sets: the VT100 names,
// each its own character there.
extern const char* const VT100_LINE_CHARACTERS;

class TerminalReplay {
  public:
    // `line_characters`: what may print in the line-drawing set. `acs_map` (an acsc): when not
    // empty, characters of the line-drawing set are shown through it as the character of their
    // VT100 name, in UTF-8, and the shifts of the character set do not reach the emulator.
    explicit TerminalReplay(std::string line_characters = VT100_LINE_CHARACTERS,
                            std::string acs_map = "");

    // The bytes for libvterm that stand for `bytes`, the rest of a sequence cut short kept for
    // the next call.
    std::string feed(const std::string& bytes);
    const std::vector<std::string>& faults() const { return faults_; }
    // How many characters it has printed so far.
    size_t printed() const { return printed_; }

  private:
    void print(const std::string& character, unsigned char first, std::string& out);
    void control_sequence(std::string& out);
    void escape_sequence(std::string& out);
    bool in_line_set() const { return (shifted_ ? g1_ : g0_) == '0'; }
    void fault(const std::string& what);

    std::string line_characters_, acs_map_;
    std::string pending_; // an escape or UTF-8 sequence not yet whole
    std::string last_;    // the last character printed, as libvterm gets it
    char g0_ = 'B', g1_ = 'B';
    bool shifted_ = false;
    size_t printed_ = 0;
    std::vector<std::string> faults_;
};

// The Unicode character that a VT100 line-drawing name stands for; 0 for any other.
char32_t vt100_line_character(char name);

// A screen of libvterm fed through a TerminalReplay: the emulator of PtyTerminal, and on its own
// for the writer's tests, which hand it bytes directly.
class ReplayScreen {
  public:
    ReplayScreen(int columns, int rows, TerminalReplay replay);
    ~ReplayScreen();
    ReplayScreen(const ReplayScreen&) = delete;
    ReplayScreen& operator=(const ReplayScreen&) = delete;

    // What the emulator answers to the program's queries goes to `answer`.
    void on_answer(void (*answer)(const char* bytes, size_t length, void* user), void* user);
    void feed(const std::string& bytes);
    // From now on the terminal wraps at once, as one whose entry lacks am or xenl may: a character
    // printed in the last column takes the cursor to the start of the next row, and in the
    // bottom row scrolls the screen (libvterm itself waits for the next character to wrap).
    void wrap_at_once() { wraps_at_once_ = true; }
    // Bytes straight to libvterm, past the replay (another program's output).
    void feed_raw(const std::string& bytes);
    void resize(int columns, int rows);
    int columns() const;
    int rows() const;
    PtyCell cell(int column, int row) const; // from 1
    int cursor_column() const { return cursor_x_ + 1; }
    int cursor_row() const { return cursor_y_ + 1; }
    bool cursor_visible() const { return cursor_visible_; }
    int cursor_shape() const { return cursor_shape_; } // 1 block, 2 underline, 3 bar
    int bell_count() const { return bells_; }
    const std::vector<std::string>& faults() const { return replay_.faults(); }
    // libvterm itself, for readers that need more than a PtyCell tells (the terminal's own colour
    // indices, the pen it writes with).
    VTerm* vterm() const { return vterm_; }

  private:
    TerminalReplay replay_;
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int cursor_x_ = 0, cursor_y_ = 0;
    bool cursor_visible_ = true;
    int cursor_shape_ = 1;
    int bells_ = 0;
    bool wraps_at_once_ = false;

    friend struct ReplayCallbacks;
};
