// SPDX-License-Identifier: MIT
// wardmon_latency: how long a running Wardmon takes from the resident program's write of an
// alert into the mailbox to the alert box being on the screen. It finds the mailbox as Wardmon
// does (INT 2Ah), makes the resident program's write itself (the one byte store of
// `orratsr alert`), so one clock times both ends, and watches for the box; then presses OK and
// waits for the mailbox to be idle again before the next round.
//
// Beside it, the time until the monitor's poll took the alert (the state turned 255), which is
// the part the 10 ms timer decides; the rest is Windows building the message box.
//
//   wardmon_latency [ROUNDS]     prints the medians and the 99th percentiles in milliseconds
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "orra_handshake.h"
#include "orra_mailbox.h"
#include "performance_clock.h"
#include "win16.h"

namespace {

HWND visible_alert() {
    HWND box = FindWindowA("#32770", "KORVANT");
    return box && IsWindowVisible(box) ? box : nullptr;
}

// Waits for `done` at most `timeout_ms`, checking it every `pause_ms` (0: as often as the
// processor allows).
template <typename Done> bool wait_until(Done done, DWORD pause_ms, double timeout_ms) {
    double end = now_ms() + timeout_ms;
    while (!done()) {
        if (now_ms() > end)
            return false;
        Sleep(pause_ms);
    }
    return true;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    size_t index = size_t(fraction * double(values.size() - 1) + 0.5);
    return values[index];
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 30;
    timeBeginPeriod(1);

    Registers regs = {};
    regs.ax = CHECK_REQUEST;
    if (!Int86(CHECK_INTERRUPT, &regs) || regs.bx != CHECK_ANSWER) {
        fprintf(stderr, "wardmon_latency: the ORRA TSR is not installed\n");
        return 1;
    }
    uint16_t mailbox = AllocSelector(GetDataSegmentSelector());
    SetSelectorLimit(mailbox, 0xFFFF);
    SetSelectorBase(mailbox, uint32_t(regs.cx) * 16 + regs.dx);

    std::vector<double> latencies, taken;
    for (int round = 0; round < rounds; ++round) {
        Sleep(DWORD(rand() % 10)); // the write falls anywhere within a timer period
        double written = now_ms();
        WriteFarByte(mailbox, 0, MAILBOX_INFECTED);
        // The mailbox is watched without pause (a read of memory); the window, which costs a
        // request to the Wine server each time, every millisecond, so as not to slow the
        // monitor down while it builds the box.
        HWND box = nullptr;
        bool taken_in_time =
            wait_until([&] { return ReadFarByte(mailbox, 0) == MAILBOX_TAKEN; }, 0, 10000);
        double taken_at = now_ms();
        if (!taken_in_time ||
            !wait_until([&] { return (box = visible_alert()) != nullptr; }, 1, 10000)) {
            fprintf(stderr, "wardmon_latency: no alert box in round %d\n", round + 1);
            return 1;
        }
        latencies.push_back(now_ms() - written);
        taken.push_back(taken_at - written);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        if (!wait_until([&] { return ReadFarByte(mailbox, 0) == 0 && !visible_alert(); }, 1,
                        10000)) {
            fprintf(stderr, "wardmon_latency: the alert box stays open\n");
            return 1;
        }
    }
    FreeSelector(mailbox);
    printf("rounds %d median_ms %.2f p99_ms %.2f taken_median_ms %.2f taken_p99_ms %.2f\n", rounds,
           percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(taken, 0.5),
           percentile(taken, 0.99));
    return 0;
}
