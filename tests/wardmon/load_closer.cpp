// SPDX-License-Identifier: MIT
// load_closer: the helper that stands in for a busy user while Wardmon is under load. It
// watches the mailbox of the ORRA TSR in the DOS machine and the alert boxes on the screen,
// and closes the boxes as they appear.
//
//   load_closer boxes SSSS:OOOO COUNT [--seed N] [--hold MS] [--snap PERCENT] [--quiet MS]
//                                     [--timeout MS]
//       Closes alert boxes ("KORVANT", "VELDTAR") until COUNT have been seen and closed and
//       none more appears for --quiet MS (default 500). Each box is closed a random 0 to
//       --hold MS (default 20) after it appeared; and when an alert is stored while boxes are
//       shown, the newest of them is closed at once in --snap PERCENT of the cases (default
//       50), so that the alert meets the close of that box before any poll can take it.
//       Prints one line per box, in the order they appeared:
//           CAPTION <tab> HOW <tab> PROCESS <tab> TEXT   (line breaks of TEXT as \n)
//       HOW: "idle" (stored while no box was shown), "on-top" (shown above boxes still open),
//       "kept" (stored while a box was shown, and shown after that box was closed).
//       Exit status 1 when no new box appeared for --timeout MS (default 20000) before COUNT.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "machine.h"
#include "orra_mailbox.h"
#include "performance_clock.h"

namespace {

constexpr const char* BOX_CLASS = "#32770";
constexpr const char* PLAIN_CAPTION = "KORVANT";
constexpr const char* NAMED_CAPTION = "VELDTAR";

struct Options {
    uint8_t* mailbox = nullptr;
    unsigned count = 0;
    uint32_t seed = 1;
    unsigned hold_ms = 20;
    unsigned snap_percent = 50;
    unsigned quiet_ms = 500;
    unsigned timeout_ms = 20000;
};

uint8_t mailbox_state(const Options& options) {
    return __atomic_load_n(options.mailbox, __ATOMIC_ACQUIRE);
}

bool pending(uint8_t state) {
    return state == MAILBOX_INFECTED || state == MAILBOX_INFECTED_NAMED;
}

std::string window_text(HWND hwnd) {
    char text[1024] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// The visible alert boxes on the screen (a box is visible once its text is in place).
std::vector<HWND> alert_boxes() {
    std::vector<HWND> boxes;
    for (HWND hwnd = nullptr; (hwnd = FindWindowExA(nullptr, hwnd, BOX_CLASS, nullptr));) {
        std::string caption = window_text(hwnd);
        if (IsWindowVisible(hwnd) && (caption == PLAIN_CAPTION || caption == NAMED_CAPTION))
            boxes.push_back(hwnd);
    }
    return boxes;
}

void press_ok(HWND box) {
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
}

BOOL CALLBACK find_message_text(HWND control, LPARAM lparam) {
    char window_class[64] = "";
    GetClassNameA(control, window_class, sizeof window_class);
    if (strcmp(window_class, "Static") != 0 || (GetDlgCtrlID(control) & 0xFFFF) != 0xFFFF)
        return TRUE;
    *reinterpret_cast<HWND*>(lparam) = control;
    return FALSE;
}

// A message box's text (its static control FFFFh) with its line breaks as \n, on one line.
std::string box_text(HWND box) {
    HWND text = nullptr;
    EnumChildWindows(box, find_message_text, reinterpret_cast<LPARAM>(&text));
    std::string shown;
    for (char c : text ? window_text(text) : std::string())
        shown += c == '\n' ? std::string("\\n") : c == '\r' ? std::string() : std::string(1, c);
    return shown;
}

struct Box {
    HWND hwnd;
    double close_at;
    bool closing = false;
};

class Closer {
  public:
    explicit Closer(const Options& options) : options_(options), random_(options.seed) {}

    int run() {
        double last_news = now_ms();
        for (;;) {
            watch_mailbox();
            double now = now_ms();
            if (take_new_boxes(now))
                last_news = now;
            close_due_boxes(now);
            forget_closed_boxes();
            if (seen_ >= options_.count && open_.empty() && now - last_news >= options_.quiet_ms)
                return 0;
            if (seen_ < options_.count && now - last_news >= options_.timeout_ms) {
                fprintf(stderr, "load_closer: %u of %u boxes seen, then none for %u ms\n", seen_,
                        options_.count, options_.timeout_ms);
                return 1;
            }
            Sleep(1);
        }
    }

  private:
    // An alert stored while boxes are shown: remember which, and perhaps close the newest now.
    void watch_mailbox() {
        bool now_pending = pending(mailbox_state(options_));
        if (now_pending && !pending_) {
            forget_closed_boxes();
            shown_at_store_.clear();
            for (const Box& box : open_)
                shown_at_store_.push_back(box.hwnd);
            if (!open_.empty() && !open_.back().closing &&
                percent_(random_) < options_.snap_percent)
                close(open_.back());
        }
        pending_ = now_pending;
        if (now_pending)
            stored_seen_ = true;
    }

    bool take_new_boxes(double now) {
        bool news = false;
        std::vector<HWND> boxes = alert_boxes();
        // Newest last: the screen lists the top box first.
        for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
            if (std::find(known_.begin(), known_.end(), *it) != known_.end())
                continue;
            known_.push_back(*it);
            report(*it);
            std::uniform_real_distribution<double> hold(0, options_.hold_ms);
            open_.push_back({*it, now + hold(random_)});
            news = true;
        }
        return news;
    }

    void report(HWND hwnd) {
        // An alert taken before it was seen in the mailbox was taken at once: by the poll of
        // an open box when there is one.
        const char* how = open_.empty() ? "idle" : "on-top";
        if (stored_seen_) {
            bool one_closed = std::any_of(shown_at_store_.begin(), shown_at_store_.end(),
                                          [](HWND h) { return !IsWindow(h); });
            how = shown_at_store_.empty() ? "idle" : one_closed ? "kept" : "on-top";
        }
        DWORD process = 0;
        GetWindowThreadProcessId(hwnd, &process);
        printf("%s\t%s\t%lu\t%s\n", window_text(hwnd).c_str(), how,
               static_cast<unsigned long>(process), box_text(hwnd).c_str());
        fflush(stdout);
        ++seen_;
        stored_seen_ = false;
        shown_at_store_.clear();
    }

    void close(Box& box) {
        press_ok(box.hwnd);
        box.closing = true;
    }

    void close_due_boxes(double now) {
        for (Box& box : open_)
            if (!box.closing && now >= box.close_at)
                close(box);
    }

    void forget_closed_boxes() {
        std::erase_if(open_, [](const Box& box) { return !IsWindow(box.hwnd); });
    }

    const Options& options_;
    std::mt19937 random_;
    std::uniform_int_distribution<unsigned> percent_{0, 99};
    std::vector<Box> open_;   // oldest first
    std::vector<HWND> known_; // every box seen
    std::vector<HWND> shown_at_store_;
    bool pending_ = false;
    bool stored_seen_ = false;
    unsigned seen_ = 0;
};

int usage() {
    fprintf(stderr, "usage: load_closer boxes SSSS:OOOO COUNT [--seed N] [--hold MS]"
                    " [--snap PERCENT] [--quiet MS] [--timeout MS]\n");
    return 2;
}

bool parse_options(int argc, char** argv, Options& options) {
    unsigned segment, offset;
    char end;
    if (argc < 4 || sscanf(argv[2], "%x:%x%c", &segment, &offset, &end) != 2 || segment > 0xFFFF ||
        offset > 0xFFFF)
        return false;
    options.count = unsigned(strtoul(argv[3], nullptr, 10));
    for (int i = 4; i + 1 < argc; i += 2) {
        unsigned value = unsigned(strtoul(argv[i + 1], nullptr, 10));
        std::string name = argv[i];
        if (name == "--seed")
            options.seed = value;
        else if (name == "--hold")
            options.hold_ms = value;
        else if (name == "--snap")
            options.snap_percent = value;
        else if (name == "--quiet")
            options.quiet_ms = value;
        else if (name == "--timeout")
            options.timeout_ms = value;
        else
            return false;
    }
    if (argc % 2 != 0 || options.count == 0)
        return false;
    std::string error;
    if (!dosvm::open_machine(error)) {
        fprintf(stderr, "load_closer: %s\n", error.c_str());
        return false;
    }
    options.mailbox = dosvm::memory() + dosvm::linear(uint16_t(segment), uint16_t(offset));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY); // lines end in \n alone, as a Linux reader wants
    Options options;
    if (argc < 2 || strcmp(argv[1], "boxes") != 0 || !parse_options(argc, argv, options))
        return usage();
    return Closer(options).run();
}
