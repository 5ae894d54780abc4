// SPDX-License-Identifier: MIT
// The demo program for the terminal tests. "console_demo" draws the demo screen and handles
// keys as demo_key says; s ends it by a fault and a by abort, as a crash would, and e by exit(1)
// right after a message.
// "console_demo line" writes in line mode only and ends.
#include "demo_screen.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// A real fault, as a bug would cause one: a write to an unmapped page.
__attribute__((no_sanitize("undefined"))) static void write_to_nowhere() {
    volatile uintptr_t address = 8;
    *reinterpret_cast<volatile int*>(address) = 1;
}

static void line_mode_only() {
    clear_window();
    put_text("%s\n", "\xc9\xcd\xbb line \xb0\xb1\xb2 mode");
    put_text("video mode %d\n", video_mode());
}

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "line") == 0) {
        line_mode_only();
        return 0;
    }
    draw_demo_screen();
    for (;;) {
        KeyCode key = read_key();
        if (key == 's')
            write_to_nowhere();
        if (key == 'a')
            abort();
        if (key == 'e') {
            put_text("%s", "\nFatal message.");
            exit(1);
        }
        if (!demo_key(key))
            return 0;
    }
}
