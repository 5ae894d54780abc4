// SPDX-License-Identifier: MIT
// How much WDSET writes to a real terminal, measured side by side with dialog in the same kind
// of pseudo-terminal (80 x 25, TERM=xterm-256color, read back through libvterm):
// - per key: the bytes written after the key against the least byte string that turns the screen
//   before the key into the screen after it (see "The least" below); every least string is
//   replayed through libvterm after the program's own output up to the key, and must give the
//   program's after-screen cell for cell (and its cursor);
// - the first frame's bytes against the least that draws it on the fresh alternate screen;
// - the time from the program's start to the last byte of its first frame reaching the pty's
//   terminal side, against the time `cat` takes for the same bytes, the median of alternating
//   runs.
// Run by hand: build/bin/screens_terminal_bench [runs] [--keys | --bytes | --frame]   (a line per
// key; --bytes also shows the bytes written and the least string; --frame measures the first
// frame alone)
//
// The least is computed as terminal_least.h says.
#include "private_machine.h"
#include "pty_terminal.h"
#include "terminal_least.h"
#include "wdset_folder.h"
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace terminal_least;

bool print_each_key = false;
bool print_bytes = false;
bool frame_only = false; // the first frame alone, without the keys and their least strings
using Clock = std::chrono::steady_clock;
// ---- running the programs ---------------------------------------------------------------------

struct KeyStep {
    const char* name;
    std::string bytes;
};

struct Totals {
    size_t written = 0, least = 0;
    int keys = 0, keys_without_change = 0, replay_failures = 0;
    size_t written_without_change = 0;
    double worst_ratio = 0; // over the keys that change 5 cells or more
    std::string worst_key;
};

void account(Totals& totals, const char* name, const std::string& output_before,
             const std::string& written, const Screen& before, const Screen& after) {
    std::string least = least_string(before, after);
    int changed = cells_changed(before, after);
    bool reached = least_reaches(output_before, least, after, print_bytes);
    if (!reached)
        totals.replay_failures++;
    if (print_each_key)
        std::printf("  %-32s %4d cells %6zu written %6zu least%s\n", name, changed, written.size(),
                    least.size(), reached ? "" : "  (least string FAILED replay)");
    if (print_bytes)
        std::printf("    written %s\n    least   %s\n", escaped(written).c_str(),
                    escaped(least).c_str());
    totals.keys++;
    if (changed == 0) {
        totals.keys_without_change++;
        totals.written_without_change += written.size();
        return;
    }
    totals.written += written.size();
    totals.least += least.size();
    double ratio = least.empty() ? 0 : double(written.size()) / double(least.size());
    if (changed >= 5 && ratio > totals.worst_ratio) {
        totals.worst_ratio = ratio;
        totals.worst_key = name;
    }
}

Totals drive(PtyTerminal& terminal, const std::vector<KeyStep>& steps) {
    Totals totals;
    for (const KeyStep& step : steps) {
        std::string output_before = terminal.output();
        terminal.send(step.bytes);
        terminal.wait_settled(std::chrono::milliseconds(120), std::chrono::milliseconds(3000));
        std::string written = terminal.output().substr(output_before.size());
        account(totals, step.name, output_before, written, screen_after(output_before),
                screen_after(terminal.output()));
    }
    return totals;
}

// The arrows as a terminal in application cursor mode sends them, as both programs ask for.
const std::string UP = "\x1bOA", DOWN = "\x1bOB", RIGHT = "\x1bOC", LEFT = "\x1bOD";
const std::string ESC = "\x1b", ENTER = "\r";

// Open every page, move over every switch and field, leave; the ends without a sensor, so no
// notify question, and without a change, so no save question.
std::vector<KeyStep> wdset_script() {
    std::vector<KeyStep> steps = {{"Enter Sensitivity", ENTER}};
    for (int i = 0; i < 7; i++)
        steps.push_back({"Down on a protection switch", DOWN});
    steps.push_back({"Left turns the first switch on", LEFT});
    steps.push_back({"Right turns it off again", RIGHT});
    steps.push_back({"Right on a switch already off", RIGHT});
    steps.push_back({"Esc from Sensitivity", ESC});
    steps.push_back({"Right to Display", RIGHT});
    steps.push_back({"Enter Display", ENTER});
    steps.push_back({"Down on a display switch", DOWN});
    steps.push_back({"Up on a display switch", UP});
    steps.push_back({"Esc from Display", ESC});
    steps.push_back({"Right to Message", RIGHT});
    steps.push_back({"Enter Message", ENTER});
    steps.push_back({"Esc from Message", ESC});
    steps.push_back({"Right to Exceptions", RIGHT});
    steps.push_back({"Enter Exceptions", ENTER});
    for (int i = 0; i < 11; i++)
        steps.push_back({"Down in Exceptions", DOWN});
    steps.push_back({"Esc from Exceptions", ESC});
    steps.push_back({"Esc (leave question)", ESC});
    steps.push_back({"N to leave question", "N"});
    steps.push_back({"Left to Message", LEFT});
    return steps;
}

// A walk of at least `keys` keys from a fixed seed: from the main menu to a page (each page in
// turn at first, then at random), there moves over its switches and fields, each switch turned
// and turned back (so that no question comes), and Esc back to the menu.
std::vector<KeyStep> wdset_walk(size_t keys) {
    const int PAGES = 4; // Sensitivity, Display, Message, Exceptions
    std::mt19937 random(20261221);
    std::vector<KeyStep> steps;
    int page = 0;
    for (int visit = 0; steps.size() < keys; visit++) {
        int to = visit < PAGES ? visit : static_cast<int>(random() % PAGES);
        for (; page < to; page++)
            steps.push_back({"walk: Right on the menu", RIGHT});
        for (; page > to; page--)
            steps.push_back({"walk: Left on the menu", LEFT});
        steps.push_back({"walk: Enter a page", ENTER});
        for (int move = 5 + static_cast<int>(random() % 20); move > 0; move--) {
            switch (random() % 3) {
            case 0:
                steps.push_back({"walk: Down in a page", DOWN});
                break;
            case 1:
                steps.push_back({"walk: Up in a page", UP});
                break;
            default:
                steps.push_back({"walk: Left in a page", LEFT});
                steps.push_back({"walk: Right in a page", RIGHT});
            }
        }
        steps.push_back({"walk: Esc from a page", ESC});
    }
    return steps;
}

std::vector<KeyStep> dialog_script() {
    std::vector<KeyStep> steps;
    for (int i = 0; i < 6; i++)
        steps.push_back({"Down in the list", DOWN});
    steps.push_back({"Space toggles an item", " "});
    for (int i = 0; i < 6; i++)
        steps.push_back({"Up in the list", UP});
    return steps;
}

// A link to the program in a folder of its own keeps WARDEN.CFG there, and a machine without a
// sensor keeps the run free of questions beyond the leave question.
const WdsetFolder* folder;
const PrivateMachine* machine;

PtyOptions wdset_options() {
    PtyOptions options;
    options.argv = {folder->program};
    options.environment["WARDEN_DOSVM"] = machine->path();
    options.environment["NO_COLOR"] = std::nullopt;
    options.working_directory = folder->directory.path;
    return options;
}

PtyOptions dialog_options() {
    PtyOptions options;
    options.argv = {"dialog",
                    "--checklist",
                    "Protection switches",
                    "16",
                    "60",
                    "7",
                    "1",
                    "Low Level Disk I/O Control",
                    "off",
                    "2",
                    "Boot Security",
                    "on",
                    "3",
                    "Abnormal Memory Resident",
                    "on",
                    "4",
                    "Abnormal File Open/Creation",
                    "on",
                    "5",
                    "Partition/Boot Sector Write Protect",
                    "on",
                    "6",
                    "Floppy Disk Boot Virus Check",
                    "on",
                    "7",
                    "Continue Operation Option",
                    "on"};
    options.environment["NO_COLOR"] = std::nullopt;
    options.environment["DIALOGRC"] = std::nullopt;
    return options;
}

PtyOptions cat_options(const std::string& file) {
    PtyOptions options;
    options.argv = {"cat", file};
    return options;
}

// A program's first frame: what it writes until it waits for the first key, and the screen.
struct FirstFrame {
    std::string bytes;
    Screen screen;
};

FirstFrame settle_first_frame(PtyTerminal& terminal) {
    terminal.wait_settled(std::chrono::milliseconds(300), std::chrono::milliseconds(5000));
    return {terminal.output(), screen_after(terminal.output())};
}

FirstFrame first_frame_of(const PtyOptions& options) {
    PtyTerminal terminal(options);
    return settle_first_frame(terminal);
}

// Milliseconds from just before the program is started (its fork and exec) to the last byte of
// its first frame read from the terminal's side of the pty; -1 if they never all came. Nothing
// emulates the terminal meanwhile, so the figure is the program's own and cat's own.
double time_to_last_byte(const PtyOptions& options, size_t frame_length) {
    Clock::time_point start = Clock::now();
    int master = -1;
    pid_t child = start_in_pty(options, &master);
    Clock::time_point deadline = start + std::chrono::seconds(5);
    size_t read_so_far = 0;
    char buffer[16384];
    while (read_so_far < frame_length && Clock::now() < deadline) {
        pollfd poller{master, POLLIN, 0};
        if (poll(&poller, 1, 100) <= 0)
            continue;
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        read_so_far += static_cast<size_t>(n);
    }
    Clock::time_point end = Clock::now();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(master);
    return read_so_far >= frame_length
               ? std::chrono::duration<double, std::milli>(end - start).count()
               : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct ProgramFigures {
    const char* name;
    Totals keys, walk;
    size_t first_frame_bytes = 0, first_frame_least = 0;
    bool first_frame_reached = false;
    double frame_ms = 0, cat_ms = 0;
};

void report_keys(const char* what, const Totals& t) {
    std::printf("  %s, %d keys: %zu bytes written, least %zu (%.3fx); worst key of 5 cells or "
                "more %.2fx (%s)\n",
                what, t.keys, t.written, t.least,
                t.least ? double(t.written) / double(t.least) : 0.0, t.worst_ratio,
                t.worst_key.c_str());
    if (t.keys_without_change)
        std::printf("    %d keys changed no cell and wrote %zu bytes in all\n",
                    t.keys_without_change, t.written_without_change);
    if (t.replay_failures)
        std::printf("    %d least strings did NOT give the program's screen on replay\n",
                    t.replay_failures);
}

void report(const ProgramFigures& p) {
    const Totals& t = p.keys;
    std::printf("%s\n", p.name);
    std::printf("  first frame: %zu bytes, least %zu (%.2fx)%s\n", p.first_frame_bytes,
                p.first_frame_least, double(p.first_frame_bytes) / double(p.first_frame_least),
                p.first_frame_reached ? "" : "  (least string FAILED replay)");
    std::printf(
        "  first frame, start to last byte %.3f ms, cat of the same bytes %.3f ms (%.2fx)\n",
        p.frame_ms, p.cat_ms, p.frame_ms / p.cat_ms);
    if (frame_only)
        return;
    report_keys("script", t);
    if (p.walk.keys)
        report_keys("walk", p.walk);
    std::printf("  least strings replayed: %d of %d gave the program's screen\n",
                t.keys + p.walk.keys - t.replay_failures - p.walk.replay_failures +
                    (p.first_frame_reached ? 1 : 0),
                t.keys + p.walk.keys + 1);
}

// The first frame's least: entering the alternate screen as the terminal's smcup does, then the
// least string from the fresh alternate screen to the frame.
size_t first_frame_least(const FirstFrame& frame, bool* reached) {
    const std::string enter = "\033[?1049h";
    Screen fresh = screen_after(enter);
    std::string least = enter + least_string(fresh, frame.screen);
    *reached = least_reaches("", least, frame.screen, print_bytes);
    if (print_bytes)
        std::printf("  first frame\n    written %s\n    least   %s\n", escaped(frame.bytes).c_str(),
                    escaped(least).c_str());
    return least.size();
}

ProgramFigures measure(const char* name, const PtyOptions& options,
                       const std::vector<KeyStep>& script, const std::vector<KeyStep>& walk,
                       int runs, bool wdset) {
    ProgramFigures figures{name, {}, {}};
    FirstFrame frame;
    if (frame_only) {
        frame = first_frame_of(options);
    } else {
        PtyTerminal terminal(options);
        frame = settle_first_frame(terminal);
        figures.keys = drive(terminal, script);
        if (wdset) {
            terminal.send(ESC); // the script ends on the menu: a fresh start for the walk
            terminal.wait_settled();
            terminal.send("Y");
            terminal.wait_exit();
        }
    }
    if (!walk.empty() && !frame_only) {
        PtyTerminal terminal(options);
        settle_first_frame(terminal);
        figures.walk = drive(terminal, walk);
        if (wdset) {
            terminal.send(ESC);
            terminal.wait_settled();
            terminal.send("Y");
            terminal.wait_exit();
        }
    }
    figures.first_frame_bytes = frame.bytes.size();
    figures.first_frame_least = first_frame_least(frame, &figures.first_frame_reached);
    std::string file = folder->directory.file(std::string(name) + ".frame");
    std::ofstream(file, std::ios::binary) << frame.bytes;
    // cat's bytes pass the pty's output processing, where a newline gains a carriage return;
    // the program's do not: each is timed to the length that reaches the terminal.
    size_t cat_length =
        frame.bytes.size() +
        static_cast<size_t>(std::count(frame.bytes.begin(), frame.bytes.end(), '\n'));
    std::vector<double> program_times, cat_times;
    for (int i = 0; i < runs; i++) {
        program_times.push_back(time_to_last_byte(options, frame.bytes.size()));
        cat_times.push_back(time_to_last_byte(cat_options(file), cat_length));
    }
    figures.frame_ms = median(program_times);
    figures.cat_ms = median(cat_times);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 9;
    for (int i = 1; i < argc; i++) {
        if (std::string(argv[i]) == "--keys")
            print_each_key = true;
        else if (std::string(argv[i]) == "--bytes")
            print_each_key = print_bytes = true;
        else if (std::string(argv[i]) == "--frame")
            frame_only = true;
        else
            runs = std::max(1, atoi(argv[i]));
    }
    WdsetFolder wdset_folder;
    PrivateMachine private_machine;
    folder = &wdset_folder;
    machine = &private_machine;
    if (print_each_key)
        std::printf("wdset keys:\n");
    if (print_each_key)
        std::printf("(the script, then the walk)\n");
    ProgramFigures wdset =
        measure("wdset", wdset_options(), wdset_script(), wdset_walk(500), runs, true);
    if (print_each_key)
        std::printf("dialog keys:\n");
    ProgramFigures dialog = measure("dialog", dialog_options(), dialog_script(), {}, runs, false);
    std::printf("Bytes against the least string (replayed), and the first frame against cat; "
                "medians of %d runs:\n",
                runs);
    report(wdset);
    report(dialog);
    return 0;
}
