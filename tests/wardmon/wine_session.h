// One test's world for Wardmon under Wine: a DOS machine of its own, the ORRA TSR stand-in and
// the Windows programs as real processes, and the window helper. Everything it started is
// ended when it goes, also when the test fails.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

struct Outcome {
    int status = -1; // exit status, or -1 when the program did not end normally
    std::string output;
};

class WineSession {
  public:
    WineSession();
    ~WineSession();
    WineSession(const WineSession&) = delete;
    WineSession& operator=(const WineSession&) = delete;

    const std::string& machine() const { return machine_; }

    // orratsr with the arguments, in this session's machine.
    Outcome orratsr(const std::vector<std::string>& args);
    // The mailbox's first three bytes as orratsr status prints them, e.g. "00 00 00".
    std::string mailbox();
    // The mailbox's segment and offset.
    void mailbox_address(unsigned& segment, unsigned& offset);

    // Starts wardmon.exe with extra environment settings; its standard error goes to
    // `stderr_path` when given. Returns once its window exists (false if it never appears).
    bool start_wardmon(const std::map<std::string, std::string>& environment = {},
                       const std::string& stderr_path = "");
    // Starts `copies` more copies at once; returns once all their windows exist.
    bool start_wardmons(int copies, const std::map<std::string, std::string>& environment = {});
    // Waits for every started copy to end; the exit status of each, -1 for one still running
    // after `timeout_ms`.
    std::vector<int> wait_wardmons(int timeout_ms);

    // Starts a Windows program in the background, its standard output going to `output_path`.
    pid_t start_windows_program(const std::string& exe, const std::vector<std::string>& args,
                                const std::string& output_path);
    // Its exit status once it has ended; -1 when it still runs after `timeout_ms` (it is then
    // ended).
    int wait_program(pid_t pid, int timeout_ms);

    // The helper with the arguments.
    Outcome wmctl(const std::vector<std::string>& args);

  private:
    Outcome run(const std::vector<std::string>& argv,
                const std::map<std::string, std::string>& environment = {});
    std::string machine_;
    std::vector<pid_t> wardmons_;
    std::vector<pid_t> programs_;
    bool orratsr_started_ = false;
    int runs_ = 0;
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
