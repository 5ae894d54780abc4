// The console backend for a terminal, over ncursesw. Until the program takes the screen, output
// is plain text on standard output in the locale's encoding; from then on curses shows the
// console's model, and the terminal is given back on every way out of the program.
#include "console.h"
#include "console_backend.h"
#include "cp437.h"
#include "terminal_info.h"
#include "terminal_keys.h"

#include <curses.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

const int MONOCHROME_MODE = 7;
const int COLOUR_MODE = 3;

// The PC colour numbers (blue 1, red 4, ...) in the terminal's ANSI order (red 1, blue 4, ...).
const short ansi_of_pc[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool screen_taken = false;
bool colour_output = false;
bool bright_colours = false; // 16 foreground colours, rather than 8 and bold
bool utf8_input = false;

TextScreen shown; // what the terminal shows, to send only the cells that changed
bool redraw_all = true;
const TextScreen* last_model = nullptr;
int shown_cursor_shape = -1;

// Key bytes decoded but not yet delivered, and terminal bytes not yet decoded.
uint8_t ready_keys[2];
int ready_count = 0, ready_next = 0;
uint8_t pending[64];
size_t pending_length = 0;

int resize_pipe[2] = {-1, -1};

// For the restore from a signal handler, where curses cannot be called: the terminal mode from
// before curses, and the bytes that show the cursor again, reset the colours and leave the
// alternate screen.
termios saved_mode;
bool saved_mode_valid = false;
char restore_bytes[128];
size_t restore_length = 0;

// ---- video mode -------------------------------------------------------------------------------

bool no_color_requested() {
    const char* value = getenv("NO_COLOR");
    return value != nullptr && value[0] != '\0';
}

int chosen_video_mode() {
    static const int mode =
        (!no_color_requested() && terminal_info().colours >= 8) ? COLOUR_MODE : MONOCHROME_MODE;
    return mode;
}

// ---- line mode --------------------------------------------------------------------------------

bool passes_as_control(uint8_t byte) {
    return byte == 7 || byte == 8 || byte == 10 || byte == 13;
}

void write_glyph(uint8_t byte) {
    char encoded[MB_LEN_MAX];
    mbstate_t state{};
    size_t size = wcrtomb(encoded, static_cast<wchar_t>(cp437_to_unicode(byte)), &state);
    if (size == static_cast<size_t>(-1))
        fputc(byte < 0x80 ? byte : '?', stdout);
    else
        fwrite(encoded, 1, size, stdout);
}

void write_in_locale(uint8_t byte) {
    if (passes_as_control(byte))
        fputc(byte, stdout);
    else
        write_glyph(byte);
}

bool blank_row(const TextScreen* screen, int row, int* length) {
    *length = SCREEN_COLUMNS;
    while (*length > 0 && screen->cells[row - 1][*length - 1].character == ' ')
        (*length)--;
    return *length == 0;
}

// The text of the screen as the program left it, down to its last row that is not blank, for the
// shell's screen: what a fatal message wrote on the full screen is still read after the end, as
// it would be on the PC. A program that cleared its screen at the end leaves nothing here.
void write_final_screen(const TextScreen* screen) {
    int last_row = SCREEN_ROWS, length = 0;
    while (last_row > 0 && blank_row(screen, last_row, &length))
        last_row--;
    for (int row = 1; row <= last_row; row++) {
        blank_row(screen, row, &length);
        for (int column = 1; column <= length; column++)
            write_glyph(screen->cells[row - 1][column - 1].character);
        fputc('\n', stdout);
    }
    fflush(stdout);
}

// ---- restoring the terminal -------------------------------------------------------------------

// The terminal's string for a capability, or null when it has none.
char* capability(const char* name) {
    char* value = tigetstr(name);
    return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

void append_capability(const char* name) {
    const char* value = capability(name);
    if (value == nullptr)
        return;
    size_t length = strlen(value);
    if (restore_length + length >= sizeof restore_bytes)
        return;
    memcpy(restore_bytes + restore_length, value, length);
    restore_length += length;
}

void prepare_restore_bytes() {
    append_capability("sgr0");
    append_capability("cnorm");
    append_capability("Se");
    append_capability("rmcup");
}

const int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                             SIGBUS, SIGFPE,  SIGILL, SIGABRT};
struct sigaction previous_actions[NSIG];

bool is_fault(int signal_number) {
    return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE ||
           signal_number == SIGILL;
}

// Gives the terminal back, then lets the signal take the course it had before the screen was
// taken: a fault raised by the hardware happens again on return, so that whatever handled it
// before (a debugger's or a sanitizer's report) sees the real fault.
void restore_from_signal(int signal_number, siginfo_t* info, void*) {
    if (write(STDOUT_FILENO, restore_bytes, restore_length) < 0) {
        // Nothing more can be done for a terminal that is gone.
    }
    if (saved_mode_valid)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_mode);
    sigaction(signal_number, &previous_actions[signal_number], nullptr);
    if (!is_fault(signal_number) || info == nullptr || info->si_code <= 0)
        raise(signal_number);
}

void restore_at_exit() {
    if (!screen_taken)
        return;
    screen_taken = false;
    // The model may hold output that no key read has shown yet.
    const TextScreen* final_screen = console_model();
    backend_present(final_screen);
    curs_set(1);
    // endwin gives back the mode, the cursor and the shell's screen, but not the cursor shape.
    if (capability("Se") != nullptr)
        putp(capability("Se"));
    endwin();
    if (capability("rmcup") != nullptr)
        write_final_screen(final_screen);
}

void note_resize(int) {
    int saved_errno = errno;
    if (write(resize_pipe[1], "r", 1) < 0) {
        // A resize already waits in the pipe.
    }
    errno = saved_errno;
}

void install_handlers() {
    struct sigaction action {};
    action.sa_sigaction = restore_from_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    // A signal that the program was started to ignore (nohup, a background job) stays ignored.
    for (int signal_number : fatal_signals) {
        sigaction(signal_number, nullptr, &previous_actions[signal_number]);
        if (previous_actions[signal_number].sa_handler != SIG_IGN)
            sigaction(signal_number, &action, nullptr);
    }

    if (pipe(resize_pipe) == 0) {
        for (int fd : resize_pipe) {
            fcntl(fd, F_SETFL, O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        struct sigaction resize {};
        resize.sa_handler = note_resize;
        sigemptyset(&resize.sa_mask);
        resize.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &resize, nullptr);
    }
    atexit(restore_at_exit);
}

// ---- drawing ----------------------------------------------------------------------------------

// One pair for each combination in use: 16 x 8 of them, or 8 x 8 where bright foregrounds are
// drawn bold.
short colour_pair(uint8_t foreground, uint8_t background) {
    static bool made[129];
    int foregrounds = bright_colours ? 16 : 8;
    short pair = static_cast<short>(1 + foreground % foregrounds + foregrounds * background);
    if (!made[pair]) {
        short terminal_foreground = ansi_of_pc[foreground & 7];
        if (foreground >= 8 && bright_colours)
            terminal_foreground = static_cast<short>(terminal_foreground + 8);
        init_pair(pair, terminal_foreground, ansi_of_pc[background]);
        made[pair] = true;
    }
    return pair;
}

// The curses rendition of a PC attribute byte: foreground in bits 0 to 3, background in 4 to 6,
// blink in bit 7. Without colours it is drawn as a monochrome adapter would: a background
// shows reversed, a bright foreground bold, foreground 1 underlined.
void rendition(uint8_t attribute, attr_t* attributes, short* pair) {
    uint8_t foreground = attribute & 0x0F;
    uint8_t background = (attribute >> 4) & 0x07;
    *attributes = (attribute & 0x80) ? A_BLINK : A_NORMAL;
    *pair = 0;
    if (colour_output) {
        *pair = colour_pair(foreground, background);
        if (foreground >= 8 && !bright_colours)
            *attributes |= A_BOLD;
        return;
    }
    if (background != 0)
        *attributes |= A_REVERSE;
    if (foreground >= 8)
        *attributes |= A_BOLD;
    if ((foreground & 7) == 1)
        *attributes |= A_UNDERLINE;
}

void draw_cell(int column, int row, const TextCell& cell) {
    wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.character)), L'\0'};
    attr_t attributes;
    short pair;
    rendition(cell.attribute, &attributes, &pair);
    cchar_t glyph;
    setcchar(&glyph, text, attributes, pair, nullptr);
    mvadd_wch(row - 1, column - 1, &glyph);
}

bool same_cell(const TextCell& a, const TextCell& b) {
    return a.character == b.character && a.attribute == b.attribute;
}

void show_cursor_shape(int shape) {
    curs_set(shape == CURSOR_NONE ? 0 : 1);
    char* set_shape = capability("Ss");
    if (shape == CURSOR_NONE || set_shape == nullptr)
        return;
    // The PC's cursors blink: a block (DECSCUSR 1) or an underline (3).
    putp(tiparm(set_shape, shape == CURSOR_SOLID ? 1 : 3));
}

void follow_resize() {
    char drained[16];
    while (read(resize_pipe[0], drained, sizeof drained) > 0) {
    }
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(size.ws_row, size.ws_col);
    clearok(curscr, TRUE);
    redraw_all = true;
    shown_cursor_shape = -1;
}

// ---- keys -------------------------------------------------------------------------------------

[[noreturn]] void keyboard_lost() {
    restore_at_exit();
    fputs("Keyboard input ended.\n", stderr);
    exit(1);
}

// Waits up to timeout_ms (-1: for ever) for terminal input or a resize; false on the timeout.
bool wait_for_input(int timeout_ms) {
    for (;;) {
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {resize_pipe[0], POLLIN, 0}};
        int ready = poll(watched, resize_pipe[0] >= 0 ? 2 : 1, timeout_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            keyboard_lost();
        if (ready == 0)
            return false;
        if (watched[1].revents & POLLIN) {
            follow_resize();
            if (last_model != nullptr)
                backend_present(last_model);
        }
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR))
            return true;
    }
}

void read_terminal_bytes() {
    ssize_t count = read(STDIN_FILENO, pending + pending_length, sizeof pending - pending_length);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0)
        keyboard_lost();
    pending_length += static_cast<size_t>(count);
}

void take_decoded(const DecodedKey& key) {
    memmove(pending, pending + key.consumed, pending_length - key.consumed);
    pending_length -= key.consumed;
    ready_count = key.count;
    ready_next = 0;
    memcpy(ready_keys, key.bytes, sizeof key.bytes);
}

// Reads and decodes until at least one PC key byte is ready; a sequence cut short keeps waiting
// for its rest up to the Esc delay.
void decode_next_key() {
    while (ready_next >= ready_count) {
        bool idle = false;
        if (pending_length == 0) {
            wait_for_input(-1);
            read_terminal_bytes();
        }
        DecodedKey key = decode_terminal_key(pending, pending_length, idle, utf8_input);
        while (key.consumed == 0) {
            if (pending_length < sizeof pending && wait_for_input(ESC_DELAY_MS))
                read_terminal_bytes();
            else
                idle = true;
            key = decode_terminal_key(pending, pending_length, idle, utf8_input);
        }
        take_decoded(key);
    }
}

} // namespace

// ---- the backend ------------------------------------------------------------------------------

bool backend_open(TextScreen* screen) {
    setlocale(LC_ALL, "");
    utf8_input = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    screen_reset(screen, 0x07);
    return true;
}

// Curses is started here, by the first operation that only the full-screen mode uses: before
// it, the terminal is left as the shell had it, and output is plain text.
void backend_take_screen() {
    fflush(stdout);
    if (tcgetattr(STDIN_FILENO, &saved_mode) == 0)
        saved_mode_valid = true;
    install_handlers();
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        fputs("This terminal cannot show the full screen.\n", stderr);
        exit(1);
    }
    screen_taken = true;
    prepare_restore_bytes();
    raw();
    noecho();
    nonl();
    scrollok(stdscr, FALSE);
    if (chosen_video_mode() == COLOUR_MODE && has_colors()) {
        start_color();
        // Every cell has a pair of its own colours; the terminal's default colours for pair 0
        // spare the colour codes that curses would otherwise send after each update.
        use_default_colors();
        colour_output = true;
        bright_colours = COLORS >= 16;
    }
    redraw_all = true;
}

void backend_present(const TextScreen* screen) {
    last_model = screen;
    for (int row = 1; row <= SCREEN_ROWS; row++) {
        for (int column = 1; column <= SCREEN_COLUMNS; column++) {
            const TextCell& cell = screen->cells[row - 1][column - 1];
            TextCell& on_terminal = shown.cells[row - 1][column - 1];
            if (redraw_all || !same_cell(cell, on_terminal)) {
                draw_cell(column, row, cell);
                on_terminal = cell;
            }
        }
    }
    redraw_all = false;
    move(screen->cursor_y - 1, screen->cursor_x - 1);
    if (screen->cursor_shape != shown_cursor_shape) {
        show_cursor_shape(screen->cursor_shape);
        shown_cursor_shape = screen->cursor_shape;
    }
    refresh();
    fflush(stdout); // putp's cursor shape goes through stdio, the cells through curses
}

uint8_t backend_read_byte() {
    decode_next_key();
    return ready_keys[ready_next++];
}

int backend_video_mode() {
    return chosen_video_mode();
}

// Only the full-screen mode sounds the bell: line-mode text carries its 7 to the terminal.
void backend_bell() {
    beep();
}

void backend_line_write(const char* text, int length) {
    for (int i = 0; i < length; i++)
        write_in_locale(static_cast<uint8_t>(text[i]));
}

void backend_line_clear() {
    if (!isatty(STDOUT_FILENO))
        return;
    const std::string& clear = terminal_info().clear;
    fputs(clear.empty() ? "\033[H\033[2J" : clear.c_str(), stdout);
    fflush(stdout);
}
