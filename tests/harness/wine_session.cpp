// SPDX-License-Identifier: MIT
#include "wine_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// As the harness's ChildProcess reports it: 128 + n when signal n ended the process.
int exit_status(int wait_status) {
    // A program that calls exit(3) gives 3; one ended by SIGKILL (9) gives 128 + 9 = 137.
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

// In the child: standard input from /dev/null unless `in_fd` is given, the output to the
// files or descriptors given (-1: inherited).
void redirect(int in_fd, int out_fd, int err_fd) {
    if (in_fd < 0)
        in_fd = open("/dev/null", O_RDONLY);
    // The copies that dup2 makes lack close-on-exec, so they stay open across execv while the
    // O_CLOEXEC originals close there.
    dup2(in_fd, 0);
    if (out_fd >= 0)
        dup2(out_fd, 1);
    if (err_fd >= 0)
        dup2(err_fd, 2);
}

int open_output(const std::string& path) {
    return path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// Taken by value because execv wants writable char pointers: they point into argv's own strings,
// which last until the program is replaced.
[[noreturn]] void exec(std::vector<std::string> argv) {
    std::vector<char*> pointers;
    for (std::string& word : argv)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process, which exit would run and flush a second time.
    _exit(127);
}

std::vector<std::string> windows_command(const std::string& exe,
                                         const std::vector<std::string>& args) {
    std::vector<std::string> argv = {WINE64_PATH, exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

void run_wineserver(const std::string& prefix, const char* option) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("WINEPREFIX", prefix.c_str(), 1);
        redirect(-1, open("/dev/null", O_WRONLY), open("/dev/null", O_WRONLY));
        exec({WINESERVER_PATH, option});
    }
    waitpid(pid, nullptr, 0);
}

} // namespace

WineSession::WineSession(const std::string& prefix, const std::string& wmctl_exe)
    : prefix_(prefix) {
    // The helper may end before the session does (a crash under test): a write to it must fail
    // with an error, not end the test process.
    signal(SIGPIPE, SIG_IGN);
    stop_wineserver(); // one left by a test process that was killed
    int to_helper[2], from_helper[2];
    // Close-on-exec keeps the session's ends out of programs started later: a copy of the write
    // end held there would keep the helper from seeing the end of its input. On failure helper_
    // stays -1, so ready() is false.
    if (pipe2(to_helper, O_CLOEXEC) != 0 || pipe2(from_helper, O_CLOEXEC) != 0)
        return;
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& setting : wine_environment())
            putenv(strdup(setting.c_str()));
        redirect(to_helper[0], from_helper[1], -1);
        exec(windows_command(wmctl_exe, {"serve"}));
    }
    close(to_helper[0]);
    // With this copy open, a read from a helper that has died would block instead of meeting end
    // of file.
    close(from_helper[1]);
    to_helper_ = fdopen(to_helper[1], "w");
    from_helper_ = fdopen(from_helper[0], "r");
    helper_ = pid;
    // The helper answers its first command once Wine has started.
    if (window_command({"count", "*", "*"}).status != 0) {
        kill(helper_, SIGKILL);
        waitpid(helper_, nullptr, 0);
        helper_ = -1;
    }
}

WineSession::~WineSession() {
    end_programs();
    if (to_helper_)
        fclose(to_helper_); // the helper ends at the end of its input
    if (helper_ != -1)
        wait(helper_, 10000); // ended there if it does not end by itself
    if (from_helper_)
        fclose(from_helper_);
    stop_wineserver();
}

std::vector<std::string> WineSession::wine_environment() const {
    std::vector<std::string> settings = {
        "WINEPREFIX=" + prefix_, std::string("WINELOADER=") + WINE64_PATH, "WINEARCH=win64"};
    if (!getenv("WINEDEBUG"))
        settings.push_back("WINEDEBUG=-all");
    return settings;
}

void WineSession::stop_wineserver() {
    // -k ends the prefix's server and -w returns once it is gone, so a new one does not meet the
    // old.
    run_wineserver(prefix_, "-k");
    run_wineserver(prefix_, "-w");
}

pid_t WineSession::start(const std::string& exe, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& environment,
                         const std::string& output_path, const std::string& error_path) {
    int out_fd = open_output(output_path), err_fd = open_output(error_path);
    pid_t pid = fork();
    if (pid == 0) {
        // The session's settings go first, so that the caller's environment can override them.
        for (const std::string& setting : wine_environment())
            putenv(strdup(setting.c_str()));
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        redirect(-1, out_fd, err_fd);
        exec(windows_command(exe, args));
    }
    for (int fd : {out_fd, err_fd})
        if (fd >= 0)
            close(fd);
    programs_.push_back(pid);
    return pid;
}

int WineSession::wait(pid_t pid, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    pid_t done;
    // waitpid gives 0 while the program runs. It is asked before the clock is, so even a timeout
    // of 0 checks once.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The process is reaped, so its number may be given to another one; end_programs() must not
    // kill that.
    std::erase(programs_, pid);
    return done == pid ? exit_status(status) : -1;
}

int WineSession::exit_status_if_ended(pid_t pid) {
    int status = 0;
    // A status can be collected only once: asking again after the end was reported gives -1.
    if (waitpid(pid, &status, WNOHANG) != pid)
        return -1;
    std::erase(programs_, pid);
    return exit_status(status);
}

void WineSession::end_programs() {
    for (pid_t pid : programs_) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    programs_.clear();
}

WindowCommand WineSession::window_command(const std::vector<std::string>& words) {
    // The status stays -1 until the whole answer is read, so every early return reports failure.
    WindowCommand answer;
    if (!to_helper_)
        return answer;
    std::string line;
    for (size_t i = 0; i < words.size(); ++i)
        line += (i ? "\t" : "") + words[i];
    fprintf(to_helper_, "%s\n", line.c_str());
    // Without the flush the command could stay in the buffer while both sides wait for each other.
    fflush(to_helper_);
    int status;
    size_t length;
    // The answer "0 5", a newline and "hello" gives status 0 and five bytes of output. The length
    // lets the output hold newlines, and fgetc takes just one character, where whitespace in the
    // format would also swallow the output's leading blanks.
    if (fscanf(from_helper_, "%d %zu", &status, &length) != 2 || fgetc(from_helper_) != '\n')
        return answer;
    answer.output.resize(length);
    if (fread(answer.output.data(), 1, length, from_helper_) != length)
        return answer;
    answer.status = status;
    return answer;
}
