// Bytes the terminal backend writes per key, side by side with the least any renderer could
// write for the cells that the key changed: for each run of changed cells one cursor move, one
// colour change wherever the attribute changes, each glyph in UTF-8, and one move back to the
// cursor. Runs the demo program in a pty; prints one line per kind of key.
#include "cp437.h"
#include "demo_screen.h"
#include "pty_terminal.h"
#include "scripted_console.h"

#include <cstdio>
#include <string>

namespace {

size_t move_bytes(int column, int row) {
    return std::string("\033[" + std::to_string(row) + ";" + std::to_string(column) + "H").size();
}

size_t colour_bytes(uint8_t attribute) {
    int foreground = attribute & 0x0F, background = (attribute >> 4) & 0x07;
    std::string codes = std::to_string(foreground < 8 ? 30 + foreground : 90 + foreground - 8) +
                        ";" + std::to_string(40 + background) + ((attribute & 0x80) ? ";5" : "");
    return 3 + codes.size();
}

size_t least_bytes(const TextScreen& before, const TextScreen& after) {
    size_t bytes = 0;
    int last_attribute = -1;
    for (int row = 1; row <= SCREEN_ROWS; row++) {
        bool in_run = false;
        for (int column = 1; column <= SCREEN_COLUMNS; column++) {
            const TextCell& old_cell = *screen_cell(&before, column, row);
            const TextCell& new_cell = *screen_cell(&after, column, row);
            if (old_cell.character == new_cell.character &&
                old_cell.attribute == new_cell.attribute) {
                in_run = false;
                continue;
            }
            if (!in_run)
                bytes += move_bytes(column, row);
            in_run = true;
            if (new_cell.attribute != last_attribute)
                bytes += colour_bytes(new_cell.attribute);
            last_attribute = new_cell.attribute;
            bytes += utf8_of(cp437_to_unicode(new_cell.character)).size();
        }
    }
    return bytes == 0 ? 0 : bytes + move_bytes(after.cursor_x, after.cursor_y);
}

struct KeyKind {
    const char* name;
    std::string terminal_bytes;
    KeyCode key;
};

} // namespace

int main() {
    const KeyKind kinds[] = {{"letter (2 cells)", "x", 'x'},
                             {"arrow (4 cells)", "\033[A", KEY_UP},
                             {"recolour (252 cells)", "r", 'r'}};
    const int repeats = 10;

    PtyOptions options;
    options.argv = {CONSOLE_DEMO};
    PtyTerminal terminal(options);
    terminal.wait_until([&] { return terminal.cursor_row() == 22; });
    terminal.wait_settled();

    script_console("");
    draw_demo_screen();
    std::printf("%-22s %10s %10s %7s\n", "key", "bytes/key", "least/key", "ratio");
    for (const KeyKind& kind : kinds) {
        size_t written = 0, least = 0;
        for (int i = 0; i < repeats; i++) {
            // An Esc before each key, so that every key changes the shown code.
            for (int step = 0; step < 2; step++) {
                KeyCode key = step == 0 ? KEY_ESC : kind.key;
                TextScreen before = screen_now();
                demo_key(key);
                size_t at = terminal.bytes_written();
                terminal.send(step == 0 ? std::string("\033") : kind.terminal_bytes);
                terminal.wait_settled(std::chrono::milliseconds(step == 0 ? 120 : 60));
                if (step == 1) {
                    written += terminal.bytes_written() - at;
                    least += least_bytes(before, screen_now());
                }
            }
        }
        std::printf("%-22s %10.1f %10.1f %7.2f\n", kind.name, double(written) / repeats,
                    double(least) / repeats, double(written) / double(least));
    }
    terminal.send("q");
    terminal.wait_exit();
    return 0;
}
