/*
 * Starts programs as child processes and collects their output, exit status and timeouts, with
 * helpers for scratch files. A run builds its argument and environment arrays, forks, lets the
 * child rearrange its descriptors, limits and user before exec, then reads both pipes until they
 * end or the deadline passes, and finally reaps the child. The sensor wrapper sends each of its
 * commands down that same path, tied to a machine directory inside its own temporary folder.
 */
#include "core_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// The monotonic clock keeps deadlines right when the system time is changed during a run.
long long now_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Runs in the child between fork and exec: only async-signal-safe calls, failures end it with
// status 127 so the test sees them.
[[noreturn]] void exec_child(const char* file, char* const* argv, char* const* envp,
                             const RunOptions& options, int out_fd, int err_fd) {
    // The copies made by dup2 lack the close-on-exec flag, so of the pipe ends only descriptors 1
    // and 2 reach the new program.
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
        _exit(127);
    }
    // Zero is a real limit; only a negative value means none. An ignored signal stays ignored
    // across execve, so the setting still holds in the program started.
    if (options.file_size_limit >= 0) {
        // Past the limit a write comes back short instead of killing the process.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {(rlim_t)options.file_size_limit, (rlim_t)options.file_size_limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(127);
        }
    }
    if (options.as_nobody) {
        // Groups go before the user: once the user ID is dropped, the process may no longer change
        // its groups.
        if (setgroups(0, nullptr) != 0 ||
            setresgid(nobody_gid(), nobody_gid(), nobody_gid()) != 0 ||
            setresuid(nobody_uid(), nobody_uid(), nobody_uid()) != 0) {
            _exit(127);
        }
    }
    execve(file, argv, envp);
    _exit(127);
}

// The test's environment with the variables of the run put over it.
std::vector<std::string> environment_for(const RunOptions& options) {
    std::vector<std::pair<std::string, std::string>> overrides = {{"LC_ALL", options.locale}};
    if (!options.machine_directory.empty()) {
        overrides.push_back({"WARDEN_DOSVM", options.machine_directory});
    }
    if (!options.path_variable.empty()) {
        overrides.push_back({"PATH", options.path_variable});
    }
    overrides.insert(overrides.end(), options.environment.begin(), options.environment.end());
    std::vector<std::string> result;
    for (char** variable = environ; *variable; ++variable) {
        std::string entry = *variable;
        bool replaced = false;
        for (const auto& [name, value] : overrides) {
            // Comparing one character past the name takes in the equals sign: for PATH the first
            // five characters must be "PATH=", so "PATHS=x" is kept.
            replaced = replaced || entry.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!replaced) {
            result.push_back(entry);
        }
    }
    for (const auto& [name, value] : overrides) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// The pointers refer into the given strings, which must outlive the result and stay unmodified.
// The closing null marks the end of the array for execve.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

uid_t nobody_uid() {
    passwd* entry = getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
}

// This is the primary group of the user nobody, not a group looked up by name; 65534 stands in
// when there is no such user.
gid_t nobody_gid() {
    passwd* entry = getpwnam("nobody");
    return entry ? entry->pw_gid : 65534;
}

// The first argument is the path executed, with no PATH search, so the list must not be empty;
// invoked_as changes only what the program sees as argv[0].
RunResult run_program(const std::vector<std::string>& arguments, const RunOptions& options) {
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> argument_strings = arguments;
    if (!options.invoked_as.empty()) {
        argument_strings[0] = options.invoked_as;
    }
    // Built before the fork because allocating memory in the child is not async-signal-safe.
    std::vector<std::string> environment = environment_for(options);
    std::vector<char*> argv = pointers_to(argument_strings), envp = pointers_to(environment);
    pid_t pid = fork();
    if (pid == 0) {
        exec_child(arguments[0].c_str(), argv.data(), envp.data(), options, out_pipe[1],
                   err_pipe[1]);
    }
    // While the parent held these write ends, the reads below would never report end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    RunResult result;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    long long deadline = now_ms() + options.timeout_ms;
    int open_pipes = 2;
    // Ends when both pipes close, not when the child exits. Polling them together keeps a child
    // that fills one pipe from blocking while the other is being read.
    while (open_pipes > 0) {
        long long left = deadline - now_ms();
        if (left <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // A timeout or an interrupted poll returns to the top, where the time left is worked out
        // afresh.
        if (poll(fds, 2, (int)left) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[4096];
                ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    sinks[i]->append(buffer, (size_t)got);
                } else {
                    close(fds[i].fd);
                    // poll skips negative descriptors, and the clean-up after the loop does not
                    // close this one twice.
                    fds[i].fd = -1;
                    --open_pipes;
                }
            }
        }
    }
    for (pollfd& fd : fds) {
        if (fd.fd >= 0) {
            close(fd.fd);
        }
    }
    int status = 0;
    // A daemon child keeps no pipe open, so the wait below is short; the deadline still bounds it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with 1 gives 1; a child killed at the deadline gives -1.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TempDirectory::TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "warden-core-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in place, so the pattern then holds the real
    // path.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path = pattern;
}

TempDirectory::~TempDirectory() {
    // The error_code overload reports failures without throwing filesystem errors out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// A file that cannot be opened reads as an empty string, just like an empty file; file_exists
// tells them apart.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void write_file(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), (std::streamsize)contents.size());
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

bool file_exists(const std::string& path) {
    struct stat status;
    // lstat does not follow links, so a dangling link counts as existing.
    return lstat(path.c_str(), &status) == 0;
}

SensorMachine::SensorMachine() = default;

SensorMachine::~SensorMachine() {
    // Members are destroyed after this body, so the machine directory is still there while the
    // stop request runs.
    sensor({"stop"});
}

RunOptions SensorMachine::options() const {
    RunOptions options;
    options.machine_directory = directory.file("machine");
    return options;
}

RunResult SensorMachine::sensor(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = {WARDSENSOR_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command, options());
}

RunResult SensorMachine::start(const std::vector<std::string>& extra) const {
    std::vector<std::string> arguments = {"start"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return sensor(arguments);
}

long SensorMachine::live_word() const {
    RunResult status = sensor({"status"});
    if (status.exit_status != 0 || status.out.size() < 4) {
        return -1;
    }
    // Output starting "FBFF" gives 64511; four hex digits reach at most 65535, which keeps -1
    // distinct.
    return strtol(status.out.substr(0, 4).c_str(), nullptr, 16);
}
