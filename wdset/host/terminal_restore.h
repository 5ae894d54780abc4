// SPDX-License-Identifier: MIT
// Giving the terminal back and taking it again: the terminal mode from before the full screen,
// the bytes that leave it, and the signals. Every signal whose default ends the program first
// gives the terminal back and then ends it as that signal would; the stop signals give it back
// while the program is stopped and take it again when it continues. A resize or a continue is
// passed on to the key reader through a pipe, since a signal handler can do no more.
#pragma once

#include <string>

// Takes the terminal: raw mode (no echo, no signals from keys, no output processing) and the
// signal handlers. `enter` goes out at the head of the first write_to_terminal, so that the
// full screen is entered and first drawn in one write; `leave` is what gives it back (colours
// reset, the cursor shown, the shell's screen back), sent on every way out once entered.
void take_terminal(const std::string& enter, const std::string& leave);
// Writes to the terminal, the entering bytes first when they have not gone out yet.
void write_to_terminal(const std::string& bytes);
// With the terminal taken at a size it was asked to grow from: `bytes` give it back its old size
// on every way out, as long as it still has the size it grew to (columns x rows); a size the
// user chose since is kept.
void give_back_size(const std::string& bytes, int columns, int rows);
// Changes what gives the terminal back, from now on and on every way out, and what takes it
// again after a stop; for what is learnt of the terminal or changed in it after it was taken.
void change_leaving(const std::string& leave);
void change_entering(const std::string& enter);
// Gives the terminal back outside a signal handler, when it was taken.
void give_terminal_back();

// The descriptor that becomes readable after a resize or a continue; -1 when there is none.
int terminal_event_descriptor();
// Empties the pipe once its events are being handled.
void take_terminal_events();
