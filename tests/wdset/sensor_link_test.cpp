// SPDX-License-Identifier: MIT
// The sensor link against plain DOS and against a real wardsensor, in-process.
#include "interrupts.h"
#include "sensor_link.h"
#include "sensor_machine.h"
#include "sensor_protocol.h"

#include <gtest/gtest.h>

namespace {

// In the private machine of the test process; each test starts and stops its own sensor there.
class SensorLink : public ::testing::Test {
  protected:
    void SetUp() override { process_machine(); }
    void TearDown() override { sensor({"stop"}); }
    static RunResult sensor(const std::vector<std::string>& arguments) {
        return process_sensor(arguments);
    }
};

TEST_F(SensorLink, PlainDosLeavesTheDestinationAlone) {
    ConfigFlags destination = 0x5A5A;
    EXPECT_EQ(query_sensor(&destination), -1);
    EXPECT_EQ(destination, 0x5A5A);
    apply_to_sensor(0x1234); // goes to plain DOS and BIOS, which take no notice
    EXPECT_EQ(query_sensor(&destination), -1);
    EXPECT_EQ(destination, 0x5A5A);
}

// Every word, the unnamed bits 3, 4, 5, 11 and 13 included, crosses the link unchanged both
// ways, and each set call is followed by its INT 12h call carrying the same word.
TEST_F(SensorLink, WordsCrossTheLinkUnchanged) {
    ASSERT_EQ(sensor({"start", "--word", "0001"}).exit_status, 0);
    ConfigFlags live = 0;
    ASSERT_EQ(query_sensor(&live), 0);
    EXPECT_EQ(live, 0x0001);

    const ConfigFlags words[] = {0x2838, 0x0000, 0xFFFF, 0xFBFF, 0xD7C7};
    for (ConfigFlags word : words) {
        apply_to_sensor(word);
        ASSERT_EQ(query_sensor(&live), 0);
        EXPECT_EQ(live, word);
    }
    RunResult status = sensor({"status"});
    ASSERT_EQ(status.exit_status, 0);
    EXPECT_EQ(status.out, "D7C7\nset calls: 5\nconfirmed by INT 12h: 5\n");
}

// The stand-in answers only its own two calls; every other call reaches plain DOS and BIOS.
TEST_F(SensorLink, OtherCallsArePassedOn) {
    ASSERT_EQ(sensor({"start", "--word", "1234"}).exit_status, 0);
    struct Case {
        const char* name;
        uint8_t number;
        uint16_t ax, bx, dx;
        uint16_t expected_ax, expected_dx;
    };
    const Case cases[] = {
        {"Ctrl-Break state with another DX", 0x21, 0x3300, 0x7777, 0x57FF, 0x3300, 0x5700},
        {"another function with the query signature", 0x21, 0x3000, 0x7777, QUERY_SIGNATURE, 0x3000,
         QUERY_SIGNATURE},
        {"memory size", 0x12, 0x0000, 0x7777, 0x0000, 640, 0x0000},
        {"memory size after a set, with another word", 0x12, 0x3300, 0x7777, SET_SIGNATURE, 640,
         SET_SIGNATURE},
    };
    for (const Case& c : cases) {
        Registers registers = {};
        registers.ax = c.ax;
        registers.bx = c.bx;
        registers.dx = c.dx;
        call_interrupt(c.number, registers);
        EXPECT_EQ(registers.ax, c.expected_ax) << c.name;
        EXPECT_EQ(registers.bx, 0x7777) << c.name;
        EXPECT_EQ(registers.dx, c.expected_dx) << c.name;
    }
    EXPECT_EQ(sensor({"status"}).out, "1234\nset calls: 0\nconfirmed by INT 12h: 0\n");
}

} // namespace
