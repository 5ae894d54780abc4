// What the machine's tests share: a private machine directory for the test process, and child
// processes (residents, tools) that are always stopped again, also when a test fails.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

// The machine of this test process: a fresh directory under /tmp, put into WARDEN_DOSVM
// before anything opens the machine, removed at exit.
const std::string& test_machine();

// A fresh empty directory under /tmp (mode 0700), removed at exit.
std::string fresh_directory();

class ChildProcess {
  public:
    // Starts `arguments` with standard output and error on a pipe.
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of output without its newline; empty when none comes within the timeout
    // (the programs of these tests print no empty lines).
    std::string read_line(int timeout_ms = 5000);
    // The exit status once the process ended, -1 when it has not ended within the timeout,
    // 128 + n when signal n ended it.
    int wait(int timeout_ms = 5000);
    void signal(int number);
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffered_;
    int status_ = -1;
};

// Runs a program to its end (at most the timeout) and returns its exit status and output.
struct Finished {
    int status;
    std::string output;
};
Finished run_program(const std::vector<std::string>& arguments, int timeout_ms = 5000);

// A test resident (see test_resident.cpp) that has printed its first line.
struct StartedResident {
    std::unique_ptr<ChildProcess> process;
    std::string first_line;
};
std::vector<std::string> resident_command(const std::string& name, const std::string& mode,
                                          const std::vector<std::string>& vectors);
StartedResident start_resident(const std::string& name, const std::string& mode,
                               const std::vector<std::string>& vectors);
// How many calls reached the handler of the test resident `name` (0 before it installed).
uint32_t calls_of(const char* name);
