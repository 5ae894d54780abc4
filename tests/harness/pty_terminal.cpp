// SPDX-License-Identifier: MIT
// The pseudo-terminal runner and its libvterm screen.
#include "pty_terminal.h"

#include "terminal_replay.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// Runs a program on the slave side of a pseudo-terminal and keeps an emulated screen of what it
// writes. The program's output moves only while a waiting method calls pump(), which reads the
// master, keeps the raw bytes in output_ and hands them through show() to screen_; the cell, text
// and cursor queries read that screen as it then stands. The emulator's answers go back through
// the same master descriptor. reap() records the end in exited_ and status_, so exit_code() and
// exit_signal() tell something only once a wait has seen the program end.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Runs in the forked child and ends in exec or _exit. setsid() has to come before TIOCSCTTY,
// because only a session leader can take a controlling terminal; it also makes the child a group
// leader, which the destructor's kill of the group relies on.
[[noreturn]] void exec_child(const PtyOptions& options, int slave) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    // A slave numbered 0 to 2 is itself one of the standard descriptors now and has to stay open.
    if (slave > 2)
        close(slave);
    for (int fd = 3; fd < 1024; fd++)
        close(fd);
    // The emulator is an xterm that speaks UTF-8; the program is told so.
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("COLUMNS");
    unsetenv("LINES");
    // Applied after the defaults above, so that a test can override TERM, LC_ALL or the removed
    // size variables.
    for (const auto& [name, value] : options.environment) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0)
        _exit(126);
    std::vector<char*> argv;
    for (const std::string& argument : options.argv)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // An ignored signal stays ignored across exec, so the test's own setting would otherwise reach
    // the program.
    signal(SIGPIPE, SIG_DFL);
    execvp(argv[0], argv.data());
    // Reached only when exec failed. _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
}

} // namespace

// Answers to the program's queries (device attributes, cursor position) go back to it.
struct PtyCallbacks {
    static void answer(const char* bytes, size_t length, void* user) {
        auto* terminal = static_cast<PtyTerminal*>(user);
        if (write(terminal->master_, bytes, length) < 0) {
            // The program may already be gone; its answer is then of no use.
        }
    }
};

// The converter is opened before the fork, so an unknown charset throws while there is no child to
// clean up.
PtyTerminal::PtyTerminal(const PtyOptions& options) {
    if (options.argv.empty())
        throw std::invalid_argument("PtyTerminal needs a program to run");
    if (options.charset != "UTF-8") {
        iconv_t converter = iconv_open("UTF-8", options.charset.c_str());
        if (converter == reinterpret_cast<iconv_t>(-1))
            fail("iconv_open " + options.charset);
        from_charset_ = converter;
    }

    screen_ = std::make_unique<ReplayScreen>(options.columns, options.rows, TerminalReplay());
    screen_->on_answer(PtyCallbacks::answer, this);
    child_ = start_in_pty(options, &master_);
}

pid_t start_in_pty(const PtyOptions& options, int* master) {
    if (options.argv.empty())
        throw std::invalid_argument("start_in_pty needs a program to run");
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    int slave = -1;
    if (openpty(master, &slave, nullptr, nullptr, &size) != 0)
        fail("openpty");
    // Keeps programs started later from inheriting the master, which would hold the terminal open
    // after this side closed it.
    fcntl(*master, F_SETFD, FD_CLOEXEC);
    pid_t child = fork();
    if (child < 0)
        fail("fork");
    if (child == 0)
        exec_child(options, slave);
    // With a slave descriptor left open here, reads from the master would never report the hang-up
    // that pump() looks for.
    close(slave);
    return child;
}

// The negative pid reaches the whole process group; the second kill covers a child that has not
// yet got to setsid() and has no group of its own. A program already reaped is not signalled,
// since its pid may belong to another process by then.
PtyTerminal::~PtyTerminal() {
    if (!exited_) {
        kill(-child_, SIGKILL);
        kill(child_, SIGKILL);
        reap(true);
    }
    close(master_);
    if (from_charset_ != nullptr)
        iconv_close(static_cast<iconv_t>(from_charset_));
}

void PtyTerminal::send(const std::string& bytes) {
    // A write may take only part of the bytes, so the loop goes on from the first one not taken.
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("writing to the pty");
        done += static_cast<size_t>(n);
    }
}

void PtyTerminal::send_signal(int signal_number) {
    kill(child_, signal_number);
}

void PtyTerminal::resize(int columns, int rows) {
    screen_->resize(columns, rows);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (ioctl(master_, TIOCSWINSZ, &size) != 0)
        fail("resizing the pty");
}

void PtyTerminal::show_from_elsewhere(const std::string& bytes) {
    screen_->feed_raw(bytes);
}

// Reads what the program wrote within `wait` into the emulator; true when something came.
bool PtyTerminal::pump(Duration wait) {
    // After a hang-up poll() would return at once, so a short sleep keeps the waiting loops from
    // spinning until their deadline.
    if (hung_up_) {
        std::this_thread::sleep_for(std::min(wait, Duration(10)));
        return false;
    }
    pollfd poller{master_, POLLIN, 0};
    if (poll(&poller, 1, static_cast<int>(wait.count())) <= 0)
        return false;
    char buffer[8192];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) {
        // EIO: the program and every other holder of the slave side are gone.
        if (n == 0 || errno == EIO)
            hung_up_ = true;
        return false;
    }
    output_.append(buffer, static_cast<size_t>(n));
    show(buffer, static_cast<size_t>(n));
    return true;
}

// Output into the emulator, in UTF-8; a byte that is no character of the charset shows as U+FFFD.
void PtyTerminal::show(const char* bytes, size_t length) {
    if (from_charset_ == nullptr) {
        screen_->feed(std::string(bytes, length));
        return;
    }
    // Conversion starts with what the last read left over. If a two-byte character is split
    // between reads, its first byte gives EINVAL, stays here with left at 1, and is completed by
    // the next chunk.
    unconverted_.append(bytes, length);
    std::string utf8;
    char* in = unconverted_.data();
    size_t left = unconverted_.size();
    while (left > 0) {
        char converted[4096];
        char* out = converted;
        size_t room = sizeof converted;
        size_t result = iconv(static_cast<iconv_t>(from_charset_), &in, &left, &out, &room);
        utf8.append(converted, static_cast<size_t>(out - converted));
        // E2BIG only means that the 4096-byte buffer is full: its content is already in utf8, and
        // the next round continues with an empty one.
        if (result != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        if (errno == EINVAL)
            break; // the rest of the character comes with the next read
        utf8 += "\xEF\xBF\xBD";
        in++;
        left--;
    }
    unconverted_.erase(0, unconverted_.size() - left);
    screen_->feed(utf8);
}

// Once the child is reaped its status is gone from the kernel, so later calls answer from exited_
// without another waitpid().
bool PtyTerminal::reap(bool block) {
    if (exited_)
        return true;
    pid_t result = waitpid(child_, &status_, block ? 0 : WNOHANG);
    if (result == child_)
        exited_ = true;
    return exited_;
}

bool PtyTerminal::wait_settled(Duration quiet, Duration timeout) {
    auto deadline = Clock::now() + timeout;
    // Counting from the call makes a silent program settled too: with the defaults, after 150 ms
    // without output.
    auto last_output = Clock::now();
    while (Clock::now() < deadline) {
        if (pump(Duration(10)))
            last_output = Clock::now();
        else if (Clock::now() - last_output >= quiet)
            return true;
    }
    return false;
}

// The condition is tested before the deadline, so one that holds already succeeds even with a zero
// timeout.
bool PtyTerminal::wait_until(const std::function<bool()>& condition, Duration timeout) {
    auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        pump(Duration(10));
    }
    return true;
}

bool PtyTerminal::wait_for_text(const std::string& utf8, Duration timeout) {
    return wait_until([&] { return screen_text().find(utf8) != std::string::npos; }, timeout);
}

// Pumping while waiting matters: a program that fills the pty's buffer would block in its write
// and never end.
bool PtyTerminal::wait_exit(Duration timeout) {
    auto deadline = Clock::now() + timeout;
    while (!reap(false)) {
        if (Clock::now() >= deadline)
            return false;
        pump(Duration(10));
    }
    // The last output may still sit in the pty after the end.
    while (pump(Duration(20))) {
    }
    return true;
}

PtyCell PtyTerminal::cell(int column, int row) const {
    return screen_->cell(column, row);
}

const std::vector<std::string>& PtyTerminal::faults() const {
    return screen_->faults();
}

bool cells_look_alike(const PtyCell& a, const PtyCell& b) {
    bool same = a.glyph == b.glyph && a.background == b.background && a.reverse == b.reverse &&
                a.underline == b.underline;
    bool blank = a.glyph == U' ' || a.glyph == U'\u00A0';
    // Both cells agree on these fields here, so looking at a alone is enough. A red and a blue
    // space on the same background are alike, but not when reversed, as the foreground then shows.
    if (!same || (blank && !a.reverse && !a.underline))
        return same;
    return a.foreground == b.foreground && a.blink == b.blink && a.bold == b.bold;
}

// Each continuation byte carries six bits. U+250C takes the three-byte branch: 0xE0 | 2, 0x80 |
// 0x14 and 0x80 | 0x0C give E2 94 8C.
std::string utf8_of(char32_t glyph) {
    std::string text;
    if (glyph < 0x80) {
        text += static_cast<char>(glyph);
    } else if (glyph < 0x800) {
        text += static_cast<char>(0xC0 | (glyph >> 6));
        text += static_cast<char>(0x80 | (glyph & 0x3F));
    } else if (glyph < 0x10000) {
        text += static_cast<char>(0xE0 | (glyph >> 12));
        text += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (glyph & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (glyph >> 18));
        text += static_cast<char>(0x80 | ((glyph >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (glyph & 0x3F));
    }
    return text;
}

std::string PtyTerminal::row_text(int row) const {
    std::string text;
    for (int column = 1; column <= screen_->columns(); column++)
        text += utf8_of(cell(column, row).glyph);
    return text;
}

// The line end after each row means that wait_for_text() does not find a text wrapped from one row
// to the next.
std::string PtyTerminal::screen_text() const {
    std::string text;
    for (int row = 1; row <= screen_->rows(); row++)
        text += row_text(row) + "\n";
    return text;
}

int PtyTerminal::cursor_column() const {
    return screen_->cursor_column();
}

int PtyTerminal::cursor_row() const {
    return screen_->cursor_row();
}

bool PtyTerminal::cursor_visible() const {
    return screen_->cursor_visible();
}

int PtyTerminal::cursor_shape() const {
    return screen_->cursor_shape();
}

int PtyTerminal::bell_count() const {
    return screen_->bell_count();
}

// The master gives the settings shared by both sides, so this works without a slave descriptor. A
// failed query counts as not cooked.
bool PtyTerminal::cooked_mode() const {
    termios mode{};
    if (tcgetattr(master_, &mode) != 0)
        return false;
    return (mode.c_lflag & ICANON) && (mode.c_lflag & ECHO);
}

// status_ starts at 0, which would read as a normal exit with code 0, hence the check of exited_
// first.
int PtyTerminal::exit_code() const {
    return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

int PtyTerminal::exit_signal() const {
    return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}
