// The real wdset in a pseudo-terminal, read back through a terminal emulator, with the real
// sensor stand-in in a machine of its own: a switch changed on the Sensitivity page reaches the
// sensor and WARDEN.CFG through the end sequence, and the terminal is left as it was found.
#include "pty_terminal.h"
#include "sensor_machine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

namespace {

const std::string LEFT = "\x1b[D";
const std::string ESC = "\x1b";

std::string record_with_flags(uint16_t flags) {
    std::string record(274, '\0');
    record[0] = static_cast<char>(flags & 0xFF);
    record[1] = static_cast<char>(flags >> 8);
    const char message[] = "Contact a Software Engineer for Help.";
    std::memcpy(&record[2], message, sizeof message - 1);
    return record;
}

TEST(ScreensTerminalTest, SwitchChangeReachesSensorAndFile) {
    SensorMachine machine;
    ASSERT_EQ(machine.start({"--word", "7BFF"}).exit_status, 0);
    // A directory of its own holds a link to the program and WARDEN.CFG beside it; the file's
    // word differs from the sensor's so that the two can be told apart.
    std::string program = machine.directory.file("wdset");
    ASSERT_EQ(symlink(WDSET_BINARY, program.c_str()), 0);
    std::string config = machine.directory.file("WARDEN.CFG");
    write_file(config, record_with_flags(0xFBFF));

    PtyOptions options;
    options.argv = {program};
    options.environment["WARDEN_DOSVM"] = machine.options().machine_directory;
    options.environment["NO_COLOR"] = std::nullopt;
    PtyTerminal terminal(options);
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
    EXPECT_EQ(read_file(config), record_with_flags(0x7FFF));
}

} // namespace
