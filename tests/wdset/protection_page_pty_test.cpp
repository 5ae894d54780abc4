// SPDX-License-Identifier: MIT
// The real wdset in a pseudo-terminal, read back through a terminal emulator, with the real
// sensor stand-in in a machine of its own: a switch changed on the Sensitivity page reaches the
// sensor and WARDEN.CFG through the end sequence, and the terminal is left as it was found.
#include "default_record.h"
#include "sensor_machine.h"
#include "wdset_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const std::string LEFT = "\x1b[D";
const std::string ESC = "\x1b";

TEST(ScreensTerminalTest, SwitchChangeReachesSensorAndFile) {
    SensorMachine machine;
    ASSERT_EQ(machine.start({"--word", "7BFF"}).exit_status, 0);
    // The file's word differs from the sensor's so that the two can be told apart.
    WdsetFolder folder;
    const std::string& config = folder.config;
    write_file(config, default_record_bytes(0xFBFF));

    auto started = folder.start_in_pty(machine, {{"NO_COLOR", std::nullopt}});
    PtyTerminal& terminal = *started;
    ASSERT_TRUE(terminal.wait_for_text("Sensitivity"));
    ASSERT_TRUE(terminal.wait_settled());
    PtyCell band = terminal.cell(1, 1);
    EXPECT_EQ(band.glyph, U'\u2593');
    EXPECT_EQ(band.foreground, 3);
    EXPECT_EQ(band.background, 1);
    EXPECT_FALSE(terminal.cursor_visible());

    // The page shows the sensor's word: the first switch off, the second (bit 15 clear) off too.
    ASSERT_TRUE(terminal.press("\r"));
    EXPECT_NE(terminal.row_text(5).find("Low Level Disk I/O Control"), std::string::npos);
    EXPECT_NE(terminal.row_text(5).find("n│░█│f"), std::string::npos) << terminal.row_text(5);
    EXPECT_NE(terminal.row_text(8).find("n│░█│f"), std::string::npos) << terminal.row_text(8);
    ASSERT_TRUE(terminal.press(LEFT));
    EXPECT_NE(terminal.row_text(5).find("n│█░│f"), std::string::npos) << terminal.row_text(5);

    ASSERT_TRUE(terminal.press(ESC));
    ASSERT_TRUE(terminal.press(ESC));
    ASSERT_NE(terminal.row_text(12).find("Configuration Completed? (Y/N)"), std::string::npos);
    ASSERT_TRUE(terminal.press("Y"));
    ASSERT_NE(terminal.row_text(12).find("Notify Sensor of the change? (Y/N)"), std::string::npos);
    ASSERT_TRUE(terminal.press("y"));
    ASSERT_NE(terminal.row_text(12).find("Save the changes to the Configuration File? (Y/N)"),
              std::string::npos);
    ASSERT_TRUE(terminal.press("Y"));
    ASSERT_TRUE(terminal.wait_exit());

    EXPECT_EQ(terminal.exit_code(), 0);
    EXPECT_TRUE(terminal.cooked_mode());
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_EQ(machine.live_word(), 0x7FFF);
    EXPECT_EQ(read_file(config), default_record_bytes(0x7FFF));
}

} // namespace
