// SPDX-License-Identifier: MIT
// Wardmon under load, as it runs: the real program under Wine, the ORRA TSR stand-in raising a
// storm of alerts, and the closer (load_closer.exe) closing the boxes as they appear, as a
// busy user would. No alert may be lost and none shown twice, also with many copies polling
// one mailbox; and a resident program that goes away must leave the monitor running quietly.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "files.h"
#include "machine.h"
#include "monitor_under_wine.h"
#include "orra_mailbox.h"
#include "resident.h"

namespace {

constexpr const char* WM_CLOSE_COMMAND = "0xF060"; // SC_CLOSE, with WM_SYSCOMMAND (0x112)

const std::string PLAIN_TEXT =
    "Boot sector on diskette is infected!\\n\\nREMOVE THE DISKETTE IMMEDIATELY!";
std::string named_text(const std::string& name) {
    return "Boot sector on diskette is infected with:\\n" + name +
           "\\n\\nREMOVE THE DISKETTE IMMEDIATELY!";
}

// One alert of the storm, as the stand-in printed it.
struct Raised {
    unsigned state;
    std::string name;
    bool while_shown; // byte 0 held 255 when the state was stored
};

// One box, as the closer printed it.
struct Shown {
    std::string caption, how, process, text;
};

struct StormRun {
    RunResult storm;
    int closer_status = -1;
    std::string closer_output;
    std::vector<Raised> raised;
    std::vector<Shown> shown;
    int count(const std::string& how) const {
        int n = 0;
        for (const Shown& box : shown)
            n += box.how == how;
        return n;
    }
};

std::vector<Raised> parse_storm(const std::string& output) {
    std::vector<Raised> raised;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned number, state, before;
        char name[64];
        if (sscanf(line.c_str(), "%u %u %63s %x", &number, &state, name, &before) == 4)
            raised.push_back({state, name, before == MAILBOX_TAKEN});
    }
    return raised;
}

std::vector<Shown> parse_closer(const std::string& output) {
    std::vector<Shown> shown;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        Shown box;
        std::istringstream fields(line);
        std::getline(fields, box.caption, '\t');
        std::getline(fields, box.how, '\t');
        std::getline(fields, box.process, '\t');
        std::getline(fields, box.text);
        shown.push_back(box);
    }
    return shown;
}

class WardmonLoadTest : public MonitorUnderWine {
  protected:
    void start_mailbox() {
        start_orratsr();
        char text[16];
        snprintf(text, sizeof text, "%04X:%04X", segment, offset);
        address = text;
    }

    // The mailbox's state byte, read from the machine's memory: seen also when no stand-in runs.
    unsigned state() const {
        return __atomic_load_n(dosvm::memory() + dosvm::linear(uint16_t(segment), uint16_t(offset)),
                               __ATOMIC_ACQUIRE);
    }

    // A storm of `count` alerts while the closer closes the boxes; both run to their end.
    StormRun storm(unsigned count, unsigned seed) {
        StormRun run;
        std::string output_path = machine() + "/closer.out";
        pid_t closer = start_windows_program(LOAD_CLOSER_EXE,
                                             {"boxes", address, std::to_string(count), "--seed",
                                              std::to_string(seed), "--timeout", "10000"},
                                             output_path);
        run.storm = orratsr({"storm", std::to_string(count), "--seed", std::to_string(seed),
                             "--gap", "20", "--timeout", "10000"});
        run.closer_status = wait_program(closer, 60000);
        run.closer_output = read_file(output_path);
        run.raised = parse_storm(run.storm.out);
        run.shown = parse_closer(run.closer_output);
        return run;
    }

    // Every alert raised was shown exactly once, each in a box of its own: in the order raised
    // when one copy shows them all; in any order when copies whose boxes take different times
    // to build share the work.
    void expect_each_alert_shown_once(const StormRun& run, unsigned count, bool in_order) {
        EXPECT_EQ(run.storm.exit_status, 0) << run.storm.out;
        EXPECT_EQ(run.closer_status, 0);
        ASSERT_EQ(run.raised.size(), count);
        ASSERT_EQ(run.shown.size(), run.raised.size()) << "boxes shown:\n" << run.closer_output;
        std::vector<std::string> expected, shown;
        for (size_t i = 0; i < run.raised.size(); ++i) {
            const Raised& alert = run.raised[i];
            expected.push_back(alert.state == MAILBOX_INFECTED
                                   ? "KORVANT " + PLAIN_TEXT
                                   : "VELDTAR " + named_text(alert.name));
            shown.push_back(run.shown[i].caption + " " + run.shown[i].text);
        }
        if (!in_order) {
            std::sort(expected.begin(), expected.end());
            std::sort(shown.begin(), shown.end());
        }
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(state(), 0u) << "the mailbox idle after the last box";
    }

    void print_storm(const char* title, const StormRun& run) {
        int stored_while_shown = 0;
        for (const Raised& alert : run.raised)
            stored_while_shown += alert.while_shown;
        printf("%s: %zu of %zu alerts shown; %d stored while a box was shown; boxes shown on top"
               " of an open box %d, after the close of the box that was open %d\n",
               title, run.shown.size(), run.raised.size(), stored_while_shown, run.count("on-top"),
               run.count("kept"));
    }

    bool no_box_within(int timeout_ms) {
        return wmctl({"wait", DIALOG_CLASS, "*", std::to_string(timeout_ms)}).status != 0;
    }

    // Closes every copy of the monitor through Close in its system menu; their exit statuses.
    std::vector<int> close_monitors() {
        int running = windows(MONITOR_CLASS, MONITOR_TITLE);
        WindowCommand posted =
            wmctl({"post-all", MONITOR_CLASS, MONITOR_TITLE, "0x112", WM_CLOSE_COMMAND});
        EXPECT_EQ(posted.output, std::to_string(running) + "\n") << "Close went to every copy";
        return wait_wardmons(30000);
    }

    std::string address;
};

// Alerts stored while a box is shown, some of them just as the box is being closed: the close
// leaves them in the mailbox for the next poll.
TEST_F(WardmonLoadTest, StormOfAlertsIsShownWholeAndInOrder) {
    const unsigned count = 200;
    start_mailbox();
    ASSERT_TRUE(start_wardmon());
    StormRun run = storm(count, 2026);
    print_storm("storm", run);
    expect_each_alert_shown_once(run, count, true);
    EXPECT_GT(run.count("kept"), 0)
        << "no alert met the close of a box: the run says nothing about the close";
    EXPECT_GT(run.count("on-top"), 0) << "no alert was shown above an open box";
    EXPECT_EQ(close_monitors(), std::vector<int>{0});
}

TEST_F(WardmonLoadTest, FiftyCopiesShowOneBoxPerEventAndLeaveTheMailboxIdle) {
    const int copies = 50;
    const unsigned count = 20;
    start_mailbox();
    ASSERT_TRUE(start_wardmons(copies));
    StormRun run = storm(count, 50);
    print_storm("50 copies", run);
    expect_each_alert_shown_once(run, count, false); // a second copy's box would be one too many
    std::set<std::string> showing;
    for (const Shown& box : run.shown)
        showing.insert(box.process);
    printf("50 copies: the %u boxes were shown by %zu different copies\n", count, showing.size());

    EXPECT_EQ(close_monitors(), std::vector<int>(copies, 0));
    EXPECT_EQ(state(), 0u);
}

TEST_F(WardmonLoadTest, MonitorOutlivesAResidentThatDiesWhileABoxIsOpen) {
    start_mailbox();
    ASSERT_TRUE(start_wardmon());
    ASSERT_EQ(orratsr({"alert", "ABC"}).exit_status, 0);
    ASSERT_EQ(wmctl({"wait", DIALOG_CLASS, "VELDTAR"}).status, 0);

    pid_t resident = dosvm::resident_pid("orratsr");
    ASSERT_GT(resident, 0);
    ASSERT_EQ(kill(resident, SIGKILL), 0);
    for (int tries = 0; tries < 200 && dosvm::resident_running("orratsr"); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(dosvm::resident_running("orratsr"));
    EXPECT_EQ(state(), 0xFFu);

    ASSERT_EQ(wmctl({"ok", DIALOG_CLASS, "VELDTAR"}).status, 0);
    ASSERT_EQ(wmctl({"gone", DIALOG_CLASS, "VELDTAR"}).status, 0);
    wmctl({"settle", MONITOR_CLASS, MONITOR_TITLE}); // the monitor has gone on past the box
    EXPECT_EQ(state(), 0u);
    EXPECT_TRUE(no_box_within(500)) << "no further alert";
    std::string shown = monitor_state();
    EXPECT_EQ(shown.substr(0, 9), "iconic 1\n");
    EXPECT_NE(shown.find("enabled 1\n"), std::string::npos) << "the box gave back its owner";
    EXPECT_EQ(close_monitors(), std::vector<int>{0});
}

// The resident program ends as it should (its vector put back) while the monitor polls the
// memory it leaves behind.
TEST_F(WardmonLoadTest, MonitorOutlivesAResidentThatLeavesMemoryWhileItPolls) {
    start_mailbox();
    ASSERT_TRUE(start_wardmon());
    ASSERT_EQ(orratsr({"stop"}).exit_status, 0);
    EXPECT_EQ(dosvm::read_vector(0x2A), dosvm::dos_stub(0x2A));

    EXPECT_TRUE(no_box_within(500)) << "no alert from memory the resident program left";
    EXPECT_EQ(state(), 0u);
    EXPECT_EQ(monitor_state(), "iconic 1\nforeground 0\nenabled 1\n");
    EXPECT_EQ(close_monitors(), std::vector<int>{0});
}

} // namespace
