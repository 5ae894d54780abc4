// SPDX-License-Identifier: MIT
// The console backend for a terminal. Until the program takes the screen, output is plain text on
// standard output in the locale's encoding; from then on the writer shows the console's model,
// each update in one write, and the terminal is given back on every way out of the program.
#include "terminal.h"

#include "console.h"
#include "console_backend.h"
#include "terminal_answers.h"
#include "terminal_glyphs.h"
#include "terminal_input.h"
#include "terminal_restore.h"
#include "terminal_terminfo.h"
#include "terminal_writer.h"
#include "video_modes.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool screen_taken = false;
bool utf8_locale = false;
WriterSettings writer_settings;
TerminalShown shown;
const TextScreen* last_model = nullptr;
bool too_small = false;
// Line-mode text whose last line has not ended: a shell prompt after the program would land
// behind it, so the line is ended at exit, as COMMAND.COM starts its prompt on a line of its own.
bool line_open = false;
bool line_clear_pending = false;
// What the terminal's answers told, and what the program changed in the terminal since.
TerminalFacts facts;
bool alt_keys_asked_outside = false; // of the terminal outside tmux or GNU screen
std::string entering;                // the bytes that take the terminal, again after a stop
bool cursor_style_changed = false;

// ---- video mode -------------------------------------------------------------------------------

bool no_color_requested() {
    const char* value = getenv("NO_COLOR");
    return value != nullptr && value[0] != '\0';
}

int chosen_video_mode() {
    static const int mode = (!no_color_requested() && terminal_capabilities().colours >= 8)
                                ? VIDEO_MODE_TEXT_80_COLOUR
                                : VIDEO_MODE_MONOCHROME;
    return mode;
}

// In a UTF-8 locale the alternate set still draws a line in one byte instead of three where the
// terminal keeps it in UTF-8: where smacs designates the line-drawing set itself (ESC ( 0; a
// shift to G1 is ignored by many UTF-8 terminals), and not where ncurses would refuse it (the
// Linux console, screen, terminfo's U8, NCURSES_NO_UTF8_ACS).
bool alternate_set_in_utf8() {
    const char* term = getenv("TERM");
    const char* refused = getenv("NCURSES_NO_UTF8_ACS");
    if (term == nullptr || (refused != nullptr && refused[0] != '\0' && strcmp(refused, "0") != 0))
        return false;
    const TerminalCapabilities& caps = terminal_capabilities();
    return caps.enter_acs == "\033(0" && !caps.utf8_ignores_alternate &&
           strncmp(term, "linux", 5) != 0 && strncmp(term, "screen", 6) != 0;
}

// ---- line mode --------------------------------------------------------------------------------

void send_pending_line_clear() {
    if (!line_clear_pending)
        return;
    line_clear_pending = false;
    const std::string& clear = terminal_capabilities().clear;
    fputs(clear.empty() ? "\033[H\033[2J" : clear.c_str(), stdout);
    fflush(stdout);
}

bool passes_as_control(uint8_t byte) {
    return byte == 7 || byte == 8 || byte == 10 || byte == 13;
}

// A glyph in line mode: the locale's character, or its ASCII stand-in (no alternate character
// set outside the full screen).
void write_glyph(uint8_t byte, FILE* stream) {
    const TerminalGlyph& glyph = terminal_glyph(byte);
    fwrite(glyph.bytes, 1, glyph.length, stream);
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
            write_glyph(screen->cells[row - 1][column - 1].character, stdout);
        fputc('\n', stdout);
    }
    fflush(stdout);
}

// ---- the screen -------------------------------------------------------------------------------

// xterm sends Alt with a key as one eight-bit character unless it is asked for Esc and the key
// (its metaSendsEscape), the form in which the key reader gives the PC's Alt codes. It is asked
// while the program runs, its own setting saved first and put back at the end: at once where the
// entry names xterm's eight-bit Meta mode, and else once the terminal answers as xterm. Inside
// tmux or GNU screen the terminal outside is asked through them (tmux passes it on only with
// its allow-passthrough). Other terminals send Esc and the key anyway.
const char* const ALT_KEYS_AS_ESCAPE = "\033[?1036s\033[?1036h";
const char* const ALT_KEYS_AS_BEFORE = "\033[?1036l\033[?1036r";

bool xterm_meta_keys(const TerminalCapabilities& caps) {
    return caps.meta_mode == "\033[?1034h";
}

std::string alt_keys_as_escape(const TerminalCapabilities& caps) {
    return xterm_meta_keys(caps) ? ALT_KEYS_AS_ESCAPE : "";
}

std::string alt_keys_as_before(const TerminalCapabilities& caps) {
    std::string bytes = xterm_meta_keys(caps) || facts.xterm ? ALT_KEYS_AS_BEFORE : "";
    if (alt_keys_asked_outside)
        bytes += for_outer_terminal(facts, ALT_KEYS_AS_BEFORE);
    return bytes;
}

// The questions go out with the first frame and are answered among the keys. Not to the Linux
// console, which takes Esc P for a palette.
std::string questions_to_terminal() {
    const char* term = getenv("TERM");
    return term != nullptr && strncmp(term, "linux", 5) == 0 ? "" : TERMINAL_QUESTIONS;
}

// The bytes that enter the full screen: the program's own screen first, before anything is drawn
// or cleared, then the keypad in transmit mode (the keys then come as terminfo names them) and,
// where smacs only shifts to it, the line-drawing set made the alternate one (enacs).
std::string entering_bytes(const TerminalCapabilities& caps) {
    return caps.enter_screen + caps.keypad_transmit + caps.enable_acs;
}

// The bytes that leave the full screen: colours and attributes reset, the cursor shown in the
// terminal's own shape, the keypad back in its local mode, and the shell's screen back.
std::string leaving_bytes(const TerminalCapabilities& caps) {
    return caps.reset_attributes + caps.exit_acs +
           cursor_give_back(caps, facts.cursor_style, cursor_style_changed) + caps.keypad_local +
           caps.exit_screen + alt_keys_as_before(caps);
}

// An answer of the terminal: what it tells goes into the bytes that give the terminal back, and
// a terminal that turns out to be xterm, or a multiplexer in one, is asked for Alt as Esc.
void take_answer(const TerminalAnswer& answer) {
    const TerminalCapabilities& caps = terminal_capabilities();
    bool was_xterm = facts.xterm;
    note_terminal_answer(answer, &facts);
    std::string ask;
    if (facts.xterm && !was_xterm && !xterm_meta_keys(caps))
        ask = ALT_KEYS_AS_ESCAPE;
    if ((facts.tmux || facts.gnu_screen) && !alt_keys_asked_outside) {
        ask += for_outer_terminal(facts, ALT_KEYS_AS_ESCAPE);
        alt_keys_asked_outside = true;
    }
    change_leaving(leaving_bytes(caps));
    if (!ask.empty()) {
        write_to_terminal(ask);
        entering += ask; // asked again whenever the terminal is taken again
        change_entering(entering);
    }
}

// Whether the program has set the cursor's style: through Ss, or where there is none the very
// visible cursor that stands for the block.
bool sets_cursor_style(const TerminalCapabilities& caps) {
    if (!caps.cursor_shape.empty())
        return shown.cursor_shape >= 0;
    return shown.cursor_shape == CURSOR_SOLID;
}

// xterm's request for a window of that many columns and rows, which many terminals honour and
// the others ignore.
std::string window_size_request(int columns, int rows) {
    char request[32];
    snprintf(request, sizeof request, "\033[8;%d;%dt", rows, columns);
    return request;
}

// A terminal below 80 x 25 is asked to grow to it, keeping what it has beyond, and to go back to
// its own size at the end.
std::string ask_to_grow() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return "";
    if (size.ws_col >= SCREEN_COLUMNS && size.ws_row >= SCREEN_ROWS)
        return "";
    int columns = size.ws_col > SCREEN_COLUMNS ? size.ws_col : SCREEN_COLUMNS;
    int rows = size.ws_row > SCREEN_ROWS ? size.ws_row : SCREEN_ROWS;
    give_back_size(window_size_request(size.ws_col, size.ws_row), columns, rows);
    return window_size_request(columns, rows);
}

void forget_shown() {
    shown = TerminalShown{};
}

void measure_too_small() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return; // a terminal that gives no size is taken to be large enough
    too_small = size.ws_col < SCREEN_COLUMNS || size.ws_row < SCREEN_ROWS;
    writer_settings.wraps_after_last_column =
        size.ws_col == SCREEN_COLUMNS && terminal_capabilities().waits_to_wrap();
}

// The notice of a terminal below 80 x 25, centred in the size it has now, with the ways on.
void show_size_notice() {
    const TerminalCapabilities& caps = terminal_capabilities();
    winsize size{};
    ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
    const char* times = utf8_locale ? "\u00D7" : "x";
    char lines[3][64];
    snprintf(lines[0], sizeof lines[0], "WDSET needs %d %s %d", SCREEN_COLUMNS, times, SCREEN_ROWS);
    snprintf(lines[1], sizeof lines[1], "this terminal is %d %s %d", size.ws_col, times,
             size.ws_row);
    snprintf(lines[2], sizeof lines[2], "Make the window larger, or press Esc to leave.");
    std::string out = caps.reset_attributes + caps.hide_cursor + caps.clear;
    for (int i = 0; i < 3; i++) {
        int width = static_cast<int>(strlen(lines[i])) - (utf8_locale && i < 2 ? 1 : 0);
        int column = width < size.ws_col ? (size.ws_col - width) / 2 : 0;
        int row = size.ws_row / 2 - 1 + i + (i == 2 ? 1 : 0);
        if (row < 0 || row >= size.ws_row)
            continue;
        out += parameterised(caps.cursor_address, row, column);
        out.append(lines[i],
                   strlen(lines[i]) < size_t(size.ws_col) ? strlen(lines[i]) : size_t(size.ws_col));
    }
    write_to_terminal(out);
    forget_shown(); // the screen is drawn afresh once the terminal is large enough
}

void present(const TextScreen* screen) {
    if (too_small) {
        show_size_notice();
        return;
    }
    std::string out;
    out.reserve(8192); // a whole frame without growing on the way
    if (!shown.screen_known)
        write_clear(writer_settings, shown, out); // nothing outside the screen stays from before
    write_update(writer_settings, shown, *screen, out);
    write_to_terminal(out);
    if (!cursor_style_changed && sets_cursor_style(terminal_capabilities())) {
        cursor_style_changed = true;
        change_leaving(leaving_bytes(terminal_capabilities()));
    }
}

// A resize or a continue: the terminal may show anything now, so it is cleared whole and the
// screen drawn afresh.
void redraw_after_event() {
    take_terminal_events();
    measure_too_small();
    forget_shown();
    if (last_model != nullptr)
        present(last_model);
}

// Whether the screen is blank on black, as the program leaves it at its end: then the terminal
// is cleared in its own colours instead.
bool blank_on_black(const TextScreen* screen) {
    for (const auto& row : screen->cells) {
        for (const TextCell& cell : row) {
            if (cell.character != ' ' || (cell.attribute & 0xF0) != 0)
                return false;
        }
    }
    return true;
}

void restore_at_exit() {
    if (!screen_taken)
        return;
    screen_taken = false;
    // The model may hold output that no key read has shown yet.
    const TextScreen* final_screen = console_model();
    if (blank_on_black(final_screen) && !too_small) {
        std::string out;
        write_clear(writer_settings, shown, out);
        write_to_terminal(out);
    } else {
        backend_present(final_screen);
    }
    give_terminal_back();
    if (!terminal_capabilities().exit_screen.empty())
        write_final_screen(final_screen);
}

// Esc or Ctrl-C at the size notice ends the program as a plain quit would, with nothing saved:
// the terminal given back, its screen clean, status 0.
[[noreturn]] void leave_from_size_notice() {
    screen_taken = false;
    give_terminal_back();
    if (terminal_capabilities().exit_screen.empty())
        backend_line_clear();
    exit(0);
}

[[noreturn]] void keyboard_lost() {
    restore_at_exit();
    fputs("Keyboard input ended.\n", stderr);
    exit(1);
}

} // namespace

void require_full_screen_terminal() {
    if (terminal_capabilities().can_address_cursor())
        return;
    fputs("This terminal cannot show the full screen.\n", stderr);
    exit(1);
}

// ---- the backend ------------------------------------------------------------------------------

bool backend_open(TextScreen* screen) {
    // Only the character type is the locale's: the glyphs and the keys are read and written in
    // its encoding. The other categories stay C, which also spares loading them at start.
    setlocale(LC_CTYPE, "");
    utf8_locale = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    choose_terminal_glyphs(terminal_capabilities().acs_map, alternate_set_in_utf8());
    screen_reset(screen, 0x07);
    return true;
}

// The screen is taken here, by the first operation that only the full-screen mode uses: before
// it, the terminal is left as the shell had it, and output is plain text.
void backend_take_screen() {
    fflush(stdout);
    require_full_screen_terminal();
    const TerminalCapabilities& caps = terminal_capabilities();
    writer_settings.caps = &caps;
    writer_settings.glyphs = &terminal_glyphs();
    writer_settings.colour = chosen_video_mode() == VIDEO_MODE_TEXT_80_COLOUR;
    writer_settings.bright_colours = caps.colours >= 16;
    line_clear_pending = false; // the full screen starts on a terminal cleared whole
    // The grow comes before the program's own screen: xterm grows the shell's screen then as it
    // would for a user, and shrinks it again at the end without losing its top line, which it
    // drops when the shell's screen is resized behind the alternate one.
    entering =
        ask_to_grow() + entering_bytes(caps) + alt_keys_as_escape(caps) + questions_to_terminal();
    take_terminal(entering, leaving_bytes(caps));
    screen_taken = true;
    line_open = false; // the final screen, shown at exit, ends its own lines
    atexit(restore_at_exit);
    start_terminal_input(utf8_locale ? KEYS_UTF8 : KEYS_LOCALE, redraw_after_event, take_answer,
                         keyboard_lost);
    measure_too_small();
    forget_shown();
}

void backend_present(const TextScreen* screen) {
    last_model = screen;
    present(screen);
}

// Keys typed at the size notice are no commands: they are read and dropped, an extended key with
// its scan code, but for Esc and Ctrl-C, which leave.
uint8_t backend_read_byte() {
    const uint8_t ESC = 27, CTRL_C = 3;
    for (;;) {
        uint8_t byte = next_key_byte();
        if (!too_small)
            return byte;
        if (byte == 0)
            next_key_byte();
        else if (byte == ESC || byte == CTRL_C)
            leave_from_size_notice();
    }
}

int backend_video_mode() {
    return chosen_video_mode();
}

// Only the full-screen mode sounds the bell: line-mode text carries its 7 to the terminal.
void backend_bell() {
    const std::string& bell = terminal_capabilities().bell;
    write_to_terminal(bell.empty() ? "\a" : bell);
}

static void end_open_line() {
    if (line_open)
        fputc('\n', stdout);
    line_open = false;
}

void backend_line_write(const char* text, int length) {
    send_pending_line_clear();
    if (length <= 0)
        return;
    static const bool line_ended_at_exit = atexit(end_open_line) == 0;
    (void)line_ended_at_exit;
    line_open = text[length - 1] != '\n';
    for (int i = 0; i < length; i++) {
        uint8_t byte = static_cast<uint8_t>(text[i]);
        if (passes_as_control(byte))
            fputc(byte, stdout);
        else
            write_glyph(byte, stdout);
    }
}

// The clear waits for what comes after it: before line-mode text it clears the shell's screen,
// but before the full screen it is that screen's own first clear, made on the program's screen.
void backend_line_clear() {
    if (!isatty(STDOUT_FILENO))
        return;
    line_clear_pending = true;
    static bool registered = false;
    if (!registered)
        atexit(send_pending_line_clear);
    registered = true;
}
