// SPDX-License-Identifier: MIT
// wardmon_command: the Windows half of the wardmon launcher. Wardmon sits as an icon that never
// opens, so its About and Request menu commands cannot be reached by hand; this helper posts
// them to the running Wardmon inside the launcher's Wine session, as the menu would, and also
// asks it to close when the launcher is ended.
//
//   wardmon_command about      the About box (IDM_ABOUT) of the first Wardmon found
//   wardmon_command request    the Request command (IDM_REQUEST) of the first Wardmon found
//   wardmon_command close      WM_CLOSE to every Wardmon of the session
//   wardmon_command running    only the exit status: whether a Wardmon runs in the session
//
// Exit status 0 when it was posted (or a Wardmon runs), 1 when no Wardmon runs, 2 on a usage
// error.
#include <windows.h>

#include "menu_commands.h"

#include <stdio.h>
#include <string.h>

namespace {

const char WARDMON_CLASS[] = "WardmonWClass";
const char WARDMON_TITLE[] = "DODIZAREVUZ";

BOOL CALLBACK close_wardmon(HWND hwnd, LPARAM closed) {
    char window_class[64] = "", title[64] = "";
    GetClassNameA(hwnd, window_class, sizeof window_class);
    GetWindowTextA(hwnd, title, sizeof title);
    if (strcmp(window_class, WARDMON_CLASS) == 0 && strcmp(title, WARDMON_TITLE) == 0 &&
        PostMessageA(hwnd, WM_CLOSE, 0, 0)) {
        ++*reinterpret_cast<int*>(closed);
    }
    return TRUE;
}

HWND find_wardmon() {
    return FindWindowA(WARDMON_CLASS, WARDMON_TITLE);
}

int not_running() {
    fprintf(stderr, "Wardmon is not running\n");
    return 1;
}

int post_command(WPARAM command) {
    HWND wardmon = find_wardmon();
    return wardmon && PostMessageA(wardmon, WM_COMMAND, command, 0) ? 0 : not_running();
}

int close_all() {
    int closed = 0;
    EnumWindows(close_wardmon, reinterpret_cast<LPARAM>(&closed));
    return closed > 0 ? 0 : not_running();
}

int usage() {
    fprintf(stderr, "usage: wardmon_command about|request|close|running\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const char* command = argc == 2 ? argv[1] : "";
    if (strcmp(command, "about") == 0)
        return post_command(IDM_ABOUT);
    if (strcmp(command, "request") == 0)
        return post_command(IDM_REQUEST);
    if (strcmp(command, "close") == 0)
        return close_all();
    if (strcmp(command, "running") == 0)
        return find_wardmon() ? 0 : 1;
    return usage();
}
