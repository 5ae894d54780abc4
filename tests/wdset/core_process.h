// Running the built programs as real processes for the tests: standard output to a pipe, a
// private machine directory per test, optional privilege drop and file-size limit, and a
// timeout on everything.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct RunOptions {
    std::string machine_directory;  // WARDEN_DOSVM for the process
    std::string working_directory;  // empty: keep the test's
    bool as_nobody = false;         // drop to the unprivileged user before exec
    long file_size_limit = -1;      // RLIMIT_FSIZE in bytes, -1 for none
    std::string locale = "C.UTF-8"; // LC_ALL for the process
    std::string invoked_as;         // argv[0] when it differs from the file run
    std::string path_variable;      // PATH for the process, when set
    std::vector<std::pair<std::string, std::string>> environment; // further variables to set
    int timeout_ms = 10000;
};

struct RunResult {
    int exit_status = -1; // -1 when the process did not exit normally
    std::string out;
    std::string err;
    bool timed_out = false;
};

RunResult run_program(const std::vector<std::string>& arguments, const RunOptions& options);

uid_t nobody_uid();
gid_t nobody_gid();

// A fresh directory under the system's temporary folder, removed with everything in it.
struct TempDirectory {
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    std::string path;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& contents);
bool file_exists(const std::string& path);

// A machine directory of its own with a wardsensor in it for as long as the object lives; the
// sensor is stopped on the way out (one that ignores the request gets SIGTERM), also when a
// test fails.
struct SensorMachine {
    SensorMachine();
    ~SensorMachine();
    SensorMachine(const SensorMachine&) = delete;
    SensorMachine& operator=(const SensorMachine&) = delete;

    RunResult sensor(const std::vector<std::string>& arguments) const;
    RunResult start(const std::vector<std::string>& extra = {}) const;
    // The live word as `wardsensor status` prints it, -1 when none is installed.
    long live_word() const;
    RunOptions options() const;

    TempDirectory directory;
};
