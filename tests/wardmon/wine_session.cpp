/*
 * Gives a test a temporary machine directory and runs programs against it as child processes. Each
 * goes through spawn with WARDEN_DOSVM naming that directory. The run method waits for its command
 * and collects the output, while copies of wardmon.exe and other Windows programs stay in the
 * background, their process ids kept in wardmons_ and programs_. The wait methods take ended
 * processes off those lists, and the destructor kills what is left on them. Window state is learnt
 * by running wmctl and reading the text it prints.
 */
#include "wine_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

// The pointers lead into the caller's strings, so those must stay alive and unchanged until execv.
// The null pointer at the end is how execv finds the end of the list.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts argv with the environment added; its standard output goes to `out_fd`, its standard
// error to `err_fd` (either -1: inherited).
pid_t spawn(std::vector<std::string> argv, const std::map<std::string, std::string>& environment,
            int out_fd, int err_fd) {
    // The parent returns here with the child's id; everything below runs in the child alone, so
    // setenv and dup2 leave the test process untouched.
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    for (const auto& [name, value] : environment)
        setenv(name.c_str(), value.c_str(), 1);
    if (out_fd >= 0)
        dup2(out_fd, 1);
    if (err_fd >= 0)
        dup2(err_fd, 2);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    std::vector<char*> args = c_strings(argv);
    // There is no PATH search, so args[0] must be a usable path. execv returns only on failure,
    // which the parent then sees as exit status 127; _exit skips the exit handlers and stdio
    // buffers inherited from the test process.
    execv(args[0], args.data());
    _exit(127);
}

// A program that calls exit(3) gives 3; one ended by a signal has no exit code and gives -1.
int exit_status(int wait_status) {
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

// Puts the launcher in front: {WMCTL_EXE, "count"} becomes {WINE_ENV, "run", WINE_PREFIX,
// WMCTL_EXE, "count"}.
std::vector<std::string> wine(std::vector<std::string> args) {
    args.insert(args.begin(), {WINE_ENV, "run", WINE_PREFIX});
    return args;
}

} // namespace

WineSession::WineSession() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/wardmon-test-XXXXXX";
    if (mkdtemp(pattern))
        machine_ = pattern;
}

WineSession::~WineSession() {
    // Ending the session's Wine programs first; then the stand-in and the machine.
    run({WINE_ENV, "stop", WINE_PREFIX});
    for (const std::vector<pid_t>& started : {wardmons_, programs_}) {
        for (pid_t pid : started) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The stop command still needs the machine directory, both as its WARDEN_DOSVM and for the
    // output file that run creates there, so the directory is removed last.
    if (orratsr_started_)
        orratsr({"stop"});
    if (!machine_.empty())
        std::filesystem::remove_all(machine_);
}

// The output goes through a file rather than a pipe: a resident that moves into the background
// may keep its inherited standard output open long after the command has ended.
Outcome WineSession::run(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment) {
    std::map<std::string, std::string> env = environment;
    // Set after copying the caller's settings, so the session's own directory wins over any value
    // given there.
    env["WARDEN_DOSVM"] = machine_;
    Outcome outcome;
    // The counter gives each run its own file, so a resident still writing to an earlier one
    // cannot mix into this output.
    std::string path = machine_ + "/output." + std::to_string(++runs_);
    int out_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out_fd < 0)
        return outcome;
    pid_t pid = spawn(argv, env, out_fd, -1);
    close(out_fd);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = exit_status(status);
    std::ifstream output(path);
    outcome.output.assign(std::istreambuf_iterator<char>(output), {});
    // Removes only the name: a resident that still holds the file open can go on writing to it
    // without harm to later runs.
    unlink(path.c_str());
    return outcome;
}

Outcome WineSession::orratsr(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ORRATSR};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome outcome = run(argv);
    if (!args.empty() && args[0] == "start" && outcome.status == 0)
        orratsr_started_ = true;
    return outcome;
}

std::string WineSession::mailbox() {
    Outcome outcome = orratsr({"status"});
    // Without a line break find returns npos, and substr then yields the whole output.
    return outcome.output.substr(0, outcome.output.find('\n'));
}

void WineSession::mailbox_address(unsigned& segment, unsigned& offset) {
    Outcome outcome = orratsr({"status"});
    // Both stay 0 when the status text has no mailbox line. The numbers are read as hex: "mailbox
    // at 1234:0010" gives 0x1234 and 0x10.
    segment = offset = 0;
    size_t at = outcome.output.find("mailbox at ");
    if (at != std::string::npos)
        sscanf(outcome.output.c_str() + at, "mailbox at %x:%x", &segment, &offset);
}

bool WineSession::start_wardmon(const std::map<std::string, std::string>& environment,
                                const std::string& stderr_path) {
    std::map<std::string, std::string> env = environment;
    env["WARDEN_DOSVM"] = machine_;
    int err_fd = -1;
    if (!stderr_path.empty())
        err_fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The leading "0" keeps stoul from throwing when wmctl printed nothing: that reads as 0, while
    // "2\n" becomes "02\n" and reads as 2.
    size_t before = std::stoul("0" + wmctl({"count", "WardmonWClass", "DODIZAREVUZ"}).output);
    wardmons_.push_back(spawn(wine({WARDMON_EXE}), env, -1, err_fd));
    if (err_fd >= 0)
        close(err_fd);
    // Its window, beside those of the copies already running.
    for (int tries = 0; tries < 300; ++tries) {
        // With one window there before, the loop ends at a count of 2. The 300 pauses of 50 ms add
        // up to 15 seconds, and the wmctl runs come on top.
        Outcome count = wmctl({"count", "WardmonWClass", "DODIZAREVUZ"});
        if (count.status == 0 && std::stoul("0" + count.output) > before)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool WineSession::start_wardmons(int copies,
                                 const std::map<std::string, std::string>& environment) {
    std::map<std::string, std::string> env = environment;
    env["WARDEN_DOSVM"] = machine_;
    size_t before = std::stoul("0" + wmctl({"count", "WardmonWClass", "DODIZAREVUZ"}).output);
    for (int i = 0; i < copies; ++i)
        wardmons_.push_back(spawn(wine({WARDMON_EXE}), env, -1, -1));
    // wmctl waits for a total, not for an increase: with 2 windows before and 3 copies started, it
    // is asked for 5.
    std::string all = std::to_string(before + size_t(copies));
    return wmctl({"wait", "WardmonWClass", "DODIZAREVUZ", "60000", all}).status == 0;
}

std::vector<int> WineSession::wait_wardmons(int timeout_ms) {
    std::vector<int> statuses;
    // One deadline serves all copies together. Once it has passed, each remaining copy still gets
    // one waitpid without blocking, so a copy that has already ended reports its real status.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (pid_t& pid : wardmons_) {
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        statuses.push_back(done == pid ? exit_status(status) : -1);
        // Marks a reaped copy through the reference, for the erase below. Copies still running
        // keep their ids, for a later wait or the destructor.
        if (done == pid)
            pid = -1;
    }
    std::erase(wardmons_, -1);
    return statuses;
}

pid_t WineSession::start_windows_program(const std::string& exe,
                                         const std::vector<std::string>& args,
                                         const std::string& output_path) {
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), args.begin(), args.end());
    int out_fd = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = spawn(wine(argv), {{"WARDEN_DOSVM", machine_}}, out_fd, -1);
    if (out_fd >= 0)
        close(out_fd);
    programs_.push_back(pid);
    return pid;
}

int WineSession::wait_program(pid_t pid, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The second waitpid blocks until the killed process is reaped; done stays 0, so the result is
    // -1 even though the process has now ended.
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // A reaped id may be given to another process, so it must be gone from the list before the
    // destructor sends its kills.
    std::erase(programs_, pid);
    return done == pid ? exit_status(status) : -1;
}

Outcome WineSession::wmctl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {WMCTL_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(wine(argv));
}

// The first control with the id wins. The pointer leads into controls and holds only while that
// vector is alive and unchanged.
const Control* WindowText::find(int id) const {
    for (const Control& c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

WindowText parse_window_text(const std::string& output) {
    WindowText text;
    std::istringstream lines(output);
    std::getline(lines, text.caption);
    std::string line;
    while (std::getline(lines, line)) {
        Control c;
        std::istringstream fields(line);
        // The id is read before std::hex takes effect, so it is decimal and the style hex: "1
        // Button 50010000 OK" gives id 1, style 0x50010000 and, after the one separating space is
        // dropped, the text "OK".
        fields >> c.id >> c.window_class >> std::hex >> c.style;
        std::getline(fields, c.text);
        if (!c.text.empty() && c.text[0] == ' ')
            c.text.erase(0, 1);
        text.controls.push_back(c);
    }
    return text;
}
