// SPDX-License-Identifier: MIT
#include "process.h"

#include "files.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// A process that is gone gives an empty string, which the callers turn into -1 or false.
std::string proc_file(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

long long now_ms() {
    // The steady clock, so that setting the system time cannot shorten or stretch a deadline.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The test's environment with the variables of the run put over it.
std::vector<std::string> environment_for(const RunOptions& options) {
    // Assignment makes locale win over an LC_ALL given here, and a machine_directory over a
    // WARDEN_DOSVM. The insert leaves a TERM from the caller alone, even one given as nullopt.
    std::map<std::string, std::optional<std::string>> overrides = options.environment;
    overrides["LC_ALL"] = options.locale;
    // The interactive mode refuses a terminal type that cannot place the cursor before anything
    // else, so the runs do not depend on the TERM that the tests were started with.
    overrides.insert({"TERM", "xterm-256color"});
    if (!options.machine_directory.empty())
        overrides["WARDEN_DOSVM"] = options.machine_directory;
    std::vector<std::string> result;
    // An inherited variable is dropped when its name has an override of either kind. Only
    // overrides with a value are added afterwards, so nullopt unsets the variable.
    for (char** variable = environ; *variable; ++variable) {
        std::string entry = *variable;
        if (overrides.count(entry.substr(0, entry.find('='))) == 0)
            result.push_back(entry);
    }
    for (const auto& [name, value] : overrides)
        if (value)
            result.push_back(name + "=" + *value);
    return result;
}

// The pointers lead into the given strings, which must neither change nor go while the array is in
// use. execve needs the null at the end.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Everything the child needs, prepared before fork: between fork and exec only
// async-signal-safe calls are made.
struct Launch {
    Launch(const std::vector<std::string>& arguments, const RunOptions& options)
        : argument_strings(arguments), environment(environment_for(options)) {
        if (arguments.empty())
            throw std::invalid_argument("run_program needs a program to run");
        // Only argv[0] changes; file keeps the path that is executed. This has to happen before
        // argv is filled with pointers into the strings.
        if (!options.invoked_as.empty())
            argument_strings[0] = options.invoked_as;
        argv = pointers_to(argument_strings);
        envp = pointers_to(environment);
        file = arguments[0];
    }
    std::string file;
    std::vector<std::string> argument_strings, environment;
    std::vector<char*> argv, envp;
};

// Runs in the child: failures end it with status 127 so the test sees them.
[[noreturn]] void exec_child(const Launch& launch, const RunOptions& options, int out_fd,
                             int err_fd) {
    // Copies made by dup2 are not close-on-exec, so the standard streams survive execve while the
    // pipe ends themselves close.
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    // A read from standard input meets the end of file at once instead of waiting on the test's
    // terminal.
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0)
        _exit(127);
    if (options.file_size_limit >= 0) {
        // Past the limit a write comes back short instead of killing the process.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {(rlim_t)options.file_size_limit, (rlim_t)options.file_size_limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(127);
    }
    if (options.as_nobody) {
        // The user id goes last: once it is given up, the process may no longer change its groups.
        if (setgroups(0, nullptr) != 0 ||
            setresgid(nobody_gid(), nobody_gid(), nobody_gid()) != 0 ||
            setresuid(nobody_uid(), nobody_uid(), nobody_uid()) != 0)
            _exit(127);
    }
    execve(launch.file.c_str(), launch.argv.data(), launch.envp.data());
    // Reached only when execve failed. _exit skips the exit handlers inherited from the test,
    // which would remove its temporary directories.
    _exit(127);
}

pid_t start(const Launch& launch, const RunOptions& options, int out_fd, int err_fd) {
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        exec_child(launch, options, out_fd, err_fd);
    return pid;
}

void make_pipe(int ends[2]) {
    // Close-on-exec keeps the ends out of other programs started meanwhile, where a stray write
    // end would hold back the end of file.
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
}

// The exit status once the process has ended (-1 after a signal); nullopt while it runs.
std::optional<int> reap(pid_t pid, bool block) {
    int status = 0;
    pid_t ended;
    // A signal that the test handles may interrupt the wait, which then starts again.
    while ((ended = waitpid(pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    if (ended != pid)
        return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

uid_t nobody_uid() {
    passwd* entry = getpwnam("nobody");
    return entry ? entry->pw_uid : 65534;
}

gid_t nobody_gid() {
    passwd* entry = getpwnam("nobody");
    return entry ? entry->pw_gid : 65534;
}

RunResult run_program(const std::vector<std::string>& arguments, const RunOptions& options) {
    Launch launch(arguments, options);
    int out_pipe[2], err_pipe[2] = {-1, -1};
    make_pipe(out_pipe);
    if (!options.merge_error)
        make_pipe(err_pipe);
    pid_t pid =
        start(launch, options, out_pipe[1], options.merge_error ? out_pipe[1] : err_pipe[1]);
    close(out_pipe[1]);
    if (!options.merge_error)
        close(err_pipe[1]);

    RunResult result;
    // With merge_error the second descriptor stays -1, and poll ignores negative descriptors.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_pipes = options.merge_error ? 1 : 2;
    long long deadline = now_ms() + options.timeout_ms;
    std::optional<int> status;
    while (open_pipes > 0) {
        long long left = deadline - now_ms();
        if (left <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // Waits at most 100 ms a turn, or less when the deadline is nearer: with 40 ms left it
        // waits 40. Only a silent turn checks whether the child has ended, so pending output is
        // read first.
        int ready = poll(fds, 2, (int)std::min(left, 100LL));
        if (ready == 0) {
            status = status ? status : reap(pid, false);
            if (status)
                break; // ended, and what it left behind has gone quiet
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts as readable, so that read can return 0 and the pipe gets closed.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, (size_t)got);
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                // -1 takes the pipe out of later polls and of the closing loop below. After EINTR
                // it stays open for the next turn.
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0)
            close(fd.fd);
    // A child killed at the deadline is reaped here too, which gives -1 and leaves no zombie.
    if (!status)
        status = reap(pid, true);
    result.exit_status = *status;
    return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const RunOptions& options) {
    Launch launch(arguments, options);
    int channel[2];
    make_pipe(channel);
    pid_ = start(launch, options, channel[1], channel[1]);
    close(channel[1]);
    output_ = channel[0];
}

ChildProcess::~ChildProcess() {
    // wait(0) looks once without waiting. A child already reaped is not signalled, because its pid
    // may belong to another process by now.
    if (wait(0) < 0) {
        kill(pid_, SIGKILL);
        wait(5000);
    }
    close(output_);
}

std::string ChildProcess::read_line(int timeout_ms) {
    long long deadline = now_ms() + timeout_ms;
    for (;;) {
        // Buffered text is searched before more is read: if "a\nb\n" arrived in one piece, the
        // second call returns b without touching the pipe.
        size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back(); // a Windows program's line end
            return line;
        }
        long long left = deadline - now_ms();
        pollfd entry = {output_, POLLIN, 0};
        // An unfinished line stays in buffered_, and the next call goes on from there.
        if (left <= 0 || poll(&entry, 1, int(left)) <= 0)
            return "";
        char chunk[256];
        ssize_t count = read(output_, chunk, sizeof chunk);
        if (count <= 0)
            return "";
        buffered_.append(chunk, size_t(count));
    }
}

int ChildProcess::wait(int timeout_ms) {
    long long deadline = now_ms() + timeout_ms;
    // status_ is negative until the child has been reaped; after that, calls return the stored
    // value without another waitpid.
    while (status_ < 0) {
        int raw = 0;
        pid_t ended = waitpid(pid_, &raw, WNOHANG);
        // A child killed by SIGKILL, signal 9, gives 137 here, where run_program gives -1.
        if (ended == pid_)
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        else if (now_ms() >= deadline)
            return -1;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

void ChildProcess::signal(int number) {
    kill(pid_, number);
}

std::string program_for_nobody(const std::string& program) {
    std::string folder = fresh_directory();
    // The fresh folder has mode 0700, which would keep the other user out.
    chmod(folder.c_str(), 0755);
    std::string copy = folder + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copy);
    chmod(copy.c_str(), 0755);
    return copy;
}

long read_calls(pid_t pid) {
    std::string io = proc_file(pid, "io");
    size_t at = io.find("syscr:");
    // 6 is the length of "syscr:", and atol skips the blank after it.
    return at == std::string::npos ? -1 : std::atol(io.c_str() + at + 6);
}

bool waiting_for_key(pid_t pid) {
    std::istringstream call(proc_file(pid, "syscall"));
    long number = -1;
    unsigned long fds = 0, count = 0, timeout = 0;
    // The file holds the call number in decimal and the arguments in hexadecimal. For a process
    // that is not inside a call it holds a word instead, so the extraction fails.
    if (!(call >> number >> std::hex >> fds >> count >> timeout))
        return false;
    const long POLL = 7, PPOLL = 271; // x86-64 system call numbers
    // poll's limit is an int, so only the low 32 bits of the argument count, and -1 shows there as
    // ffffffff. ppoll takes a pointer instead, which is null for no limit.
    if (number == POLL)
        return (timeout & 0xFFFFFFFFul) == 0xFFFFFFFFul;
    return number == PPOLL && timeout == 0;
}
