// SPDX-License-Identifier: MIT
// The ground of Wardmon's tests under Wine: the real program in the build's Wine prefix, the
// ORRA TSR stand-in as a real process, and the window helper acting on the windows from
// outside. The tests of a fixture share one Wine session and one DOS machine (the test process
// reaches the same machine, to set vectors and read the mailbox as a DOS program would); each
// test starts its own stand-in and copies of the program, and after it they are ended, their
// windows are gone and the machine is as a fresh one would be for the next test.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "wine_session.h"

constexpr const char* MONITOR_CLASS = "WardmonWClass";
constexpr const char* MONITOR_TITLE = "DODIZAREVUZ";
constexpr const char* DIALOG_CLASS = "#32770";

class MonitorUnderWine : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static const std::string& machine();

    // orratsr with the arguments, in the machine (its standard output).
    RunResult orratsr(const std::vector<std::string>& args);
    // Starts the stand-in and notes where its mailbox lies.
    void start_orratsr(const std::vector<std::string>& options = {});
    // The mailbox's first three bytes as orratsr status prints them, e.g. "00 00 00".
    std::string mailbox();

    // Starts wardmon.exe with extra environment settings; its standard error goes to
    // `stderr_path` when given. Returns once its window exists (false if it never appears).
    bool start_wardmon(const std::map<std::string, std::string>& environment = {},
                       const std::string& stderr_path = "");
    // Starts `copies` more copies at once; returns once all their windows exist.
    bool start_wardmons(int copies);
    // Waits for every started copy to end; the exit status of each, -1 for one still running
    // after `timeout_ms`.
    std::vector<int> wait_wardmons(int timeout_ms);

    // Starts another Windows program, its standard output going to `output_path`.
    pid_t start_windows_program(const std::string& exe, const std::vector<std::string>& args,
                                const std::string& output_path);
    int wait_program(pid_t pid, int timeout_ms) { return session().wait(pid, timeout_ms); }

    // The window helper with the arguments.
    WindowCommand wmctl(const std::vector<std::string>& args) {
        return session().window_command(args);
    }
    // How many windows of the class and caption exist now.
    int windows(const char* window_class, const std::string& caption);
    // What the monitor reports once it has handled everything posted before.
    std::string monitor_state();

    unsigned segment = 0, offset = 0;

  private:
    static WineSession& session();
    static std::unique_ptr<WineSession> session_;
    std::vector<pid_t> wardmons_;
};

// Text of a message box's or dialog's controls, as wmctl text prints them.
struct Control {
    int id;
    std::string window_class;
    unsigned long style;
    std::string text;
};
struct WindowText {
    std::string caption;
    std::vector<Control> controls;
    const Control* find(int id) const;
};
WindowText parse_window_text(const std::string& output);
