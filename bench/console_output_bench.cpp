// SPDX-License-Identifier: MIT
// Bytes the terminal backend writes per key, side by side with the least string that turns the
// screen before the key into the screen after it (terminal_least.h: a lower bound for any writer
// in screen order, each least string replayed through libvterm). Runs the demo program in a pty;
// prints one line per kind of key.
#include "pty_terminal.h"
#include "terminal_least.h"

#include <cstdio>
#include <string>

namespace {

struct KeyKind {
    const char* name;
    std::string terminal_bytes;
};

} // namespace

int main() {
    const KeyKind kinds[] = {
        {"letter (2 cells)", "x"}, {"arrow (4 cells)", "\033[A"}, {"recolour (252 cells)", "r"}};
    const int repeats = 10;

    PtyOptions options;
    options.argv = {CONSOLE_DEMO};
    PtyTerminal terminal(options);
    terminal.wait_until([&] { return terminal.cursor_row() == 22; });
    terminal.wait_settled();

    std::printf("%-22s %10s %10s %7s\n", "key", "bytes/key", "least/key", "ratio");
    int failures = 0;
    for (const KeyKind& kind : kinds) {
        size_t written = 0, least = 0;
        for (int i = 0; i < repeats; i++) {
            // An Esc before each key, so that every key changes the shown code.
            for (int step = 0; step < 2; step++) {
                std::string before = terminal.output();
                terminal.send(step == 0 ? std::string("\033") : kind.terminal_bytes);
                terminal.wait_settled(std::chrono::milliseconds(step == 0 ? 120 : 60));
                if (step == 0)
                    continue;
                terminal_least::Screen after = terminal_least::screen_after(terminal.output());
                std::string shortest =
                    terminal_least::least_string(terminal_least::screen_after(before), after);
                failures += !terminal_least::least_reaches(before, shortest, after, true);
                written += terminal.output().size() - before.size();
                least += shortest.size();
            }
        }
        std::printf("%-22s %10.1f %10.1f %7.2f\n", kind.name, double(written) / repeats,
                    double(least) / repeats, double(written) / double(least));
    }
    std::printf("least strings that did not give the demo's screen on replay: %d\n", failures);
    terminal.send("q");
    terminal.wait_exit();
    return 0;
}
