// SPDX-License-Identifier: MIT
// The real wdset in a pseudo-terminal, read back through libvterm, on the ways its terminal can
// be taken from it: every signal whose default ends the program, the stop signals, and a terminal
// that cannot show the full screen at all.
#include "files.h"
#include "private_machine.h"
#include "process.h"
#include "pty_terminal.h"
#include "wdset_folder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

namespace {

// wdset beside its own WARDEN.CFG in a private machine. A sanitizer build's own handlers would
// end the program by exit rather than by the signal, so they are left out.
struct ProgramFolder {
    PtyOptions options() const {
        PtyOptions options;
        options.argv = {folder.program};
        options.environment["WARDEN_DOSVM"] = machine.path();
        options.environment["ASAN_OPTIONS"] =
            "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
        return options;
    }
    WdsetFolder folder;
    PrivateMachine machine;
};

bool shows_main_screen(const PtyTerminal& terminal) {
    return terminal.row_text(3).find("Sensitivity") != std::string::npos &&
           terminal.cell(1, 1).glyph == U'▓';
}

void wait_for_main_screen(PtyTerminal& terminal) {
    ASSERT_TRUE(terminal.wait_until([&] { return shows_main_screen(terminal); }))
        << terminal.screen_text();
    ASSERT_TRUE(terminal.wait_settled());
}

// The terminal as the shell had it: cooked mode with echo, the cursor shown, the shell's own
// screen (the program's band gone with the alternate screen).
void expect_given_back(const PtyTerminal& terminal) {
    EXPECT_TRUE(terminal.cooked_mode());
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_EQ(terminal.screen_text().find("▓"), std::string::npos) << terminal.screen_text();
}

// Every catchable signal whose default action ends the process: the terminal is given back
// first, and the program then ends with that signal's own status.
TEST(WdsetTerminal, EverySignalThatEndsTheProgramGivesTheTerminalBack) {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
    for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; real_time++)
        signals.push_back(real_time);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core); // the faults' default would write a core file each
    ProgramFolder folder;
    for (int signal_number : signals) {
        SCOPED_TRACE(std::string("signal ") + std::to_string(signal_number) + " (" +
                     strsignal(signal_number) + ")");
        PtyTerminal terminal(folder.options());
        wait_for_main_screen(terminal);
        ASSERT_FALSE(terminal.cooked_mode()) << "wdset reads keys raw";
        ASSERT_FALSE(terminal.cursor_visible());
        terminal.send_signal(signal_number);
        ASSERT_TRUE(terminal.wait_exit());
        EXPECT_EQ(terminal.exit_signal(), signal_number);
        expect_given_back(terminal);
    }
}

void leave(PtyTerminal& terminal) {
    terminal.send("\x1b");
    ASSERT_TRUE(terminal.wait_for_text("Configuration Completed?"));
    terminal.send("Y");
    ASSERT_TRUE(terminal.wait_exit());
}

// The program takes its own screen and the keypad's transmit mode before anything is drawn or
// cleared, so the shell's lines survive a run; it leaves by clearing in the terminal's own
// colours, which is what stays on a terminal that has no screen of the program's own.
TEST(WdsetTerminal, TakesItsOwnScreenFirstAndLeavesInTheTerminalsColours) {
    ProgramFolder folder;
    PtyOptions options = folder.options();
    options.argv = {"/bin/sh", "-c", "seq 30; \"$0\"; echo after", folder.folder.program};
    PtyTerminal terminal(options);
    wait_for_main_screen(terminal);
    leave(terminal);
    const std::string& out = terminal.output();
    size_t taken = out.find("\033[?1049h"), first_clear = out.find("\033[2J");
    ASSERT_NE(taken, std::string::npos);
    EXPECT_LT(taken, first_clear) << "the first clear is made on the program's screen";
    EXPECT_LT(out.find("\033[?1h\033="), first_clear) << "keypad in transmit mode first";
    size_t last_clear = out.rfind("\033[H\033[2J");
    EXPECT_EQ(out.compare(last_clear - 6, 6, "\033(B\033[m"), 0) << "sgr0, then the clear";
    std::string after_clear = out.substr(last_clear);
    for (const char* colour : {"\033[3", "\033[4"})
        EXPECT_EQ(after_clear.find(colour), std::string::npos) << "no colour after the clear";
    EXPECT_NE(after_clear.find("\033[?1l\033>"), std::string::npos) << "keypad mode left";
    int row_30 = 0;
    for (int row = 1; row < 25 && row_30 == 0; row++)
        row_30 = terminal.row_text(row).compare(0, 3, "30 ") == 0 ? row : 0;
    ASSERT_GT(row_30, 1) << terminal.screen_text();
    EXPECT_EQ(terminal.row_text(row_30 - 1).compare(0, 3, "29 "), 0);
    EXPECT_EQ(terminal.row_text(row_30 + 1).compare(0, 6, "after "), 0);
}

// However the program ends, the keypad leaves its transmit mode.
TEST(WdsetTerminal, KeypadLeavesTransmitModeOnEveryWayOut) {
    ProgramFolder folder;
    for (int signal_number : {0, SIGTERM, SIGSEGV}) {
        SCOPED_TRACE(signal_number);
        PtyTerminal terminal(folder.options());
        wait_for_main_screen(terminal);
        EXPECT_NE(terminal.output().find("\033[?1h\033="), std::string::npos);
        if (signal_number == 0) {
            leave(terminal);
        } else {
            terminal.send_signal(signal_number);
            ASSERT_TRUE(terminal.wait_exit());
        }
        EXPECT_NE(terminal.output().find("\033[?1l\033>", terminal.output().rfind("\033[?1h")),
                  std::string::npos);
    }
}

// A terminal whose restore is long (here a rmcup of 300 bytes) gets all of it back, on a signal
// as at the end.
TEST(WdsetTerminal, ALongRestoreIsSentWhole) {
    TempDirectory terminfo;
    std::string tail;
    for (int i = 0; i < 60; i++)
        tail += "\\E[0m";
    write_file(terminfo.path + "/long.src",
               "wdset-long|xterm with a long rmcup,\n\trmcup=\\E[?1049l" + tail +
                   ",\n\tuse=xterm-256color,\n");
    RunResult compiled =
        run_program({"/usr/bin/tic", "-x", "-o", terminfo.path, terminfo.path + "/long.src"});
    ASSERT_EQ(compiled.exit_status, 0) << compiled.err;
    ProgramFolder folder;
    PtyOptions options = folder.options();
    options.environment["TERMINFO"] = terminfo.path;
    options.environment["TERM"] = "wdset-long";
    std::string rmcup = "\033[?1049l";
    for (int i = 0; i < 60; i++)
        rmcup += "\033[0m";
    for (int signal_number : {0, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        PtyTerminal terminal(options);
        wait_for_main_screen(terminal);
        if (signal_number == 0) {
            leave(terminal);
        } else {
            terminal.send_signal(signal_number);
            ASSERT_TRUE(terminal.wait_exit());
        }
        EXPECT_NE(terminal.output().find(rmcup), std::string::npos);
        expect_given_back(terminal);
    }
}

// From the main screen to the message page, whose field editor then waits for keys.
void open_message_page(PtyTerminal& terminal) {
    for (const char* key : {"\033[C", "\033[C", "\r"})
        ASSERT_TRUE(terminal.press(key));
    ASSERT_TRUE(terminal.wait_for_text("Customized Warning Message"));
}

// Where the entry cannot hide the cursor (vt100), it waits in the bottom-right cell while the
// screens are browsed, and stands at the field while one is edited.
TEST(WdsetTerminal, WithoutCivisTheCursorWaitsInTheCorner) {
    ProgramFolder folder;
    PtyOptions options = folder.options();
    options.environment["TERM"] = "vt100";
    PtyTerminal terminal(options);
    ASSERT_TRUE(terminal.wait_for_text("Sensitivity"));
    ASSERT_TRUE(terminal.wait_settled());
    EXPECT_EQ(terminal.cursor_column(), 80);
    EXPECT_EQ(terminal.cursor_row(), 25);
    open_message_page(terminal);
    EXPECT_EQ(terminal.cursor_row(), 12) << terminal.screen_text();
    EXPECT_EQ(terminal.cursor_column(), 23) << "at the start of the message field";
}

// Where the entry has no Ss (screen), insert and overwrite show as its very visible and its
// normal cursor.
TEST(WdsetTerminal, WithoutSsTheCursorShapesAreTheEntrysOwn) {
    ProgramFolder folder;
    PtyOptions options = folder.options();
    options.environment["TERM"] = "screen-256color";
    PtyTerminal terminal(options);
    ASSERT_TRUE(terminal.wait_for_text("Sensitivity"));
    open_message_page(terminal);
    const char* very_visible = "\033[34l";
    const char* normal = "\033[34h\033[?25h";
    size_t before = terminal.output().size();
    ASSERT_TRUE(terminal.press("\033[2~")); // Insert
    std::string first = terminal.output().substr(before);
    before = terminal.output().size();
    ASSERT_TRUE(terminal.press("\033[2~"));
    std::string second = terminal.output().substr(before);
    bool first_very_visible = first.find(very_visible) != std::string::npos;
    EXPECT_NE((first_very_visible ? second : first).find(normal), std::string::npos)
        << testing::PrintToString(first) << " then " << testing::PrintToString(second);
    EXPECT_NE((first_very_visible ? first : second).find(very_visible), std::string::npos)
        << testing::PrintToString(first) << " then " << testing::PrintToString(second);
}

// After a resize the whole terminal is cleared before the screen is drawn again: nothing stays
// outside the program's 80 x 25 from before.
TEST(WdsetTerminal, AResizeClearsTheWholeTerminal) {
    ProgramFolder folder;
    PtyOptions options = folder.options();
    options.columns = 100;
    options.rows = 30;
    PtyTerminal terminal(options);
    wait_for_main_screen(terminal);
    terminal.show_from_elsewhere("\033[28;90H\033[44mstale\033[3;85Hstale");
    terminal.resize(110, 32);
    ASSERT_TRUE(terminal.wait_settled());
    wait_for_main_screen(terminal);
    EXPECT_EQ(terminal.screen_text().find("stale"), std::string::npos) << terminal.screen_text();
    EXPECT_EQ(terminal.cell(95, 28).background, -1);
}

// Over the main screen and every page, in UTF-8 and in the C locale, nothing is sent that the
// terminals claiming the entry execute differently (see terminal_replay.h).
TEST(WdsetTerminal, SendsOnlyWhatEveryTerminalOfTheEntryExecutesAlike) {
    ProgramFolder folder;
    for (const char* term : {"xterm-256color", "screen-256color", "vt220"}) {
        for (const char* locale : {"C.UTF-8", "C"}) {
            SCOPED_TRACE(std::string(term) + " " + locale);
            PtyOptions options = folder.options();
            options.environment["TERM"] = term;
            options.environment["LC_ALL"] = locale;
            PtyTerminal terminal(options);
            ASSERT_TRUE(terminal.wait_for_text("Sensitivity"));
            ASSERT_TRUE(terminal.wait_settled());
            for (const char* key : {"\r", "\x1b", "\033[C", "\r", "\x1b", "\033[C", "\r", "\x1b",
                                    "\033[C", "\r", "\x1b"})
                ASSERT_TRUE(terminal.press(key));
            leave(terminal);
            EXPECT_EQ(terminal.faults(), std::vector<std::string>{});
        }
    }
}

// The pid of the one child of a process (the job a shell runs).
pid_t only_child(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                           "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

// Stopped by a stop signal, wdset gives the terminal back to the shell; continued, it takes it
// again and draws its whole screen. A shell with job control runs it, as a user's shell would.
TEST(WdsetTerminal, StopSignalsGiveTheTerminalBackUntilContinued) {
    ProgramFolder folder;
    for (int stop_signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(strsignal(stop_signal));
        PtyOptions options = folder.options();
        options.argv = {"bash", "-c",
                        "set -m; \"$0\"; echo \"stopped $?\"; read -r; fg >/dev/null; "
                        "echo \"ended $?\"; read -r",
                        folder.folder.program};
        PtyTerminal terminal(options);
        wait_for_main_screen(terminal);
        pid_t wdset = only_child(terminal.pid());
        ASSERT_GT(wdset, 0);
        kill(wdset, stop_signal);
        ASSERT_TRUE(terminal.wait_for_text("stopped " + std::to_string(128 + stop_signal)))
            << terminal.screen_text();
        expect_given_back(terminal);

        terminal.send("\r"); // the shell continues the job
        wait_for_main_screen(terminal);
        EXPECT_FALSE(terminal.cooked_mode());
        EXPECT_FALSE(terminal.cursor_visible());
        EXPECT_NE(terminal.row_text(23).find("Adjust WARDEN Sensor program sensitivity level."),
                  std::string::npos)
            << "the whole screen is drawn again\n"
            << terminal.screen_text();
        terminal.send("\x1b");
        ASSERT_TRUE(terminal.wait_for_text("Configuration Completed?"));
        terminal.send("Y");
        ASSERT_TRUE(terminal.wait_for_text("ended 0")) << terminal.screen_text();
        terminal.send("\r");
        ASSERT_TRUE(terminal.wait_exit());
    }
}

// Where no shell with job control runs above it (a terminal window started on wdset itself, which
// then leads its own session, or on a shell without job control), a stop signal cannot stop it.
// The terminal then stays the program's all along: the shell's screen never comes back between,
// and a Ctrl-C typed right after the signal is an ordinary key, never a signal that ends it.
TEST(WdsetTerminal, AStopThatCannotStopKeepsTheTerminal) {
    ProgramFolder folder;
    for (bool under_shell : {false, true}) {
        SCOPED_TRACE(under_shell ? "under sh without job control" : "leading its own session");
        PtyOptions options = folder.options();
        if (under_shell)
            options.argv = {"sh", "-c", "\"$0\"; echo \"ended $?\"; read -r x",
                            folder.folder.program};
        PtyTerminal terminal(options);
        wait_for_main_screen(terminal);
        pid_t wdset = under_shell ? only_child(terminal.pid()) : terminal.pid();
        ASSERT_GT(wdset, 0);
        size_t shown_before = terminal.output().size();
        for (int round = 0; round < 1500; round++) {
            for (int stop_signal : {SIGTSTP, SIGTTIN, SIGTTOU})
                kill(wdset, stop_signal);
            if (round % 10 == 0) {
                terminal.send("\x03");
                terminal.wait_settled(PtyTerminal::Duration(0), PtyTerminal::Duration(1));
            }
        }
        ASSERT_TRUE(terminal.wait_settled());
        EXPECT_EQ(terminal.output().find("\033[?1049l", shown_before), std::string::npos)
            << "the shell's screen came back";
        EXPECT_FALSE(terminal.cooked_mode());
        terminal.send("\x1b");
        ASSERT_TRUE(terminal.wait_for_text("Configuration Completed?"))
            << "a Ctrl-C was read as a signal\n"
            << terminal.screen_text();
        terminal.send("Y");
        if (under_shell) {
            EXPECT_TRUE(terminal.wait_for_text("ended 0")) << terminal.screen_text();
            terminal.send("\r");
        }
        ASSERT_TRUE(terminal.wait_exit());
        EXPECT_EQ(terminal.exit_code(), 0) << "wait status " << terminal.wait_status();
    }
}

// The bytes between the first place `from` shows in the output and the end.
std::string output_after(const PtyTerminal& terminal, const std::string& from) {
    size_t at = terminal.output().find(from);
    return at == std::string::npos ? "" : terminal.output().substr(at + from.size());
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// xterm is asked to send Alt with a key as Esc and the key while the program runs (its own
// setting saved first), and its setting is put back on every way out: at once where the entry
// is xterm's, and where it is not, once the terminal answers as xterm; tmux is asked to pass the
// same to the terminal outside it. A terminal that neither has xterm's entry nor answers as
// xterm or tmux is asked nothing.
TEST(WdsetTerminal, XtermSendsAltAsEscWhileTheProgramRuns) {
    const std::string ask = "\033[?1036s\033[?1036h", put_back = "\033[?1036l\033[?1036r";
    const std::string tmux_ask = "\033Ptmux;\033\033[?1036s\033\033[?1036h\033\\";
    const std::string tmux_put_back = "\033Ptmux;\033\033[?1036l\033\033[?1036r\033\\";
    const struct {
        const char* term;
        const char* answer; // what the terminal answers to the version question, if anything
        int signal_number;  // 0: a plain quit, Esc and Y
        std::string asked, put_back;
    } cases[] = {{"xterm-256color", nullptr, 0, ask, put_back},
                 {"xterm", nullptr, SIGTERM, ask, put_back},
                 {"xterm-256color", nullptr, SIGHUP, ask, put_back},
                 {"vt220", "\033P>|XTerm(379)\033\\", 0, ask, put_back},
                 {"linux", "\033P>|XTerm(379)\033\\", SIGTERM, ask, put_back},
                 {"tmux-256color", "\033P>|tmux 3.3a\033\\", 0, tmux_ask, tmux_put_back},
                 {"tmux-256color", nullptr, 0, "", ""},
                 {"vt220", "\033P>|kitty(0.26.5)\033\\", 0, "", ""},
                 {"linux", nullptr, 0, "", ""}};
    ProgramFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + (c.answer ? "answering " : "") +
                     (c.signal_number ? strsignal(c.signal_number) : "quit"));
        PtyOptions options = folder.options();
        options.environment["TERM"] = c.term;
        PtyTerminal terminal(options);
        ASSERT_TRUE(terminal.wait_for_text("Sensitivity"));
        ASSERT_TRUE(terminal.wait_settled());
        if (c.answer != nullptr) {
            ASSERT_TRUE(terminal.press(c.answer));
        }
        std::string before_leaving = terminal.output();
        if (c.signal_number != 0) {
            terminal.send_signal(c.signal_number);
        } else {
            ASSERT_TRUE(terminal.press("\x1b"));
            terminal.send("Y");
        }
        ASSERT_TRUE(terminal.wait_exit());
        if (c.asked.empty()) {
            EXPECT_FALSE(contains(terminal.output(), "1036"));
            continue;
        }
        EXPECT_TRUE(contains(before_leaving, c.asked));
        EXPECT_TRUE(contains(output_after(terminal, c.asked), c.put_back));
    }
}

// A terminal that answered as xterm is asked for Alt as Esc again when the program takes it back
// after a stop, and given its own setting back while stopped.
TEST(WdsetTerminal, AltAsEscIsAskedAgainAfterAStop) {
    const std::string ask = "\033[?1036s\033[?1036h", put_back = "\033[?1036l\033[?1036r";
    ProgramFolder folder;
    PtyOptions options = folder.options();
    options.environment["TERM"] = "vt220";
    options.argv = {"bash", "-c", "set -m; \"$0\"; echo \"stopped $?\"; read -r; fg >/dev/null",
                    folder.folder.program};
    PtyTerminal terminal(options);
    ASSERT_TRUE(terminal.wait_for_text("Sensitivity"));
    ASSERT_TRUE(terminal.wait_settled());
    ASSERT_TRUE(terminal.press("\033P>|XTerm(379)\033\\"));
    ASSERT_TRUE(contains(terminal.output(), ask));
    pid_t wdset = only_child(terminal.pid());
    ASSERT_GT(wdset, 0);
    kill(wdset, SIGTSTP);
    ASSERT_TRUE(terminal.wait_for_text("stopped")) << terminal.screen_text();
    EXPECT_TRUE(contains(output_after(terminal, ask), put_back));
    size_t stopped_at = terminal.output().size();
    terminal.send("\r"); // the shell continues the job
    ASSERT_TRUE(terminal.wait_for_text("Sensitivity"));
    ASSERT_TRUE(terminal.wait_settled());
    EXPECT_TRUE(contains(terminal.output().substr(stopped_at), ask));
    terminal.send("\x1b");
    ASSERT_TRUE(terminal.wait_for_text("Configuration Completed?"));
    terminal.send("Y");
    ASSERT_TRUE(terminal.wait_exit());
}

// The cursor goes back in the style the terminal had before the program, as the terminal
// itself told (libvterm answers the question), on every way out, not in the entry's default.
TEST(WdsetTerminal, TheCursorGoesBackInTheStyleTheTerminalHad) {
    const struct {
        const char* style; // DECSCUSR before the program
        int shape;         // 1 block, 2 underline, 3 bar
        int signal_number;
    } cases[] = {{"\033[6 q", 3, 0}, {"\033[4 q", 2, SIGTERM}, {"\033[2 q", 1, 0}};
    ProgramFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        PtyTerminal terminal(folder.options());
        terminal.show_from_elsewhere(c.style);
        wait_for_main_screen(terminal);
        if (c.signal_number != 0) {
            terminal.send_signal(c.signal_number);
        } else {
            ASSERT_TRUE(terminal.press("\x1b"));
            terminal.send("Y");
        }
        ASSERT_TRUE(terminal.wait_exit());
        EXPECT_EQ(terminal.cursor_shape(), c.shape);
        EXPECT_TRUE(terminal.cursor_visible());
    }
}

// A terminal below 80 x 25 is asked to grow to it, keeping what it has beyond; one that grows
// shows the screen and gets its own size back at the end, unless the user gave it another size
// since.
TEST(WdsetTerminal, ATerminalBelowItsSizeIsAskedToGrowAndGetsItsSizeBack) {
    const struct {
        int columns, rows;
        const char* request;
        const char* give_back; // null: the user's own size is kept
        int resized_columns = 0, resized_rows = 0;
    } cases[] = {{80, 24, "\033[8;25;80t", "\033[8;24;80t"},
                 {100, 20, "\033[8;25;100t", "\033[8;20;100t"},
                 {79, 30, "\033[8;30;80t", "\033[8;30;79t"},
                 {80, 24, "\033[8;25;80t", nullptr, 120, 40}};
    ProgramFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        PtyOptions options = folder.options();
        options.columns = c.columns;
        options.rows = c.rows;
        PtyTerminal terminal(options);
        ASSERT_TRUE(terminal.wait_until([&] { return contains(terminal.output(), c.request); }))
            << testing::PrintToString(terminal.output());
        int columns = c.columns > 80 ? c.columns : 80, rows = c.rows > 25 ? c.rows : 25;
        terminal.resize(columns, rows); // as a terminal that honours the request does
        wait_for_main_screen(terminal);
        if (c.resized_columns != 0) {
            terminal.resize(c.resized_columns, c.resized_rows);
            ASSERT_TRUE(terminal.wait_settled());
        }
        size_t before_end = terminal.output().size();
        ASSERT_TRUE(terminal.press("\x1b"));
        terminal.send("Y");
        ASSERT_TRUE(terminal.wait_exit());
        EXPECT_EQ(terminal.exit_code(), 0);
        std::string at_end = terminal.output().substr(before_end);
        if (c.give_back != nullptr) {
            EXPECT_TRUE(contains(at_end, c.give_back)) << testing::PrintToString(at_end);
        } else {
            EXPECT_FALSE(contains(at_end, "\033[8;")) << testing::PrintToString(at_end);
        }
    }
}

// Where the terminal does not grow, the notice says how to go on. Other keys are no commands
// there; Esc and Ctrl-C leave as a plain quit does: status 0, WARDEN.CFG as it was, the terminal
// given back, and no size asked back that it never had.
TEST(WdsetTerminal, AtTheSizeNoticeEscAndCtrlCLeaveAsAPlainQuit) {
    ProgramFolder folder;
    const std::string contents(274, 'R');
    for (const char* key : {"\x1b", "\x03"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(key)));
        write_file(folder.folder.config, contents);
        PtyOptions options = folder.options();
        options.rows = 24;
        PtyTerminal terminal(options);
        ASSERT_TRUE(terminal.wait_for_text("Make the window larger, or press Esc to leave."))
            << terminal.screen_text();
        EXPECT_TRUE(contains(terminal.row_text(12), "WDSET needs 80 × 25"))
            << terminal.screen_text();
        EXPECT_TRUE(contains(terminal.row_text(13), "this terminal is 80 × 24"));
        ASSERT_TRUE(terminal.press("q"));
        ASSERT_TRUE(terminal.press("\x1b[21~"));           // F10
        ASSERT_TRUE(terminal.press(std::string(1, '\0'))); // Ctrl-@: 0 and the scan code 3
        EXPECT_FALSE(terminal.exited()) << "no other key leaves";
        terminal.send(std::string("x\x1b[A") + key); // typed fast: one read of the terminal
        ASSERT_TRUE(terminal.wait_exit());
        EXPECT_EQ(terminal.exit_code(), 0) << "wait status " << terminal.wait_status();
        expect_given_back(terminal);
        EXPECT_FALSE(contains(terminal.screen_text(), "WDSET needs")) << terminal.screen_text();
        EXPECT_FALSE(contains(terminal.output(), "\033[8;24;80t"));
        EXPECT_EQ(read_file(folder.folder.config), contents);
    }
}

// A terminal that cannot place the cursor is refused before anything else: a message on
// standard error, status 1, and WARDEN.CFG neither made nor touched.
TEST(WdsetTerminal, ATerminalWithoutCursorAddressingIsRefusedFirst) {
    const struct {
        const char* term; // null: TERM unset
        bool file_there;
    } cases[] = {{"dumb", false}, {nullptr, false}, {"dumb", true}, {nullptr, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term ? c.term : "TERM unset") +
                     (c.file_there ? ", WARDEN.CFG there" : ", no WARDEN.CFG"));
        ProgramFolder folder;
        const std::string contents(274, 'R');
        if (c.file_there)
            write_file(folder.folder.config, contents);
        PtyOptions options = folder.options();
        if (c.term)
            options.environment["TERM"] = c.term;
        else
            options.environment["TERM"] = std::nullopt;
        PtyTerminal terminal(options);
        ASSERT_TRUE(terminal.wait_exit());
        EXPECT_EQ(terminal.exit_code(), 1);
        EXPECT_NE(terminal.output().find("This terminal cannot show the full screen."),
                  std::string::npos)
            << terminal.output();
        if (c.file_there) {
            EXPECT_EQ(read_file(folder.folder.config), contents);
        } else {
            EXPECT_FALSE(file_exists(folder.folder.config));
        }
    }
}

} // namespace
