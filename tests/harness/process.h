// SPDX-License-Identifier: MIT
// Running programs for the tests, the one way every test folder does it.
//
//   RunResult run_program(arguments, options)  runs arguments[0] (a path, no PATH search) to its
//       end and gives its exit status, standard output and standard error. RunOptions sets the
//       private machine (WARDEN_DOSVM), extra environment variables, the working directory, the
//       locale, argv[0], a privilege drop, a file-size limit, merging standard error into the
//       output, and the timeout (the process is killed when it passes).
//   ChildProcess  a program left running beside the test: read its output line by line, wait
//       for it, signal it; it is killed when the object goes, also when a test fails.
//   read_calls(pid), waiting_for_key(pid)  what a running program is doing, from /proc: how
//       many reads it made, and whether it sleeps in a key read's wait without a time limit.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

struct RunOptions {
    std::string machine_directory; // WARDEN_DOSVM for the process, when set
    // Changes to the test's own environment: set, or unset when nullopt.
    std::map<std::string, std::optional<std::string>> environment;
    std::string working_directory;  // empty: keep the test's
    std::string locale = "C.UTF-8"; // LC_ALL for the process
    std::string invoked_as;         // argv[0] when it differs from the file run
    bool as_nobody = false;         // drop to the unprivileged user before exec
    long file_size_limit = -1;      // RLIMIT_FSIZE in bytes, -1 for none
    bool merge_error = false;       // standard error into `out`, in the order written
    int timeout_ms = 10000;
};

struct RunResult {
    int exit_status = -1; // -1 when the process did not exit normally
    std::string out;
    std::string err; // empty with merge_error
    bool timed_out = false;
};

// Reads until the program has ended and its output is drained. A process it left behind (a
// resident moving into the background, a wineserver) may hold the pipes open: once the program
// itself has ended, a pause of 100 ms in the output ends the reading.
RunResult run_program(const std::vector<std::string>& arguments, const RunOptions& options = {});

// The read calls the process made so far; -1 when it is gone.
long read_calls(pid_t pid);
// Whether the process sleeps in the key read's wait without a time limit: poll(fds, n, -1) or
// ppoll(fds, n, NULL, ...). A wait with a limit (the Esc delay's, a decision still pending)
// does not count.
bool waiting_for_key(pid_t pid);

uid_t nobody_uid();
gid_t nobody_gid();
// A copy of `program` that the unprivileged user can run: the build tree may lie in a folder
// only its owner can enter (a clone in a private temporary folder). Removed at exit.
std::string program_for_nobody(const std::string& program);

class ChildProcess {
  public:
    // Starts `arguments` (with the options' environment, machine and working directory) with
    // standard output and error on one pipe.
    explicit ChildProcess(const std::vector<std::string>& arguments,
                          const RunOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of output without its line end; empty when none comes within the timeout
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
