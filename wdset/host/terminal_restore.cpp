// The restore of the terminal backend. The handlers only use what is safe in a signal handler:
// write, tcsetattr, sigaction, raise and kill, over bytes prepared when the screen was taken.
#include "terminal_restore.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

termios shell_mode, program_mode;
bool mode_saved = false;
// Room for the longest entries' strings many times over; set-up fails loudly beyond it.
char enter_bytes[1024], leave_bytes[1024];
size_t enter_length = 0, leave_length = 0;
volatile sig_atomic_t taken = 0;
volatile sig_atomic_t continued = 0;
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

void leave_in_handler() {
    if (!taken)
        return;
    write_all(leave_bytes, leave_length);
    if (mode_saved)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_mode);
}

void enter_in_handler() {
    if (mode_saved)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &program_mode);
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

// Gives the terminal back, stops as the signal's default would, and on continuing takes the
// terminal again and asks the key reader to draw the whole screen anew.
void stop_by_signal(int signal_number) {
    int saved_errno = errno;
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
    // Stops here; a process group that no shell controls is not stopped, and simply goes on.
    kill(getpid(), signal_number);
    sigaction(signal_number, &handler, nullptr);
    if (taken) {
        enter_in_handler();
        continued = 1;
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
    continued = 1;
    note_event('c');
    errno = saved_errno;
}

struct sigaction action_of(void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    return action;
}

void install(int signal_number, const struct sigaction& action, bool keep_ignored) {
    sigaction(signal_number, nullptr, &previous_actions[signal_number]);
    // A signal that the program was started to ignore (nohup, a background job) stays ignored.
    if (keep_ignored && previous_actions[signal_number].sa_handler == SIG_IGN)
        return;
    sigaction(signal_number, &action, nullptr);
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
    taken = 1;
    enter_in_handler();
}

bool give_terminal_back() {
    if (!taken)
        return false;
    leave_in_handler();
    taken = 0;
    return true;
}

int terminal_event_descriptor() {
    return event_pipe[0];
}

bool take_terminal_events() {
    char drained[16];
    while (read(event_pipe[0], drained, sizeof drained) > 0) {
    }
    bool was_continued = continued;
    continued = 0;
    return was_continued;
}
