// The demo program for the terminal tests. "console_demo" draws the demo screen and shows the
// code of each key until q (s and a end it by SIGSEGV and abort, as a crash would);
// "console_demo line" writes in line mode only and ends.
#include "demo_screen.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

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
        if (key == 'q')
            return 0;
        if (key == 's')
            raise(SIGSEGV);
        if (key == 'a')
            abort();
        show_key(key);
    }
}
