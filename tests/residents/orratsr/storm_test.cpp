// SPDX-License-Identifier: MIT
// The storm of the ORRA TSR stand-in as a real process, against a monitor played by the test:
// it takes each alert as Wardmon does (255 in place of the state), holds it a moment and
// releases it (0 in place of 255), while checking that the stand-in keeps its side of the
// mailbox: a name and its offset stay in place while their alert is pending or shown.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "interrupt_call.h"
#include "machine.h"
#include "orra_handshake.h"
#include "orra_mailbox.h"
#include "stand_in_machine.h"

namespace {

struct Alert {
    int state;
    std::string name; // "-" for state 1
    friend bool operator==(const Alert&, const Alert&) = default;
};

// The alerts a storm printed, in order, and the number it says it stored while a box was shown.
std::vector<Alert> storm_alerts(const std::string& output, unsigned& while_shown) {
    std::vector<Alert> alerts;
    std::istringstream lines(output);
    std::string line;
    while_shown = ~0u;
    while (std::getline(lines, line)) {
        unsigned number, state, raised;
        char name[64], before[8];
        if (sscanf(line.c_str(), "%u %u %63s %7s", &number, &state, name, before) == 4)
            alerts.push_back({int(state), name});
        else
            sscanf(line.c_str(), "storm: %u alerts raised, %u while", &raised, &while_shown);
    }
    return alerts;
}

// Plays the monitor on its own thread: takes every alert, holds it 0 to 3 ms, releases it.
class ScriptedMonitor {
  public:
    ScriptedMonitor(uint8_t* mailbox, uint16_t segment)
        : mailbox_(mailbox), segment_(segment), thread_([this] { run(); }) {}
    ~ScriptedMonitor() { finish(); }
    // Stops the monitor; what it took, in order.
    const std::vector<Alert>& finish() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return taken_;
    }
    int broken_promises() const { return broken_; } // once finished

  private:
    std::string name_at(uint16_t offset) const {
        return reinterpret_cast<const char*>(dosvm::at({segment_, offset}));
    }
    uint16_t name_offset() const {
        const uint8_t* stored = mailbox_ + offsetof(Mailbox, name_offset);
        return uint16_t(__atomic_load_n(stored, __ATOMIC_ACQUIRE) |
                        __atomic_load_n(stored + 1, __ATOMIC_ACQUIRE) << 8);
    }

    void run() {
        std::mt19937 random(1);
        std::uniform_int_distribution<int> hold_us(0, 3000);
        while (!stop_) {
            uint8_t state = __atomic_load_n(mailbox_, __ATOMIC_ACQUIRE);
            if ((state == MAILBOX_INFECTED || state == MAILBOX_INFECTED_NAMED) &&
                __atomic_compare_exchange_n(mailbox_, &state, MAILBOX_TAKEN, false,
                                            __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
                bool named = state == MAILBOX_INFECTED_NAMED;
                uint16_t offset = name_offset();
                std::string name = named ? name_at(offset) : "-";
                taken_.push_back({state, name});
                hold(std::chrono::microseconds(hold_us(random)), named, offset, name);
                uint8_t shown = MAILBOX_TAKEN;
                __atomic_compare_exchange_n(mailbox_, &shown, MAILBOX_IDLE, false, __ATOMIC_SEQ_CST,
                                            __ATOMIC_SEQ_CST);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    // While a named alert is shown, its offset and its name must not change.
    void hold(std::chrono::microseconds time, bool named, uint16_t offset,
              const std::string& name) {
        auto end = std::chrono::steady_clock::now() + time;
        do {
            if (named && (name_offset() != offset || name_at(offset) != name))
                ++broken_;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        } while (std::chrono::steady_clock::now() < end);
    }

    uint8_t* mailbox_;
    uint16_t segment_;
    std::vector<Alert> taken_;
    int broken_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class StormStandInTest : public StandInMachineTest {
  protected:
    // Starts the stand-in and finds its mailbox through the check, as the monitor does.
    void start() {
        ASSERT_EQ(orratsr("start").exit_status, 0);
        Registers regs = check_request();
        ASSERT_EQ(regs.bx, CHECK_ANSWER);
        mailbox = {regs.cx, regs.dx};
    }

    dosvm::FarPointer mailbox;
};

TEST_F(StormStandInTest, RaisesEveryAlertOnceTheOneBeforeIsTaken) {
    start();
    const unsigned count = 150;
    std::vector<Alert> first_run;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "again with the same seed");
        ScriptedMonitor monitor(dosvm::at(mailbox), mailbox.segment);
        RunResult storm = orratsr("storm " + std::to_string(count) + " --seed 7 --gap 2");
        ASSERT_EQ(storm.exit_status, 0) << storm.out;
        unsigned while_shown;
        std::vector<Alert> raised = storm_alerts(storm.out, while_shown);
        ASSERT_EQ(raised.size(), count);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the last one is released
        EXPECT_EQ(monitor.finish(), raised) << "each alert taken once, in the order raised";
        EXPECT_EQ(monitor.broken_promises(), 0) << "a name changed while it was shown";
        EXPECT_GT(while_shown, 0u) << "no alert was stored while one was shown";
        EXPECT_LT(while_shown, count);

        std::set<std::string> names;
        int named = 0;
        for (const Alert& alert : raised) {
            if (alert.state == 2) {
                names.insert(alert.name);
                ++named;
            }
        }
        EXPECT_EQ(names.size(), size_t(named)) << "every name is different";
        EXPECT_GT(named, 0);
        EXPECT_LT(named, int(count));
        if (run == 0)
            first_run = raised;
        else
            EXPECT_EQ(raised, first_run);
    }
    EXPECT_EQ(orratsr("status").out.substr(0, 2), "00");
}

TEST_F(StormStandInTest, StopsWhenNoMonitorTakesTheAlertsAndRefusesBadArguments) {
    RunResult absent = orratsr("storm 3");
    EXPECT_EQ(absent.exit_status, 1);
    EXPECT_NE(absent.out.find("not installed"), std::string::npos);

    start();
    RunResult untaken = orratsr("storm 3 --gap 0 --timeout 200");
    EXPECT_EQ(untaken.exit_status, 1);
    EXPECT_NE(untaken.out.find("storm: stopped at alert 2: the alert before it was pending "
                               "for 200 ms"),
              std::string::npos)
        << untaken.out;

    for (const char* args : {"storm", "storm 0", "storm x", "storm 3 --gap", "storm 3 --seed -1",
                             "storm 3 --timeout 0", "storm 3 --loud 1"}) {
        RunResult refused = orratsr(args);
        EXPECT_EQ(refused.exit_status, 2) << args;
        EXPECT_NE(refused.out.find("usage: orratsr storm K"), std::string::npos) << args;
    }
}

} // namespace
