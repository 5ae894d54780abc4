// SPDX-License-Identifier: MIT
// The command-line mode of WDSET.EXE in DOSBox, with and without the sensor TSR: what reaches
// the sensor (read back through the control link with WARDSENS /Q), what standard output
// carries (redirected to a file), and the exit code, which is 0 in every case.
#include "dosbox_session.h"
#include "usage_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

namespace {

// Each case runs WDSET.EXE once inside a DOSBox session and compares the redirected output, the
// exit code and the sensor's own report with the expected row. The commands are given to the
// session first, in the order they must execute: sensor, WDSET, query. Their output files and the
// exit code are read only after run() has succeeded.
enum class Output { success, usage, not_activated, usage_then_not_activated };

struct CommandCase {
    const char* name;
    bool sensor;
    // The start word, end word and call count matter only when sensor is true; the rows without a
    // sensor leave them zero.
    uint16_t start_word;
    const char* arguments;
    Output output;
    uint16_t end_word;
    int set_calls;
};

// GoogleTest finds this overload by argument type and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string SUCCESS = "\r\nWARDEN Sensor program reconfigure successful !\r\n";
const std::string NOT_ACTIVATED = "\r\nERROR : WARDEN Sensor not activated!\a\r\n";

// Checks the usage text line by line (each ended by CR LF) and returns what follows it.
std::string after_usage(const std::string& output) {
    size_t at = 0;
    std::vector<std::string> expected = usage_lines_cp437();
    for (size_t i = 0; i < expected.size(); ++i) {
        size_t end = output.find("\r\n", at);
        // A missing line end stops the walk. The empty return value would satisfy a caller
        // expecting nothing after the usage text, so the failure has to be recorded here.
        if (end == std::string::npos) {
            ADD_FAILURE() << "usage text ends before line " << i;
            return "";
        }
        EXPECT_EQ(output.substr(at, end - at), expected[i]) << "usage line " << i;
        // Steps over the CR LF pair to the start of the next line.
        at = end + 2;
    }
    return output.substr(at);
}

std::string hex_word(uint16_t word) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", word);
    return text;
}

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, ReachesTheSensorAndSaysSo) {
    const CommandCase& c = GetParam();
    DosboxSession dos;
    dos.install("WDSET.EXE");
    dos.install("WARDSENS.COM");
    if (c.sensor) {
        // The sensor has to be resident before WDSET runs; its start word is passed as four hex
        // digits.
        dos.command("WARDSENS.COM " + hex_word(c.start_word) + " > NUL");
    }
    // The label given here is the key by which exit_code finds this command's result below.
    dos.recorded(std::string("WDSET.EXE ") + c.arguments + " > OUT.TXT", "WDSET");
    dos.command("WARDSENS.COM /Q > Q.TXT");
    ASSERT_TRUE(dos.run()) << dos.log();

    EXPECT_EQ(dos.exit_code("WDSET"), 0);
    // If the file is missing, the substitute text matches none of the expected outputs, so the
    // case fails with a readable message.
    std::string output = dos.read_file("OUT.TXT").value_or("(no output file)");
    switch (c.output) {
    case Output::success:
        EXPECT_EQ(output, SUCCESS);
        break;
    case Output::not_activated:
        EXPECT_EQ(output, NOT_ACTIVATED);
        break;
    case Output::usage:
        EXPECT_EQ(after_usage(output), "");
        break;
    case Output::usage_then_not_activated:
        EXPECT_EQ(after_usage(output), NOT_ACTIVATED);
        break;
    }
    if (c.sensor) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "word=%04X sets=%04X confirms=%04X\r\n",
                      c.end_word, c.set_calls, c.set_calls);
        // One number serves both counters, so every hand-over must also have been confirmed. A
        // missing Q.TXT compares unequal and fails.
        EXPECT_EQ(dos.read_file("Q.TXT"), expected);
    } else {
        EXPECT_EQ(dos.read_file("Q.TXT"), "No WARDEN Sensor answers.\r\n");
    }
}

// In SetAndClear, /1+ sets 0x8000 and /EL- clears 0x0080, turning 0x12B4 into 0x9234 with a single
// call. UnchangedWordHandedOver still expects one call although the bit was already set, while a
// bad argument expects none, even after a good one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandCase{"SetAndClear", true, 0x12B4, "/1+ /EL-", Output::success, 0x9234, 1},
        CommandCase{"LongNameAndLowerCase", true, 0x0004, "/ACTIVE- /pc+", Output::success, 0x0002,
                    1},
        CommandCase{"UnlistedTwo", true, 0x0000, "/2+", Output::success, 0x4000, 1},
        CommandCase{"LastWins", true, 0x8000, "/1+ /1-", Output::success, 0x0000, 1},
        CommandCase{"UnchangedWordHandedOver", true, 0xFBFF, "/1+", Output::success, 0xFBFF, 1},
        CommandCase{"NoSign", true, 0x1234, "/1", Output::usage, 0x1234, 0},
        CommandCase{"NotAnOption", true, 0x1234, "/A+", Output::usage, 0x1234, 0},
        CommandCase{"Help", true, 0x1234, "/H", Output::usage, 0x1234, 0},
        CommandCase{"QuestionMark", true, 0x1234, "/?", Output::usage, 0x1234, 0},
        CommandCase{"BadAfterGood", true, 0x0000, "/1+ /X+", Output::usage, 0x0000, 0},
        CommandCase{"NoSensor", false, 0, "/1+", Output::not_activated, 0, 0},
        CommandCase{"NoSensorBadArgument", false, 0, "/X", Output::usage_then_not_activated, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
