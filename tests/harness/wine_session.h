// SPDX-License-Identifier: MIT
// A Wine session for the tests: Windows programs run in one Wine prefix under one wineserver,
// which the session keeps from its start to its end, and the window helper (wmctl serve) kept
// running in it. Starting Wine (the wineserver and its services) takes about a second and a
// half, and every further Windows process a tenth of one; a fixture that keeps one session for
// its tests, and sends its window commands to one helper, pays for each once.
//
// Every program the session started is ended when the session goes (end_programs() ends them
// earlier, between the tests of a fixture); the wineserver goes with the session.
#pragma once

#include <stdio.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

struct WindowCommand {
    int status = -1; // the helper's exit status for the command; -1 when the helper is gone
    std::string output;
};

class WineSession {
  public:
    // Starts the wineserver of `prefix` (a prefix made beforehand) and the window helper
    // `wmctl_exe` in it; ready() tells whether both came up.
    WineSession(const std::string& prefix, const std::string& wmctl_exe);
    ~WineSession();
    WineSession(const WineSession&) = delete;
    WineSession& operator=(const WineSession&) = delete;

    bool ready() const { return helper_ != -1; }

    // Starts a Windows program with extra environment settings; its standard output goes to
    // `output_path` and its standard error to `error_path` (empty: inherited).
    pid_t start(const std::string& exe, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& environment = {},
                const std::string& output_path = "", const std::string& error_path = "");
    // The exit status of a program started here once it has ended (128 + n when signal n ended
    // it); -1 when it still runs after `timeout_ms` (it is then ended).
    int wait(pid_t pid, int timeout_ms);
    // The exit status of a program started here if it has ended (as wait() gives it), else -1.
    int exit_status_if_ended(pid_t pid);
    // Ends every program started here that still runs.
    void end_programs();

    // The window helper's answer to a command (its words as on its command line).
    WindowCommand window_command(const std::vector<std::string>& words);

  private:
    std::vector<std::string> wine_environment() const;
    void stop_wineserver();
    std::string prefix_;
    pid_t helper_ = -1;
    FILE* to_helper_ = nullptr;
    FILE* from_helper_ = nullptr;
    std::vector<pid_t> programs_;
};
