// SPDX-License-Identifier: MIT
// The command-line mode of the real wdset binary, standard output to a pipe, with and without a
// real wardsensor in the test's own machine directory.
#include "sensor_machine.h"
#include "usage_fixture.h"
#include "wdset_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string NOT_ACTIVATED = "\nERROR : WARDEN Sensor not activated!\a\n";
const std::string SUCCESS = "\nWARDEN Sensor program reconfigure successful !\n";

RunResult run_wdset(const std::vector<std::string>& arguments, const RunOptions& options) {
    std::vector<std::string> command = {WDSET_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command, options);
}

struct CommandCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* start_word;
    long expected_word; // the sensor's word afterwards; -1: the usage text, word unchanged
};

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

// Each row with the sensor resident: the word afterwards and the output, and that nothing but
// the one hand-over (or none, after the usage text) reached the sensor.
TEST_P(CommandLine, WithTheSensor) {
    const CommandCase& c = GetParam();
    SensorMachine machine;
    ASSERT_EQ(machine.start({"--word", c.start_word}).exit_status, 0);

    RunResult result = run_wdset(c.arguments, machine.options());
    EXPECT_EQ(result.exit_status, 0);
    bool usage = c.expected_word < 0;
    EXPECT_EQ(result.out, usage ? usage_text_utf8() : SUCCESS);
    long start_word = strtol(c.start_word, nullptr, 16);
    EXPECT_EQ(machine.live_word(), usage ? start_word : c.expected_word);
    RunResult status = machine.sensor({"status"});
    std::string calls = usage ? "0" : "1";
    EXPECT_NE(status.out.find("set calls: " + calls + "\nconfirmed by INT 12h: " + calls + "\n"),
              std::string::npos)
        << status.out;
}

// The same rows with no sensor: the arguments are examined alike, then the not-activated
// message with its bell, after the usage text when an argument was bad.
TEST_P(CommandLine, WithoutTheSensor) {
    const CommandCase& c = GetParam();
    SensorMachine machine;
    RunResult result = run_wdset(c.arguments, machine.options());
    EXPECT_EQ(result.exit_status, 0);
    bool usage = c.expected_word < 0;
    EXPECT_EQ(result.out, (usage ? usage_text_utf8() : "") + NOT_ACTIVATED);
}

INSTANTIATE_TEST_SUITE_P(
    , CommandLine,
    ::testing::Values(
        CommandCase{"boot_on_exceptions_off", {"/1+", "/EL-"}, "4CB9", 0xCC39},
        CommandCase{"every_option",
                    {"/1-", "/2-", "/3-", "/4-", "/5-", "/6-", "/EL-", "/PC-", "/ACT-"},
                    "FFFF",
                    0x2C39},
        CommandCase{"unnamed_bits_kept", {"/1+"}, "2838", 0xA838},
        CommandCase{"active_off_by_a_longer_name", {"/ACTIVE-"}, "FBFF", 0xFBFB},
        CommandCase{"letters_in_either_case", {"/pc+", "/El+", "/aCt+"}, "0000", 0x0086},
        CommandCase{"anything_between_name_and_sign", {"/1xyz+"}, "0000", 0x8000},
        CommandCase{"unlisted_option_2", {"/2+"}, "0000", 0x4000},
        CommandCase{"last_of_one_bit_wins", {"/1+", "/1-"}, "0000", 0x0000},
        CommandCase{"unchanged_word_handed_over", {"/1+"}, "8000", 0x8000},
        CommandCase{"no_sign", {"/1"}, "0000", -1},
        CommandCase{"name_not_matched", {"/A+"}, "0000", -1},
        CommandCase{"help", {"/H"}, "0000", -1}, CommandCase{"question_mark", {"/?"}, "0000", -1},
        CommandCase{"bare_option_name", {"/ACT"}, "0000", -1},
        CommandCase{"other_last_character", {"/1+x"}, "0000", -1},
        CommandCase{"empty_argument", {""}, "0000", -1},
        CommandCase{"bad_argument_drops_earlier_ones", {"/1+", "/X+"}, "0000", -1},
        CommandCase{"later_arguments_not_looked_at", {"/X+", "/1+"}, "0000", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The command-line mode never touches WARDEN.CFG, not even to create it.
TEST(CommandLineFile, LeavesTheConfigurationFileAlone) {
    SensorMachine machine;
    ASSERT_EQ(machine.start().exit_status, 0);
    WdsetFolder folder;
    RunResult result = run_program({folder.program, "/1-"}, machine.options());
    EXPECT_EQ(result.out, SUCCESS);
    EXPECT_FALSE(file_exists(folder.config));
}

} // namespace
