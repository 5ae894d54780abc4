// SPDX-License-Identifier: MIT
// A program shown by a real terminal emulator, read back headless: the program runs in a pane
// of a private tmux server (its own socket), or inside GNU screen in such a pane, and a tmux
// client attached in an 80 x 25 pseudo-terminal shows the pane as a user's terminal would; the
// client's terminal is read back cell by cell (pty_terminal.h). Keys typed into the client go
// the way a user's keys go: through tmux (and screen) to the program, in the form its modes ask
// for.
#pragma once

#include "files.h"
#include "pty_terminal.h"

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

enum class Emulator { tmux, screen };
const char* emulator_name(Emulator emulator);

class EmulatorSession {
  public:
    // Starts `command` with the environment given (TERM and the locale among it).
    EmulatorSession(Emulator emulator, const std::vector<std::string>& command,
                    const std::map<std::string, std::string>& environment);
    // Ends the tmux server, and with it everything in its pane.
    ~EmulatorSession();
    EmulatorSession(const EmulatorSession&) = delete;
    EmulatorSession& operator=(const EmulatorSession&) = delete;

    // The process id of the command; throws when it did not start.
    pid_t program() const { return program_; }
    PtyTerminal& view() { return *client_; }
    // The pane as tmux holds it (capture-pane -e): SGR sequences for the colours, SO and SI
    // around the cells drawn in the line-drawing set, one line per row.
    std::string pane_cells() const;
    void type(const std::string& bytes) { client_->send(bytes); }

  private:
    std::string tmux_command(const std::vector<std::string>& arguments) const;

    TempDirectory directory_;
    std::string socket_;
    std::unique_ptr<PtyTerminal> client_;
    pid_t program_ = -1;
};
