// How much WDSET writes to a real terminal, measured side by side with dialog in the same kind
// of pseudo-terminal (80 x 25, read back through libvterm):
// - per key: the bytes written after the key against a lower estimate of the bytes that repaint
//   the cells the key changed (the shortest cursor move to each run of changed cells, the
//   shortest colour change where the colour differs, and each glyph's UTF-8 bytes);
// - the time from start to the first complete frame, the median of several alternating runs.
// Run by hand: build/bin/screens_terminal_bench [runs] [--keys]   (--keys: a line per key)
#include "private_machine.h"
#include "pty_terminal.h"
#include "wdset_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Cell {
    char32_t glyph;
    int foreground, background;
    bool blink, bold, reverse;
    bool same_pen(const Cell& other) const {
        return foreground == other.foreground && background == other.background &&
               blink == other.blink && bold == other.bold && reverse == other.reverse;
    }
    bool operator==(const Cell& other) const { return glyph == other.glyph && same_pen(other); }
};

using Grid = std::vector<Cell>; // 25 rows of 80 cells

Grid grid_of(const PtyTerminal& terminal) {
    Grid grid;
    for (int row = 1; row <= 25; row++)
        for (int column = 1; column <= 80; column++) {
            PtyCell c = terminal.cell(column, row);
            grid.push_back(
                {c.glyph ? c.glyph : U' ', c.foreground, c.background, c.blink, c.bold, c.reverse});
        }
    return grid;
}

size_t utf8_length(char32_t glyph) {
    return glyph < 0x80 ? 1 : glyph < 0x800 ? 2 : glyph < 0x10000 ? 3 : 4;
}

size_t digits(int value) {
    return value >= 10 ? 2 : 1;
}

size_t colour_length(int colour, bool background) {
    // 30-37, 90-97 and 39 for the foreground; 40-47, 49 and 100-107 for the background.
    return background && colour > 7 ? 3 : 2;
}

// The shortest SGR sequence that turns pen `from` into pen `to`: only the fields that differ,
// or a reset followed by what `to` sets, whichever is shorter.
size_t pen_change_length(const Cell& from, const Cell& to) {
    auto sequence = [](std::vector<size_t> parameters) {
        size_t bytes = 3; // ESC [ ... m
        for (size_t i = 0; i < parameters.size(); i++)
            bytes += parameters[i] + (i ? 1 : 0);
        return bytes;
    };
    std::vector<size_t> changed;
    if (from.foreground != to.foreground)
        changed.push_back(colour_length(to.foreground, false));
    if (from.background != to.background)
        changed.push_back(colour_length(to.background, true));
    if (from.bold != to.bold)
        changed.push_back(to.bold ? 1 : 2);
    if (from.blink != to.blink)
        changed.push_back(to.blink ? 1 : 2);
    if (from.reverse != to.reverse)
        changed.push_back(to.reverse ? 1 : 2);
    std::vector<size_t> reset = {1};
    if (to.foreground != -1)
        reset.push_back(colour_length(to.foreground, false));
    if (to.background != -1)
        reset.push_back(colour_length(to.background, true));
    for (bool flag : {to.bold, to.blink, to.reverse})
        if (flag)
            reset.push_back(1);
    return std::min(sequence(changed), sequence(reset));
}

// The shortest cursor move from (column, row) to (to_column, to_row), all from 0: none when the
// cursor is there, CR LF to the start of the next row, a forward move on the same row, else an
// absolute position (ESC [ row H for the first column).
size_t move_length(int column, int row, int to_column, int to_row) {
    if (column == to_column && row == to_row)
        return 0;
    if (to_column == 0 && to_row == row + 1)
        return 2;
    size_t absolute =
        to_column == 0 ? 3 + digits(to_row + 1) : 4 + digits(to_row + 1) + digits(to_column + 1);
    if (to_row == row && to_column > column) {
        int gap = to_column - column;
        return std::min(absolute, gap == 1 ? size_t(3) : 3 + digits(gap));
    }
    return absolute;
}

// A lower estimate of the bytes that turn the screen `before` into `after`: each run of changed
// cells costs the shortest cursor move to it from where the last run ended, the shortest pen
// change where its colours differ from the pen in use, and its glyphs. The pen and the cursor
// start unknown, so the first run pays nothing for either.
size_t repaint_minimum(const Grid& before, const Grid& after) {
    size_t bytes = 0;
    bool started = false;
    int cursor_column = 0, cursor_row = 0;
    Cell pen{};
    for (int row = 0; row < 25; row++) {
        for (int column = 0; column < 80; column++) {
            const Cell& cell = after[row * 80 + column];
            if (cell == before[row * 80 + column])
                continue;
            if (started) {
                bytes += move_length(cursor_column, cursor_row, column, row);
                if (!cell.same_pen(pen))
                    bytes += pen_change_length(pen, cell);
            }
            started = true;
            pen = cell;
            bytes += utf8_length(cell.glyph);
            cursor_column = column + 1;
            cursor_row = row;
            if (cursor_column == 80) {
                cursor_column = 0;
                cursor_row++;
            }
        }
    }
    return bytes;
}

struct KeyStep {
    const char* name;
    std::string bytes;
};

struct KeyTotals {
    size_t written = 0;
    size_t minimum = 0;
    double worst_ratio = 0;
    std::string worst_key;
    int keys = 0;
    int keys_without_change = 0;
    size_t written_without_change = 0;
};

// Sends each key, waits until the program is quiet again, and adds up what it wrote against
// what the screen change needed.
bool print_each_key = false;

KeyTotals drive(PtyTerminal& terminal, const std::vector<KeyStep>& steps) {
    KeyTotals totals;
    Grid before = grid_of(terminal);
    for (const KeyStep& step : steps) {
        size_t start = terminal.bytes_written();
        terminal.send(step.bytes);
        terminal.wait_settled(std::chrono::milliseconds(120), std::chrono::milliseconds(3000));
        Grid after = grid_of(terminal);
        size_t written = terminal.bytes_written() - start;
        size_t minimum = repaint_minimum(before, after);
        if (print_each_key)
            std::printf("  %-32s %6zu written %6zu minimum\n", step.name, written, minimum);
        totals.keys++;
        if (minimum == 0) {
            totals.keys_without_change++;
            totals.written_without_change += written;
        } else {
            totals.written += written;
            totals.minimum += minimum;
            double ratio = double(written) / double(minimum);
            if (ratio > totals.worst_ratio) {
                totals.worst_ratio = ratio;
                totals.worst_key = step.name;
            }
        }
        before = after;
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

bool wdset_frame_complete(const PtyTerminal& terminal) {
    return terminal.row_text(23).find("Adjust WARDEN Sensor program sensitivity level.") !=
               std::string::npos &&
           terminal.cell(76, 25).glyph == U'\u2518' && terminal.cell(62, 2).glyph == U'\u2553';
}

bool dialog_frame_complete(const PtyTerminal& terminal) {
    std::string text = terminal.screen_text();
    return text.find("Continue Operation Option") != std::string::npos &&
           text.find("Cancel") != std::string::npos;
}

// Milliseconds from starting the program to its first complete frame; -1 when none came.
double first_frame_ms(const PtyOptions& options, bool (*complete)(const PtyTerminal&)) {
    Clock::time_point start = Clock::now();
    PtyTerminal terminal(options);
    if (!terminal.wait_until([&] { return complete(terminal); }, std::chrono::milliseconds(5000)))
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report_keys(const char* program, const KeyTotals& totals) {
    std::printf("%-7s %3d keys: %6zu bytes written for %6zu bytes of changed cells, ratio %.2f;"
                " worst key %.2f (%s)\n",
                program, totals.keys, totals.written, totals.minimum,
                totals.minimum ? double(totals.written) / double(totals.minimum) : 0.0,
                totals.worst_ratio, totals.worst_key.c_str());
    if (totals.keys_without_change)
        std::printf("        %d keys changed no cell and wrote %zu bytes in all\n",
                    totals.keys_without_change, totals.written_without_change);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 9;
    for (int i = 1; i < argc; i++) {
        if (std::string(argv[i]) == "--keys")
            print_each_key = true;
        else
            runs = std::max(1, atoi(argv[i]));
    }
    WdsetFolder wdset_folder;
    PrivateMachine private_machine;
    folder = &wdset_folder;
    machine = &private_machine;

    std::vector<double> wdset_times, dialog_times;
    for (int i = 0; i < runs; i++) {
        wdset_times.push_back(first_frame_ms(wdset_options(), wdset_frame_complete));
        dialog_times.push_back(first_frame_ms(dialog_options(), dialog_frame_complete));
    }

    KeyTotals wdset_keys, dialog_keys;
    {
        PtyTerminal terminal(wdset_options());
        terminal.wait_until([&] { return wdset_frame_complete(terminal); });
        terminal.wait_settled();
        wdset_keys = drive(terminal, wdset_script());
        terminal.send(ESC);
        terminal.wait_settled();
        terminal.send("Y");
        terminal.wait_exit();
    }
    {
        PtyTerminal terminal(dialog_options());
        terminal.wait_until([&] { return dialog_frame_complete(terminal); });
        terminal.wait_settled();
        dialog_keys = drive(terminal, dialog_script());
    }

    std::printf("First complete frame, median of %d alternating runs:\n", runs);
    std::printf("  wdset  %7.1f ms\n  dialog %7.1f ms\n  ratio wdset/dialog %.2f\n",
                median(wdset_times), median(dialog_times),
                median(wdset_times) / median(dialog_times));
    std::printf("Bytes written per key against the minimum repaint of the changed cells:\n");
    report_keys("wdset", wdset_keys);
    report_keys("dialog", dialog_keys);
    return 0;
}
