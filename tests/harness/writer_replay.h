// SPDX-License-Identifier: MIT
// The terminal's writer driven on its own over made-up terminfo entries, each update replayed
// through libvterm behind what a terminal claiming the entry does (terminal_replay.h): for the
// writer's table tests and its fuzz target.
#pragma once

#include "terminal_replay.h"
#include "terminal_writer.h"

#include <string>
#include <vector>

// The writer's capabilities of xterm-256color as its entry gives them, with `changes` in
// terminfo's notation after them ("am@" takes am away, "smacs=\016" replaces smacs), read through
// the capability table as terminfo's own entries are. A name the table lacks is an
// std::invalid_argument.
TerminalCapabilities made_up_capabilities(const std::vector<std::string>& changes);

// An entry that differs from xterm's where the writer must do otherwise.
struct MadeUpEntry {
    const char* name;
    std::vector<std::string> changes; // as made_up_capabilities takes them
    bool colour = true;
};

// xterm's own; no rep; no am; no bce; no line-drawing set; acsc that names letters (st,
// rxvt-unicode) and punctuation (kitty, tmux, screen); the shift to G1 with sgr0 shifting back;
// no colour; no civis and no Ss.
const std::vector<MadeUpEntry>& made_up_entries();

// The writer over one entry in one locale, and the terminal it writes to, cleared at the start.
class WriterRun {
  public:
    WriterRun(const MadeUpEntry& entry, const char* locale);

    // Writes the update to `model`; returns its bytes.
    std::string show(const TextScreen& model);
    // Every cell the terminal shows that does not look as the model's, as a report; empty when
    // all look alike.
    std::string differences(const TextScreen& model) const;
    // Where the cursor is not as the model has it: its place and shape when shown, hidden (or
    // parked in the bottom-right cell where the entry cannot hide it) when not; empty when right.
    std::string cursor_difference(const TextScreen& model) const;

    const ReplayScreen& screen() const { return screen_; }
    // Every byte written to the terminal so far, the clear at the start included.
    const std::string& output() const { return output_; }
    const TerminalCapabilities& caps() const { return caps_; }

  private:
    char32_t glyph_of(uint8_t byte) const;
    PtyCell look_of(const TextCell& cell) const;

    TerminalCapabilities caps_;
    TerminalGlyphs glyphs_;
    WriterSettings settings_;
    TerminalShown shown_;
    ReplayScreen screen_;
    std::string output_;
};
