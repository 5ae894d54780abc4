// SPDX-License-Identifier: MIT
// The restore of the terminal backend. The handlers only use what is safe in a signal handler:
// write, tcsetattr, sigaction, raise and kill over bytes prepared when the screen was taken, and
// for a stop the system calls that tell the process's group, session and parents.
#include "terminal_restore.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

termios shell_mode, program_mode;
bool mode_saved = false;
// Room for the longest entries' strings many times over; set-up fails loudly beyond it.
char enter_bytes[1024], leave_bytes[1024], size_bytes[32];
size_t enter_length = 0, leave_length = 0, size_length = 0;
unsigned short grown_columns = 0, grown_rows = 0;
volatile sig_atomic_t taken = 0;
// Whether the entering bytes went out: they wait for the first write after the terminal is
// taken, so that entering and the first frame take one write.
volatile sig_atomic_t entered = 0;
int event_pipe[2] = {-1, -1};

// Every catchable signal whose default action ends the process, the real-time ones among them.
const int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                              SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                              SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                              SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
const int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

struct sigaction previous_actions[NSIG];

void copy_bytes(const std::string& bytes, char* buffer, size_t size, size_t* length) {
    if (bytes.size() > size) {
        fprintf(stderr, "The terminal's restore needs %zu bytes, more than the %zu it holds.\n",
                bytes.size(), size);
        exit(1);
    }
    *length = bytes.size();
    memcpy(buffer, bytes.data(), *length);
}

void write_all(const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t written = write(STDOUT_FILENO, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // nothing more can be done for a terminal that is gone
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

bool still_grown() {
    winsize size{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col == grown_columns &&
           size.ws_row == grown_rows;
}

void leave_in_handler() {
    if (!taken)
        return;
    if (entered) {
        write_all(leave_bytes, leave_length);
        if (size_length > 0 && still_grown())
            write_all(size_bytes, size_length);
        entered = 0;
    }
    if (mode_saved)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_mode);
}

void enter_in_handler() {
    if (mode_saved)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &program_mode);
    entered = 1;
    write_all(enter_bytes, enter_length);
}

void note_event(char event) {
    if (write(event_pipe[1], &event, 1) < 0) {
        // A full pipe already holds an event that makes the reader look.
    }
}

bool is_fault(int signal_number) {
    return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE ||
           signal_number == SIGILL;
}

// Gives the terminal back, then lets the signal take the course it had before the screen was
// taken: a fault raised by the hardware happens again on return, so that whatever handled it
// before (a debugger's or a sanitizer's report) sees the real fault; any other is raised again
// and ends the program with that signal's own status once this handler returns.
void end_by_signal(int signal_number, siginfo_t* info, void*) {
    int saved_errno = errno;
    leave_in_handler();
    taken = 0;
    sigaction(signal_number, &previous_actions[signal_number], nullptr);
    if (!is_fault(signal_number) || info == nullptr || info->si_code <= 0)
        raise(signal_number);
    errno = saved_errno;
}

// The parent of a process, from its /proc entry ("pid (name) state ppid ..."; the name may hold
// anything, so the fields are counted from its last parenthesis); -1 when it cannot be read.
pid_t parent_of(pid_t process) {
    if (process == getpid())
        return getppid();
    char path[32] = "/proc/";
    char digits[16];
    int count = 0;
    for (pid_t rest = process; rest > 0 && count < 15; rest /= 10)
        digits[count++] = static_cast<char>('0' + rest % 10);
    size_t at = strlen(path);
    while (count > 0)
        path[at++] = digits[--count];
    memcpy(path + at, "/stat", 6);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char stat[512];
    ssize_t length = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (length <= 0)
        return -1;
    stat[length] = '\0';
    const char* name_end = strrchr(stat, ')');
    if (name_end == nullptr || strlen(name_end) < 5)
        return -1;
    pid_t parent = 0;
    for (const char* digit = name_end + 4; *digit >= '0' && *digit <= '9'; digit++)
        parent = parent * 10 + (*digit - '0');
    return parent;
}

// Whether a stop signal can stop the program. The kernel drops the stop signals for a process
// group that no job-control shell watches: one in which no process has its parent in another
// group of the same session (a terminal window started on the program itself, or a shell
// without job control in one). The group's ancestors decide: the first parent outside the group
// must lie in the same session.
bool stop_can_happen() {
    pid_t group = getpgrp(), session = getsid(0);
    pid_t process = getpid();
    for (int depth = 0; depth < 64; depth++) {
        pid_t parent = parent_of(process);
        if (parent <= 0)
            return false;
        if (getpgid(parent) != group)
            return getsid(parent) == session;
        process = parent;
    }
    return false;
}

// Gives the terminal back, stops as the signal's default would, and on continuing takes the
// terminal again and asks the key reader to draw the whole screen anew. A stop that cannot
// happen leaves the terminal as it is: given back for nothing, it would read keys as signals
// (Ctrl-C ending the program) until it was taken again.
void stop_by_signal(int signal_number) {
    int saved_errno = errno;
    if (!stop_can_happen()) {
        errno = saved_errno;
        return;
    }
    leave_in_handler();
    struct sigaction stop {
    }, handler{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(signal_number, &stop, &handler);
    sigset_t only_this;
    sigemptyset(&only_this);
    sigaddset(&only_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
    kill(getpid(), signal_number); // stops here
    sigaction(signal_number, &handler, nullptr);
    if (taken) {
        enter_in_handler();
        note_event('c');
    }
    errno = saved_errno;
}

void note_resize(int) {
    int saved_errno = errno;
    note_event('r');
    errno = saved_errno;
}

void note_continue(int) {
    int saved_errno = errno;
    note_event('c');
    errno = saved_errno;
}

// Every signal held pending while it lives, and the mask before given back after.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t before_;
};

struct sigaction action_of(void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    return action;
}

// One call sets the handler and keeps the action it replaces. A signal that the program was
// started to ignore (nohup, a background job) is ignored again at once; the caller holds every
// signal blocked meanwhile, so that one arriving in between stays pending and is dropped by the
// ignore, as it would have been.
void install(int signal_number, const struct sigaction& action, bool keep_ignored) {
    struct sigaction& previous = previous_actions[signal_number];
    sigaction(signal_number, &action, &previous);
    if (keep_ignored && previous.sa_handler == SIG_IGN)
        sigaction(signal_number, &previous, nullptr);
}

void install_handlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    if (pipe(event_pipe) == 0) {
        for (int fd : event_pipe) {
            fcntl(fd, F_SETFL, O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    SignalsHeld held;
    struct sigaction ending = action_of(nullptr, SA_SIGINFO);
    ending.sa_sigaction = end_by_signal;
    for (int signal_number : ending_signals)
        install(signal_number, ending, true);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; signal_number++)
        install(signal_number, ending, true);
    for (int signal_number : stop_signals)
        install(signal_number, action_of(stop_by_signal, SA_RESTART), true);
    install(SIGWINCH, action_of(note_resize, SA_RESTART), false);
    install(SIGCONT, action_of(note_continue, SA_RESTART), false);
}

} // namespace

void take_terminal(const std::string& enter, const std::string& leave) {
    copy_bytes(enter, enter_bytes, sizeof enter_bytes, &enter_length);
    copy_bytes(leave, leave_bytes, sizeof leave_bytes, &leave_length);
    if (tcgetattr(STDIN_FILENO, &shell_mode) == 0) {
        mode_saved = true;
        program_mode = shell_mode;
        cfmakeraw(&program_mode);
    }
    install_handlers();
    entered = 0;
    taken = 1;
    if (mode_saved)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &program_mode);
}

void write_to_terminal(const std::string& bytes) {
    if (taken && !entered) {
        std::string first(enter_bytes, enter_length);
        first += bytes;
        entered = 1;
        write_all(first.data(), first.size());
        return;
    }
    write_all(bytes.data(), bytes.size());
}

// The handlers read the bytes: they are changed with every signal held.
void change_bytes(const std::string& bytes, char* buffer, size_t size, size_t* length) {
    SignalsHeld held;
    copy_bytes(bytes, buffer, size, length);
}

void change_leaving(const std::string& leave) {
    change_bytes(leave, leave_bytes, sizeof leave_bytes, &leave_length);
}

void change_entering(const std::string& enter) {
    change_bytes(enter, enter_bytes, sizeof enter_bytes, &enter_length);
}

void give_back_size(const std::string& bytes, int columns, int rows) {
    copy_bytes(bytes, size_bytes, sizeof size_bytes, &size_length);
    grown_columns = static_cast<unsigned short>(columns);
    grown_rows = static_cast<unsigned short>(rows);
}

void give_terminal_back() {
    if (!taken)
        return;
    leave_in_handler();
    taken = 0;
}

int terminal_event_descriptor() {
    return event_pipe[0];
}

void take_terminal_events() {
    char drained[16];
    while (read(event_pipe[0], drained, sizeof drained) > 0) {
    }
}
