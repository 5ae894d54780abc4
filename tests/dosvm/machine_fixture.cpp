#include "machine_fixture.h"

#include "machine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

std::vector<std::string>& directories_to_remove() {
    static std::vector<std::string> directories;
    return directories;
}

void remove_directories() {
    for (const std::string& directory : directories_to_remove()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
}

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::string fresh_directory() {
    char pattern[] = "/tmp/dosvm-test-XXXXXX";
    if (!mkdtemp(pattern))
        abort();
    if (directories_to_remove().empty())
        atexit(remove_directories);
    directories_to_remove().push_back(pattern);
    return pattern;
}

const std::string& test_machine() {
    static const std::string directory = [] {
        std::string chosen = fresh_directory() + "/machine";
        setenv("WARDEN_DOSVM", chosen.c_str(), 1);
        return chosen;
    }();
    return directory;
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
        abort();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(channel[1], 1);
        dup2(channel[1], 2);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(channel[1]);
    output_ = channel[0];
}

ChildProcess::~ChildProcess() {
    if (wait(0) < 0) {
        kill(pid_, SIGKILL);
        wait(5000);
    }
    close(output_);
}

std::string ChildProcess::read_line(int timeout_ms) {
    long long deadline = now_ms() + timeout_ms;
    for (;;) {
        size_t end = buffered_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back(); // a Windows program's line end
            return line;
        }
        long long left = deadline - now_ms();
        struct pollfd entry = {output_, POLLIN, 0};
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
    while (status_ < 0) {
        int raw = 0;
        pid_t ended = waitpid(pid_, &raw, WNOHANG);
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

Finished run_program(const std::vector<std::string>& arguments, int timeout_ms) {
    ChildProcess process(arguments);
    std::string output;
    long long deadline = now_ms() + timeout_ms;
    // Output is read until the program has ended and nothing more comes at once: a process it
    // started (a wineserver, say) may keep the pipe open long after.
    for (bool ended = false; now_ms() < deadline;) {
        std::string line = process.read_line(ended ? 50 : 100);
        if (!line.empty())
            output += line + "\n";
        else if (ended)
            break;
        ended = ended || process.wait(0) >= 0;
    }
    return {process.wait(int(std::max(0LL, deadline - now_ms()))), output};
}

std::vector<std::string> resident_command(const std::string& name, const std::string& mode,
                                          const std::vector<std::string>& vectors) {
    std::vector<std::string> command = {TEST_RESIDENT_PATH, name, mode};
    command.insert(command.end(), vectors.begin(), vectors.end());
    return command;
}

StartedResident start_resident(const std::string& name, const std::string& mode,
                               const std::vector<std::string>& vectors) {
    test_machine();
    StartedResident started;
    started.process = std::make_unique<ChildProcess>(resident_command(name, mode, vectors));
    started.first_line = started.process->read_line();
    return started;
}

uint32_t calls_of(const char* name) {
    dosvm::FarPointer block = dosvm::find_block(name, "calls");
    if (block == dosvm::FarPointer{})
        return 0;
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(dosvm::at(block))).load();
}
