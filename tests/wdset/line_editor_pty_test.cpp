// SPDX-License-Identifier: MIT
// The real wdset in a pseudo-terminal, read back through a terminal emulator: a 40-character
// warning message and two lower-case exception names typed on their pages, then left and saved.
// WARDEN.CFG must hold exactly the record those keys make, reserved bytes included. Characters
// beyond ASCII typed in the terminal's own encoding.
#include "default_record.h"
#include "sensor_machine.h"
#include "test_locales.h"
#include "wdset_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const std::string RIGHT = "\x1b[C";
const std::string DOWN = "\x1b[B";
const std::string ESC = "\x1b";
const std::string ENTER = "\r";

const int NAMES_OFFSET = 42;
const int SLOT_SIZE = 13;
const int RESERVED_OFFSET = 172;

// The built-in record, with a pattern in the reserved fields that must come back unchanged.
std::string starting_record() {
    std::string record = default_record_bytes();
    for (int i = RESERVED_OFFSET; i < RECORD_BYTES; i++)
        record[i] = static_cast<char>(i);
    return record;
}

TEST(EditorTerminalTest, TypedMessageAndNamesAreSaved) {
    SensorMachine machine; // a machine of its own with no sensor in it
    WdsetFolder folder;
    const std::string& config = folder.config;
    write_file(config, starting_record());

    auto started = folder.start_in_pty(machine, {{"NO_COLOR", std::nullopt}});
    PtyTerminal& terminal = *started;
    ASSERT_TRUE(terminal.wait_for_text("Sensitivity"));
    ASSERT_TRUE(terminal.wait_settled());

    // Message page: forty characters overwrite the default line and fill the field.
    const std::string message = "Beware: boot virus found! Call 555-0100.";
    ASSERT_TRUE(terminal.press(RIGHT));
    ASSERT_TRUE(terminal.press(RIGHT));
    ASSERT_TRUE(terminal.press(ENTER));
    ASSERT_NE(terminal.row_text(11).find("Customized Warning Message:"), std::string::npos);
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_EQ(terminal.cursor_column(), 23);
    EXPECT_EQ(terminal.cursor_row(), 12);
    terminal.send(message);
    ASSERT_TRUE(terminal.wait_for_text(message));
    EXPECT_EQ(terminal.cursor_column(), 63);
    ASSERT_TRUE(terminal.press(ENTER));
    EXPECT_FALSE(terminal.cursor_visible());

    // Exception page: two names typed in lower case on lines 1 and 2, Esc from the list.
    ASSERT_TRUE(terminal.press(RIGHT));
    ASSERT_TRUE(terminal.press(ENTER));
    ASSERT_NE(terminal.row_text(20).find("10.   ["), std::string::npos) << terminal.row_text(20);
    ASSERT_TRUE(terminal.press(DOWN));
    terminal.send("command.com");
    ASSERT_TRUE(terminal.wait_for_text("[COMMAND.COM ]"));
    ASSERT_TRUE(terminal.press(DOWN));
    terminal.send("autoexec.bat");
    ASSERT_TRUE(terminal.wait_for_text("[AUTOEXEC.BAT]"));
    ASSERT_TRUE(terminal.press(ESC));

    ASSERT_TRUE(terminal.press(ESC));
    ASSERT_NE(terminal.row_text(12).find("Configuration Completed? (Y/N)"), std::string::npos);
    // No sensor answered at start-up, so the save question comes next.
    ASSERT_TRUE(terminal.press("Y"));
    ASSERT_NE(terminal.row_text(12).find("Save the changes to the Configuration File? (Y/N)"),
              std::string::npos);
    ASSERT_TRUE(terminal.press("Y"));
    ASSERT_TRUE(terminal.wait_exit());
    EXPECT_EQ(terminal.exit_code(), 0);
    EXPECT_TRUE(terminal.cooked_mode());

    std::string expected = starting_record();
    std::memcpy(&expected[WARNING_MESSAGE_OFFSET], message.data(), 40); // no terminator
    std::memcpy(&expected[NAMES_OFFSET], "COMMAND.COM", 11);
    std::memcpy(&expected[NAMES_OFFSET + SLOT_SIZE], "AUTOEXEC.BAT", 12);
    EXPECT_EQ(read_file(config), expected);
}

// Characters beyond ASCII, typed in the encoding of the terminal's locale, show as themselves and
// reach the record as the PC's bytes: e-acute, degree, pound and a-umlaut are 82 F8 9C 84 in
// WARDEN.CFG whether the terminal sends them in UTF-8 or in Latin-1.
TEST(EditorTerminalTest, CharactersTypedInTheLocalesEncodingAreSavedAsThePcsBytes) {
    const TestLocale& latin1 = latin1_locale();
    const struct {
        std::string locale, charset, typed;
    } cases[] = {
        {"C.UTF-8", "UTF-8", "\xc3\xa9\xc2\xb0\xc2\xa3\xc3\xa4"},
        {latin1.name, latin1.charset, "\xe9\xb0\xa3\xe4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        PrivateMachine machine;
        WdsetFolder folder;
        write_file(folder.config, starting_record());
        PtyOptions options;
        options.argv = {folder.program};
        options.environment = {
            {"WARDEN_DOSVM", machine.path()}, {"LC_ALL", c.locale}, {"LOCPATH", latin1.path}};
        options.charset = c.charset;
        PtyTerminal terminal(options);
        ASSERT_TRUE(terminal.wait_for_text("Sensitivity"));
        ASSERT_TRUE(terminal.wait_settled());
        ASSERT_TRUE(terminal.press(RIGHT));
        ASSERT_TRUE(terminal.press(RIGHT));
        ASSERT_TRUE(terminal.press(ENTER));
        terminal.send(c.typed);
        EXPECT_TRUE(terminal.wait_for_text("\u00e9\u00b0\u00a3\u00e4" +
                                           std::string(DEFAULT_WARNING_MESSAGE).substr(4)))
            << terminal.screen_text();
        ASSERT_TRUE(terminal.press(ENTER));
        ASSERT_TRUE(terminal.press(ESC));
        ASSERT_TRUE(terminal.press("Y"));
        ASSERT_TRUE(terminal.wait_for_text("Save the changes"));
        ASSERT_TRUE(terminal.press("Y"));
        ASSERT_TRUE(terminal.wait_exit());
        EXPECT_EQ(terminal.exit_code(), 0);

        std::string expected = starting_record();
        std::memcpy(&expected[WARNING_MESSAGE_OFFSET], "\x82\xf8\x9c\x84", 4);
        EXPECT_EQ(read_file(folder.config), expected);
    }
}

} // namespace
