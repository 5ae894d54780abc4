// SPDX-License-Identifier: MIT
// The ORRA TSR stand-in as a real process in a private machine: one copy at a time, the
// mailbox and the name where the handshake says, and the vector put back when it ends.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "interrupt_call.h"
#include "machine.h"
#include "machine_files.h"
#include "orra_handshake.h"
#include "orra_mailbox.h"
#include "platform_resident.h"
#include "stand_in_machine.h"

namespace {

using OrraTsrTest = StandInMachineTest;

// An offset as poke takes it, in hex.
std::string hex(uint16_t value) {
    char text[8];
    snprintf(text, sizeof text, "%X", value);
    return text;
}

TEST_F(OrraTsrTest, AnswersTheCheckWithItsMailboxAndWritesAlertsThere) {
    // The stand-in is started with "start", and only once.
    ASSERT_EQ(orratsr("start").exit_status, 0);
    RunResult again = orratsr("start");
    EXPECT_EQ(again.exit_status, 1);
    EXPECT_NE(again.out.find("already installed"), std::string::npos);

    Registers regs = check_request();
    ASSERT_EQ(regs.bx, CHECK_ANSWER);
    const uint8_t* box = dosvm::at({regs.cx, regs.dx});
    EXPECT_EQ(orratsr("status").out.substr(0, 9), "00 00 00\n");

    ASSERT_EQ(orratsr("alert").exit_status, 0);
    EXPECT_EQ(box[0], MAILBOX_INFECTED);

    ASSERT_EQ(orratsr("poke " + hex(regs.dx) + " 00").exit_status, 0);
    ASSERT_EQ(orratsr("alert Stoned").exit_status, 0);
    EXPECT_EQ(orratsr("status").out.substr(0, 9), "02 00 02\n");
    EXPECT_STREQ(reinterpret_cast<const char*>(dosvm::at({regs.cx, 0x0200})), "Stoned");

    RunResult too_long = orratsr("alert " + std::string(600, 'N'));
    EXPECT_EQ(too_long.exit_status, 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(dosvm::at({regs.cx, 0x0200})), "Stoned");

    ASSERT_EQ(orratsr("stop").exit_status, 0);
    EXPECT_EQ(dosvm::read_vector(0x2A), dosvm::dos_stub(0x2A));
    EXPECT_EQ(check_request().bx, 0) << "no one answers any more";
}

// An alert goes only into a free mailbox, in its turn: one that finds an alert pending, a box
// shown or another alert's turn waits for them to end, and fails without touching the mailbox
// when they outlast its wait (ORRATSR_ALERT_WAIT_MS, here short).
TEST_F(OrraTsrTest, AlertWaitsForAFreeMailboxOrFails) {
    ASSERT_EQ(orratsr("start").exit_status, 0);
    Registers regs = check_request();
    ASSERT_EQ(regs.bx, CHECK_ANSWER);
    uint8_t* box = dosvm::at({regs.cx, regs.dx});
    std::string mailbox = hex(regs.dx);

    struct Case {
        const char* busy_with;
        const char* state;
        bool turn_taken;
    } cases[] = {{"an alert pending", "01", false},
                 {"a named alert pending", "02", false},
                 {"a box shown", "ff", false},
                 {"another alert's turn", "00", true}};
    for (const Case& c : cases) {
        ASSERT_EQ(orratsr("poke " + mailbox + " " + c.state).exit_status, 0);
        // The turn as another alert holds it: the lock of the machine's turn file.
        intptr_t turn = -1;
        if (c.turn_taken) {
            bool busy = false;
            turn = dosvm::platform::take_file_lock(dosvm::opened_machine_directory(),
                                                   "orratsr-alert.lock", busy);
            ASSERT_GE(turn, 0);
        }
        uint8_t before = box[0];
        RunResult refused = orratsr("alert Later", true, {{"ORRATSR_ALERT_WAIT_MS", "200"}});
        EXPECT_EQ(refused.exit_status, 1) << c.busy_with;
        EXPECT_NE(refused.out.find("not raised: the mailbox stayed busy for 200 ms"),
                  std::string::npos)
            << refused.out;
        EXPECT_EQ(box[0], before) << c.busy_with << ": the mailbox was changed";
        if (turn >= 0)
            dosvm::platform::close_handle(turn);
    }

    // The monitor closes the box while the alert waits (its default wait): the alert then goes
    // in.
    ASSERT_EQ(orratsr("poke " + mailbox + " ff").exit_status, 0);
    std::future<RunResult> waiting =
        std::async(std::launch::async, [] { return orratsr("alert Waited"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(box[0], 0xFF) << "raised into a busy mailbox";
    __atomic_store_n(box, uint8_t(MAILBOX_IDLE), __ATOMIC_RELEASE);
    EXPECT_EQ(waiting.get().exit_status, 0);
    EXPECT_EQ(box[0], MAILBOX_INFECTED_NAMED);
    EXPECT_STREQ(reinterpret_cast<const char*>(dosvm::at({regs.cx, 0x0200})), "Waited");
    ASSERT_EQ(orratsr("stop").exit_status, 0);
}

TEST_F(OrraTsrTest, CommandsWithoutAnInstalledCopyFail) {
    for (const char* command : {"alert", "alert X", "status", "poke 10 01", "stop"}) {
        RunResult run = orratsr(command);
        EXPECT_EQ(run.exit_status, 1) << command;
        EXPECT_NE(run.out.find("not installed"), std::string::npos) << command;
    }
}

// --help prints the usage on standard output with status 0; a wrong command keeps it on
// standard error with status 2.
TEST_F(OrraTsrTest, UsageOnStandardOutputWhenAskedOnStandardErrorAfterAWrongCommand) {
    struct Case {
        const char* args;
        int exit_status;
        bool on_standard_output;
    };
    const Case cases[] = {
        {"--help", 0, true},
        {"--help extra", 2, false},
        {"frobnicate", 2, false},
        {"", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        RunResult run = orratsr(c.args, false);
        EXPECT_EQ(run.exit_status, c.exit_status);
        const std::string& shown = c.on_standard_output ? run.out : run.err;
        const std::string& silent = c.on_standard_output ? run.err : run.out;
        EXPECT_EQ(shown.rfind("usage: orratsr start", 0), 0u) << shown;
        EXPECT_EQ(silent, "");
    }
}

TEST_F(OrraTsrTest, MailboxCanBePlacedAtAGivenAddress) {
    // Not where the names go (offset 0200h of its segment on), nor so that its three bytes reach
    // into that area; nothing is installed then.
    for (const char* inside : {"1000:0200", "1000:01FE", "1000:03FF"}) {
        RunResult refused = orratsr(std::string("start --at ") + inside);
        EXPECT_EQ(refused.exit_status, 2) << inside;
        EXPECT_NE(refused.out.find("name area"), std::string::npos) << inside;
    }
    EXPECT_EQ(orratsr("status").exit_status, 1) << "nothing was installed";

    ASSERT_EQ(orratsr("start --at FFFF:FF00").exit_status, 0);
    Registers regs = check_request();
    EXPECT_EQ(regs.bx, CHECK_ANSWER);
    EXPECT_EQ(regs.cx, 0xFFFF);
    EXPECT_EQ(regs.dx, 0xFF00);

    // FFFF:FFFF is 10FFEFh: 17 bytes from there to the end of memory, and not one more.
    std::string seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen += " 58";
    EXPECT_EQ(orratsr("poke FFFF" + seventeen).exit_status, 0);
    EXPECT_EQ(dosvm::memory()[dosvm::MEMORY_SIZE - 1], 0x58);
    EXPECT_EQ(orratsr("poke FFFF" + seventeen + " 58").exit_status, 2);
}

} // namespace
