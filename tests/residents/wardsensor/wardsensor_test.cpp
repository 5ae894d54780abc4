// SPDX-License-Identifier: MIT
// The WARDEN Sensor stand-in as a process: start, status, stop, and what it refuses.
#include "sensor_machine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(WardSensor, StartStatusStop) {
    SensorMachine machine;
    RunResult started = machine.start();
    ASSERT_EQ(started.exit_status, 0) << started.err;
    RunResult status = machine.sensor({"status"});
    EXPECT_EQ(status.exit_status, 0);
    EXPECT_EQ(status.out, "FBFF\nset calls: 0\nconfirmed by INT 12h: 0\n");

    RunResult second = machine.start({"--word", "1234"});
    EXPECT_EQ(second.exit_status, 1);
    EXPECT_NE(second.err.find("already installed"), std::string::npos) << second.err;
    EXPECT_EQ(machine.live_word(), 0xFBFF) << "the second start changed nothing";

    EXPECT_EQ(machine.sensor({"stop"}).exit_status, 0);
    RunResult after = machine.sensor({"status"});
    EXPECT_EQ(after.exit_status, 1);
    EXPECT_NE(after.err.find("no WARDEN Sensor is installed"), std::string::npos) << after.err;
    EXPECT_EQ(machine.sensor({"stop"}).exit_status, 1);
}

// The word comes from --word or from the first two bytes of a complete WARDEN.CFG; a file that
// is not a regular one (a FIFO that nobody writes, a folder) is refused at once.
TEST(WardSensor, WordFromOptionOrFile) {
    TempDirectory folder;
    std::string record(274, '\0');
    record[0] = '\x38';
    record[1] = '\x28';
    write_file(folder.file("WARDEN.CFG"), record);
    write_file(folder.file("SHORT.CFG"), record.substr(0, 100));
    ASSERT_EQ(mkfifo(folder.file("FIFO.CFG").c_str(), 0600), 0);

    struct Case {
        std::vector<std::string> arguments;
        int exit_status;
        long word;
    };
    const Case cases[] = {
        {{"--word", "d7c7"}, 0, 0xD7C7},
        {{"--word", "0"}, 0, 0x0000},
        {{"--config", folder.file("WARDEN.CFG")}, 0, 0x2838},
        {{"--config", folder.file("SHORT.CFG")}, 1, -1},
        {{"--config", folder.file("MISSING.CFG")}, 1, -1},
        {{"--config", folder.file("FIFO.CFG")}, 1, -1},
        {{"--config", folder.path}, 1, -1},
        {{"--word", "10000"}, 2, -1},
        {{"--word", "xyz"}, 2, -1},
        {{"--word"}, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        SensorMachine machine;
        EXPECT_EQ(machine.start(c.arguments).exit_status, c.exit_status);
        EXPECT_EQ(machine.live_word(), c.word);
    }
}

// --help prints the usage on standard output with status 0; a wrong command keeps it on
// standard error with status 2.
TEST(WardSensor, UsageOnStandardOutputWhenAskedOnStandardErrorAfterAWrongCommand) {
    SensorMachine machine;
    struct Case {
        std::vector<std::string> arguments;
        int exit_status;
        bool on_standard_output;
    };
    const Case cases[] = {
        {{"--help"}, 0, true},
        {{"--help", "start"}, 2, false},
        {{"begin"}, 2, false},
        {{}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "no arguments" : c.arguments.front());
        RunResult run = machine.sensor(c.arguments);
        EXPECT_EQ(run.exit_status, c.exit_status);
        const std::string& shown = c.on_standard_output ? run.out : run.err;
        const std::string& silent = c.on_standard_output ? run.err : run.out;
        EXPECT_EQ(shown.rfind("usage: wardsensor start", 0), 0u) << shown;
        EXPECT_EQ(silent, "");
    }
    EXPECT_EQ(machine.live_word(), -1) << "nothing was started";
}

// Turning the sensor off from the command line shows in its status at once.
TEST(WardSensor, CommandLineOffShowsInStatus) {
    SensorMachine machine;
    ASSERT_EQ(machine.start().exit_status, 0);
    RunResult result = run_program({WDSET_BINARY, "/ACT-"}, machine.options());
    ASSERT_EQ(result.exit_status, 0);
    EXPECT_EQ(machine.sensor({"status"}).out.substr(0, 5), "FBFB\n");
}

} // namespace
