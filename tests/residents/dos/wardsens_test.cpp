// SPDX-License-Identifier: MIT
// The sensor stand-in WARDSENS.COM as a real TSR in DOSBox: the word it installs with, the
// query report, the refusal of a second copy and of a malformed word.
#include "dosbox_session.h"

#include <gtest/gtest.h>

namespace {

TEST(DosSensor, InstallsOnceAndReportsItsWord) {
    DosboxSession dos;
    dos.install("WARDSENS.COM");
    dos.recorded("WARDSENS.COM /Q > Q0.TXT", "Q0");
    dos.recorded("WARDSENS.COM 12G4 > BAD.TXT", "BAD");
    dos.recorded("WARDSENS.COM 1234 > I1.TXT", "I1");
    dos.recorded("WARDSENS.COM ffff > I2.TXT", "I2");
    dos.recorded("WARDSENS.COM /q > Q1.TXT", "Q1");
    ASSERT_TRUE(dos.run()) << dos.log();

    EXPECT_EQ(dos.exit_code("Q0"), 1);
    EXPECT_EQ(dos.read_file("Q0.TXT"), "No WARDEN Sensor answers.\r\n");
    EXPECT_EQ(dos.exit_code("BAD"), 2);
    EXPECT_EQ(dos.exit_code("I1"), 0);
    EXPECT_EQ(dos.read_file("I1.TXT"), "WARDEN Sensor installed, switch word 1234\r\n");
    EXPECT_EQ(dos.exit_code("I2"), 1);
    EXPECT_EQ(dos.read_file("I2.TXT"), "A WARDEN Sensor is already installed.\r\n");
    EXPECT_EQ(dos.exit_code("Q1"), 0);
    EXPECT_EQ(dos.read_file("Q1.TXT"), "word=1234 sets=0000 confirms=0000\r\n");
}

TEST(DosSensor, DefaultWord) {
    DosboxSession dos;
    dos.install("WARDSENS.COM");
    dos.command("WARDSENS.COM > NUL");
    dos.command("WARDSENS.COM /Q > Q.TXT");
    ASSERT_TRUE(dos.run()) << dos.log();
    EXPECT_EQ(dos.read_file("Q.TXT"), "word=FBFF sets=0000 confirms=0000\r\n");
}

} // namespace
