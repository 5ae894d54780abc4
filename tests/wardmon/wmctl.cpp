// SPDX-License-Identifier: MIT
// wmctl: the test helper that drives Wardmon under Wine from outside, as a user would. Each
// command names a visible top-level window by class and caption ("*" matches any) and waits
// for it at most TIMEOUT_MS (default 10000) where a wait makes sense. Windows count as a user
// sees them, once visible: a dialog once its controls are in place, a window once it has been
// shown after its creation. Counted and gone, windows are those that exist, shown or hidden: a
// message box, or a window being destroyed, is hidden before its program has gone on past it.
//
//   wmctl serve                              reads commands from standard input, one a line,
//                                            the words separated by tabs; answers each with a
//                                            line "STATUS LENGTH" and then LENGTH bytes of
//                                            output. A test session keeps one running, since a
//                                            Windows process takes Wine far longer to start
//                                            than any command takes to run.
//   wmctl wait CLASS CAPTION [TIMEOUT_MS [COUNT]]
//                                            until the window exists (at least COUNT of them);
//                                            prints how many match
//   wmctl gone CLASS CAPTION [TIMEOUT_MS]    until no such window exists, shown or hidden
//   wmctl count CLASS CAPTION                how many such windows exist now, shown or hidden
//   wmctl text CLASS CAPTION                 its caption, then one line per control:
//                                            id, class, style in hex, text (of an icon
//                                            control: "(icon)" or "(no icon)")
//   wmctl ok CLASS CAPTION                   presses its OK button
//   wmctl key CLASS CAPTION return|escape    sends the key to its focused control
//   wmctl post CLASS CAPTION MSG WPARAM      posts the message (numbers, decimal or 0x hex)
//   wmctl post-all CLASS CAPTION MSG WPARAM  posts it to every such window; prints how many
//   wmctl post-owner CLASS CAPTION MSG WPARAM
//                                            posts it to the window that owns it (the
//                                            window a message box belongs to)
//   wmctl settle CLASS CAPTION               until every such window has handled what was
//                                            posted or done to it before; prints how many
//   wmctl state CLASS CAPTION                after the window has handled what was posted
//                                            before: "iconic 1|0", "foreground 1|0",
//                                            "enabled 1|0" (a disabled window, as the owner of
//                                            an open box is, ignores Close)
// Exit status (or STATUS) 0 on success, 1 when the window is not (or still) there, 2 on a
// usage error.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <stdarg.h>

#include <string>
#include <vector>

namespace {

enum class Windows { shown, existing };

struct Match {
    const char* window_class;
    const char* caption;
    Windows which;
    std::vector<HWND> found;
};

bool matches(const char* wanted, const char* actual) {
    return strcmp(wanted, "*") == 0 || strcmp(wanted, actual) == 0;
}

BOOL CALLBACK collect(HWND hwnd, LPARAM lparam) {
    Match& match = *reinterpret_cast<Match*>(lparam);
    char window_class[256] = "", caption[512] = "";
    GetClassNameA(hwnd, window_class, sizeof window_class);
    GetWindowTextA(hwnd, caption, sizeof caption);
    bool counts = match.which == Windows::existing || IsWindowVisible(hwnd);
    if (counts && matches(match.window_class, window_class) && matches(match.caption, caption))
        match.found.push_back(hwnd);
    return TRUE;
}

std::vector<HWND> find_windows(const char* window_class, const char* caption,
                               Windows which = Windows::shown) {
    Match match{window_class, caption, which, {}};
    EnumWindows(collect, reinterpret_cast<LPARAM>(&match));
    return match.found;
}

// Polls until the count of matching windows satisfies `done`, at most timeout_ms.
template <typename Done>
bool wait_until(const char* window_class, const char* caption, Windows which, int timeout_ms,
                Done done, size_t& count) {
    DWORD start = GetTickCount();
    for (;;) {
        count = find_windows(window_class, caption, which).size();
        if (done(count))
            return true;
        if (GetTickCount() - start >= DWORD(timeout_ms))
            return false;
        Sleep(20);
    }
}

HWND the_window(const char* window_class, const char* caption) {
    size_t count;
    if (!wait_until(
            window_class, caption, Windows::shown, 10000, [](size_t n) { return n > 0; }, count))
        return nullptr;
    return find_windows(window_class, caption).front();
}

// Output of one command, gathered so that the server can send its length first.
std::string output;

void print(const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    output += line;
}

BOOL CALLBACK print_control(HWND hwnd, LPARAM) {
    char window_class[256] = "", text[1024] = "";
    GetClassNameA(hwnd, window_class, sizeof window_class);
    GetWindowTextA(hwnd, text, sizeof text);
    std::string shown;
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    if (strcmp(window_class, "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON)
        strcpy(text, SendMessageA(hwnd, STM_GETICON, 0, 0) ? "(icon)" : "(no icon)");
    for (const char* p = text; *p; ++p) // one line per control: line breaks as \n
        shown += *p == '\n' ? std::string("\\n") : *p == '\r' ? std::string() : std::string(1, *p);
    print("%d %s %08lX %s\n", int(short(GetDlgCtrlID(hwnd))), window_class,
          static_cast<unsigned long>(style), shown.c_str());
    return TRUE;
}

// Waits until the window's thread has handled everything posted to it before.
bool settle(HWND hwnd) {
    DWORD_PTR result;
    return SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) != 0;
}

int number(const char* text) {
    return int(strtol(text, nullptr, 0));
}

int usage() {
    fprintf(
        stderr,
        "usage: wmctl serve | wait|gone|count|settle|text|ok|key|post|post-all|post-owner|state "
        "CLASS CAPTION ...\n");
    return 2;
}

// Runs one command, its words in argv[1] to argv[argc - 1]; its output goes to `output`.
int run_command(int argc, char** argv) {
    if (argc < 4)
        return usage();
    std::string command = argv[1];
    const char* window_class = argv[2];
    const char* caption = argv[3];
    int timeout_ms = argc > 4 ? number(argv[4]) : 10000;
    size_t count = 0;

    if (command == "wait" || command == "gone") {
        bool appear = command == "wait";
        size_t wanted = appear && argc > 5 ? size_t(number(argv[5])) : 1;
        bool ok = wait_until(
            window_class, caption, appear ? Windows::shown : Windows::existing, timeout_ms,
            [appear, wanted](size_t n) { return appear ? n >= wanted : n == 0; }, count);
        print("%zu\n", count);
        return ok ? 0 : 1;
    }
    if (command == "count") {
        print("%zu\n", find_windows(window_class, caption, Windows::existing).size());
        return 0;
    }

    if (command == "settle") {
        size_t settled = 0;
        for (HWND each : find_windows(window_class, caption))
            settled += settle(each);
        print("%zu\n", settled);
        return 0;
    }

    if (command == "post-all" && argc == 6) {
        size_t posted = 0;
        for (HWND each : find_windows(window_class, caption))
            posted += PostMessageA(each, UINT(number(argv[4])), WPARAM(number(argv[5])), 0) != 0;
        print("%zu\n", posted);
        return posted > 0 ? 0 : 1;
    }

    HWND hwnd = the_window(window_class, caption);
    if (!hwnd) {
        fprintf(stderr, "wmctl: no window %s \"%s\"\n", window_class, caption);
        return 1;
    }
    if (command == "text") {
        char text[512] = "";
        GetWindowTextA(hwnd, text, sizeof text);
        print("%s\n", text);
        EnumChildWindows(hwnd, print_control, 0);
        return 0;
    }
    if (command == "ok") {
        PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDOK)));
        return 0;
    }
    if (command == "key" && argc == 5) {
        WPARAM key = strcmp(argv[4], "return") == 0   ? VK_RETURN
                     : strcmp(argv[4], "escape") == 0 ? VK_ESCAPE
                                                      : 0;
        HWND focus = GetDlgItem(hwnd, IDOK);
        if (!key || !focus)
            return usage();
        PostMessageA(focus, WM_KEYDOWN, key, 1);
        PostMessageA(focus, WM_KEYUP, key, 0xC0000001);
        return 0;
    }
    if (command == "post" && argc == 6) {
        return PostMessageA(hwnd, UINT(number(argv[4])), WPARAM(number(argv[5])), 0) ? 0 : 1;
    }
    if (command == "post-owner" && argc == 6) {
        HWND owner = GetWindow(hwnd, GW_OWNER);
        return owner && PostMessageA(owner, UINT(number(argv[4])), WPARAM(number(argv[5])), 0) ? 0
                                                                                               : 1;
    }
    if (command == "state") {
        if (!settle(hwnd))
            return 1;
        print("iconic %d\nforeground %d\nenabled %d\n", IsIconic(hwnd) ? 1 : 0,
              GetForegroundWindow() == hwnd ? 1 : 0, IsWindowEnabled(hwnd) ? 1 : 0);
        return 0;
    }
    return usage();
}

// Splits a line of the server's input at its tabs.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> split(1);
    for (char c : line) {
        if (c == '\t')
            split.emplace_back();
        else if (c != '\r' && c != '\n')
            split.back() += c;
    }
    return split;
}

// Wine ends a session's desktop process a few seconds after the session's last window has gone.
// Programs that then start at the same moment race to start it again, and one of them may find
// no display driver and end at once with status 1. The server holds a hidden window of its own
// while it runs, so the desktop stays up between the tests of a session.
HWND hold_desktop() {
    return CreateWindowA("STATIC", "wmctl", WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
}

int serve() {
    HWND keeper = hold_desktop();
    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        std::vector<std::string> command = words(line);
        std::vector<char*> argv = {const_cast<char*>("wmctl")};
        for (std::string& word : command)
            argv.push_back(word.data());
        output.clear();
        int status = run_command(int(argv.size()), argv.data());
        printf("%d %zu\n", status, output.size());
        fwrite(output.data(), 1, output.size(), stdout);
        fflush(stdout);
    }
    if (keeper)
        DestroyWindow(keeper);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Lines end in \n, as the tests read them.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    if (argc == 2 && strcmp(argv[1], "serve") == 0)
        return serve();
    int status = run_command(argc, argv);
    fputs(output.c_str(), stdout);
    return status;
}
