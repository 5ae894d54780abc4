// SPDX-License-Identifier: MIT
// Wardmon as it runs: the real program under Wine (null display), the ORRA TSR stand-in as a
// real process in a private DOS machine, and the helper acting on the windows from outside.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "interrupt_call.h"
#include "machine.h"
#include "menu_commands.h"
#include "monitor_under_wine.h"

namespace {

constexpr int BOX_TEXT_ID = -1;               // the text of a message box (FFFFh)
constexpr int BOX_ICON_ID = 1088;             // the icon of a message box
constexpr int UNUSED_COMMAND = IDM_ABOUT + 1; // a command on no menu item

const std::string PLAIN_TEXT =
    "Boot sector on diskette is infected!\\n\\nREMOVE THE DISKETTE IMMEDIATELY!";
std::string named_text(const std::string& name) {
    return "Boot sector on diskette is infected with:\\n" + name +
           "\\n\\nREMOVE THE DISKETTE IMMEDIATELY!";
}

std::string hex(unsigned value) {
    char text[8];
    snprintf(text, sizeof text, "%X", value);
    return text;
}

class WardmonTest : public MonitorUnderWine {
  protected:
    // Stores bytes at an offset of the mailbox.
    void poke(unsigned at, const std::vector<std::string>& bytes) {
        std::vector<std::string> args = {"poke", hex(offset + at)};
        args.insert(args.end(), bytes.begin(), bytes.end());
        ASSERT_EQ(orratsr(args).exit_status, 0);
    }

    WindowCommand command(unsigned id) {
        return wmctl({"post", MONITOR_CLASS, MONITOR_TITLE, "0x111", std::to_string(id)});
    }
    WindowCommand system_command(unsigned code) {
        return wmctl({"post", MONITOR_CLASS, MONITOR_TITLE, "0x112", std::to_string(code)});
    }
    bool box_appears(const std::string& caption, int timeout_ms = 10000) {
        return wmctl({"wait", DIALOG_CLASS, caption, std::to_string(timeout_ms)}).status == 0;
    }
    WindowText box(const std::string& caption) {
        return parse_window_text(wmctl({"text", DIALOG_CLASS, caption}).output);
    }
    int boxes(const std::string& caption) { return windows(DIALOG_CLASS, caption); }
    // Presses OK and waits until the box has gone and the monitors have gone on past it.
    void close_box(const std::string& caption) {
        ASSERT_EQ(wmctl({"ok", DIALOG_CLASS, caption}).status, 0);
        ASSERT_EQ(wmctl({"gone", DIALOG_CLASS, caption}).status, 0);
        wmctl({"settle", MONITOR_CLASS, MONITOR_TITLE});
    }

    void expect_alert_box(const std::string& caption, const std::string& text) {
        ASSERT_TRUE(box_appears(caption)) << caption;
        WindowText shown = box(caption);
        ASSERT_NE(shown.find(BOX_TEXT_ID), nullptr);
        EXPECT_EQ(shown.find(BOX_TEXT_ID)->text, text);
        ASSERT_NE(shown.find(BOX_ICON_ID), nullptr);
        EXPECT_EQ(shown.find(BOX_ICON_ID)->text, "(icon)") << "the exclamation icon";
        ASSERT_NE(shown.find(1), nullptr);
        EXPECT_EQ(shown.find(1)->text, "OK");
        EXPECT_EQ(shown.find(2), nullptr) << "an OK button only";
    }

    void expect_report_box(const std::string& text) {
        ASSERT_TRUE(box_appears("ORRAMem"));
        WindowText shown = box("ORRAMem");
        ASSERT_NE(shown.find(BOX_TEXT_ID), nullptr);
        EXPECT_EQ(shown.find(BOX_TEXT_ID)->text, text);
        const Control* icon = shown.find(BOX_ICON_ID);
        EXPECT_TRUE(icon == nullptr || icon->text == "(no icon)") << "no icon";
        ASSERT_NE(shown.find(1), nullptr);
        EXPECT_EQ(shown.find(1)->text, "OK");
        close_box("ORRAMem");
    }

    // Ends the monitor through Close in its system menu; its exit status.
    int close_monitor() {
        EXPECT_EQ(system_command(0xF060).status, 0); // SC_CLOSE
        std::vector<int> statuses = wait_wardmons(20000);
        return statuses.size() == 1 ? statuses[0] : -2;
    }
};

int count_beeps(const std::string& relay_log) {
    std::ifstream log(relay_log);
    std::string line;
    int beeps = 0;
    while (std::getline(log, line))
        if (line.find("Call user32.MessageBeep(00000000)") != std::string::npos)
            ++beeps;
    return beeps;
}

TEST_F(WardmonTest, StartsAsAnIconThatCannotBeOpenedAndClosesWithExitCodeZero) {
    start_orratsr();
    ASSERT_TRUE(start_wardmon());
    EXPECT_EQ(monitor_state(), "iconic 1\nforeground 0\nenabled 1\n");
    EXPECT_EQ(boxes("*"), 0) << "no window opens at the start";

    // Restore and Maximize in its system menu, and a double click on the icon.
    struct Request {
        const char* message;
        const char* wparam;
    } requests[] = {
        {"0x112", "0xF120"}, {"0x112", "0xF030"}, {"0xA3" /* WM_NCLBUTTONDBLCLK */, "2"}};
    for (const Request& r : requests) {
        ASSERT_EQ(wmctl({"post", MONITOR_CLASS, MONITOR_TITLE, r.message, r.wparam}).status, 0);
        EXPECT_EQ(monitor_state().substr(0, 9), "iconic 1\n") << r.message << " " << r.wparam;
    }
    EXPECT_EQ(close_monitor(), 0);
}

// No handler (vector 0000h:0000h) and a handler that ignores the call (the DOS stub): the
// resident program counts as absent, nothing is mapped or polled.
TEST_F(WardmonTest, WithoutTheResidentProgramRequestSaysSo) {
    for (bool no_vector : {true, false}) {
        SCOPED_TRACE(no_vector ? "vector 0000:0000" : "handler ignores the call");
        dosvm::write_vector(0x2A, no_vector ? dosvm::FarPointer{} : dosvm::dos_stub(0x2A));
        ASSERT_TRUE(start_wardmon());
        ASSERT_EQ(command(IDM_REQUEST).status, 0);
        expect_report_box("ORRA TSR is not installed");
        EXPECT_EQ(monitor_state().substr(0, 9), "iconic 1\n") << "it goes on";
        EXPECT_EQ(close_monitor(), 0);
    }
}

TEST_F(WardmonTest, StateLeftInTheMailboxIsDroppedAtStart) {
    start_orratsr();
    for (const char* state : {"01", "02"}) {
        SCOPED_TRACE(state);
        poke(1, {"00", "02"});
        poke(0, {state});
        ASSERT_TRUE(start_wardmon());
        EXPECT_EQ(mailbox(), "00 00 02");
        EXPECT_FALSE(box_appears("*", 300));
        EXPECT_EQ(close_monitor(), 0);
    }
}

TEST_F(WardmonTest, PlainAlertBeepsTwiceAndHoldsTheMailboxWhileShown) {
    start_orratsr();
    std::string relay_log = machine() + "/relay.log";
    ASSERT_TRUE(start_wardmon({{"WINEDEBUG", "+relay"}}, relay_log));
    ASSERT_EQ(orratsr({"alert"}).exit_status, 0);
    expect_alert_box("KORVANT", PLAIN_TEXT);
    EXPECT_EQ(mailbox(), "FF 00 00");
    EXPECT_EQ(count_beeps(relay_log), 2);
    close_box("KORVANT");
    EXPECT_EQ(mailbox(), "00 00 00");
}

// The name is read at offset 0200h of the mailbox's segment (the mailbox itself lies at
// another offset), shown unchanged, cut at 127 characters, and announced without a beep.
TEST_F(WardmonTest, NamedAlertShowsTheNameWithoutBeeping) {
    start_orratsr();
    ASSERT_NE(offset, 0x200u);
    std::string relay_log = machine() + "/relay.log";
    ASSERT_TRUE(start_wardmon({{"WINEDEBUG", "+relay"}}, relay_log));
    const std::string long_name(127, 'N');
    struct Case {
        std::string name, shown;
    } cases[] = {{"ABC", "ABC"}, {"", ""}, {long_name, long_name}, {long_name + "TAIL", long_name}};
    for (const Case& c : cases) {
        SCOPED_TRACE("name of " + std::to_string(c.name.size()) + " characters");
        ASSERT_EQ(orratsr({"alert", c.name}).exit_status, 0);
        expect_alert_box("VELDTAR", named_text(c.shown));
        EXPECT_EQ(mailbox(), "FF 00 02");
        close_box("VELDTAR");
        EXPECT_EQ(mailbox(), "00 00 02");
    }
    EXPECT_EQ(count_beeps(relay_log), 0);
}

// A name at the very end of the machine's memory, with no NUL before it: the name ends where
// the memory does.
TEST_F(WardmonTest, NameRunningIntoTheEndOfMemoryEndsThere) {
    start_orratsr({"--at", "FFFF:FF00"});
    ASSERT_TRUE(start_wardmon());
    // The name at FFFF:FFF0, that is 10FFE0h: 32 letters up to the last byte of memory.
    std::vector<std::string> args = {"poke", "FFF0"};
    args.insert(args.end(), 32, "58");
    ASSERT_EQ(orratsr(args).exit_status, 0);
    poke(1, {"F0", "FF"});
    poke(0, {"02"});
    expect_alert_box("VELDTAR", named_text(std::string(32, 'X')));
    close_box("VELDTAR");
    EXPECT_EQ(close_monitor(), 0);
}

TEST_F(WardmonTest, OtherStatesAreLeftAlone) {
    start_orratsr();
    ASSERT_TRUE(start_wardmon());
    for (const char* state : {"03", "80", "FE"}) {
        poke(0, {state});
        EXPECT_FALSE(box_appears("*", 300)) << state;
        EXPECT_EQ(mailbox(), std::string(state) + " 00 00");
    }
}

TEST_F(WardmonTest, RequestAddsOneToTheRequestWord) {
    start_orratsr();
    ASSERT_TRUE(start_wardmon());
    poke(0, {"FF", "12"});
    ASSERT_EQ(command(IDM_REQUEST).status, 0);
    monitor_state();
    EXPECT_EQ(mailbox(), "00 13 00");
    EXPECT_FALSE(box_appears("*", 300));

    poke(0, {"00", "00"});
    ASSERT_EQ(command(IDM_REQUEST).status, 0);
    expect_alert_box("KORVANT", PLAIN_TEXT); // 0001h: state 1
    close_box("KORVANT");
    EXPECT_EQ(mailbox(), "00 00 00");
}

TEST_F(WardmonTest, UnknownCommandIsIgnored) {
    start_orratsr();
    ASSERT_TRUE(start_wardmon());
    ASSERT_EQ(command(UNUSED_COMMAND).status, 0);
    ASSERT_EQ(command(IDM_ABOUT).status, 0);
    ASSERT_TRUE(box_appears("About Wardmon"));
    EXPECT_EQ(boxes("*"), 1) << "the unused command opened nothing";
    EXPECT_EQ(mailbox(), "00 00 00");
}

TEST_F(WardmonTest, AboutBoxClosesByOkEnterEscapeAndClose) {
    start_orratsr();
    ASSERT_TRUE(start_wardmon());
    using Way = std::vector<std::string>;
    for (const Way& way : {Way{"ok"}, Way{"key", "return"}, Way{"key", "escape"},
                           Way{"post", "0x112", "0xF060"} /* Close in its system menu */}) {
        SCOPED_TRACE(way.back());
        ASSERT_EQ(command(IDM_ABOUT).status, 0);
        ASSERT_TRUE(box_appears("About Wardmon"));
        WindowText about = box("About Wardmon");
        ASSERT_EQ(about.controls.size(), 4u);
        const char* texts[] = {"Microsoft Windows", "Wardmon Application", "Version 3.0", "OK"};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(about.controls[i].text, texts[i]);
        EXPECT_EQ(about.controls[3].id, 1);
        EXPECT_EQ(about.controls[3].style, 0x50030001ul);
        EXPECT_EQ(about.controls[0].style, 0x50020001ul);

        std::vector<std::string> args = {way[0], DIALOG_CLASS, "About Wardmon"};
        args.insert(args.end(), way.begin() + 1, way.end());
        ASSERT_EQ(wmctl(args).status, 0);
        EXPECT_EQ(wmctl({"gone", DIALOG_CLASS, "About Wardmon"}).status, 0);
    }
}

// Timer messages keep coming while the About box is open: an alert opens on top of it.
TEST_F(WardmonTest, AlertsArriveWhileTheAboutBoxIsOpen) {
    start_orratsr();
    ASSERT_TRUE(start_wardmon());
    ASSERT_EQ(command(IDM_ABOUT).status, 0);
    ASSERT_TRUE(box_appears("About Wardmon"));
    ASSERT_EQ(orratsr({"alert", "ABC"}).exit_status, 0);
    expect_alert_box("VELDTAR", named_text("ABC"));
    close_box("VELDTAR");
    close_box("About Wardmon");
}

TEST_F(WardmonTest, TwoCopiesShowOneAlertPerEvent) {
    start_orratsr();
    ASSERT_TRUE(start_wardmon());
    ASSERT_TRUE(start_wardmon());
    ASSERT_EQ(std::stoi(wmctl({"count", MONITOR_CLASS, MONITOR_TITLE}).output), 2);
    for (const std::vector<std::string>& alert :
         {std::vector<std::string>{"alert"}, std::vector<std::string>{"alert", "ABC"}}) {
        const char* caption = alert.size() == 1 ? "KORVANT" : "VELDTAR";
        ASSERT_EQ(orratsr(alert).exit_status, 0);
        ASSERT_TRUE(box_appears(caption));
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // many polls of both
        EXPECT_EQ(boxes(caption), 1);
        close_box(caption);
        EXPECT_EQ(mailbox().substr(0, 2), "00");
    }
}

// Closing the monitor while one of its alert boxes is open, as End Task in the task list does
// (WM_CLOSE to the icon): the box's own message loop handles it, the window goes and the box
// with it. The program must end normally, and the alert it held (255) must be given back, or
// every other copy would stay quiet.
constexpr const char* WM_CLOSE_MESSAGE = "0x10";

TEST_F(WardmonTest, ClosingWithAnAlertBoxOpenEndsNormallyAndGivesTheAlertBack) {
    start_orratsr();
    struct Case {
        std::vector<std::string> alert;
        const char* caption;
        std::string idle;
    } cases[] = {{{"alert"}, "KORVANT", "00 00 00"}, {{"alert", "ABC"}, "VELDTAR", "00 00 02"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        std::string errors = machine() + "/stderr-" + c.caption;
        ASSERT_TRUE(start_wardmon({}, errors));
        ASSERT_EQ(orratsr(c.alert).exit_status, 0);
        ASSERT_TRUE(box_appears(c.caption));
        ASSERT_EQ(mailbox().substr(0, 2), "FF");

        ASSERT_EQ(wmctl({"post", MONITOR_CLASS, MONITOR_TITLE, WM_CLOSE_MESSAGE, "0"}).status, 0);
        std::vector<int> statuses = wait_wardmons(20000);
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[0], 0);
        std::ifstream log(errors);
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("General protection fault"), std::string::npos) << text;
        EXPECT_EQ(mailbox(), c.idle);
        EXPECT_EQ(boxes("*"), 0);
    }
}

// Of two copies, the one showing the box is closed: the mailbox is idle again, as a resident
// program waits for before it reports the next diskette, and the other copy shows that one.
TEST_F(WardmonTest, AfterACopyIsClosedWithItsBoxOpenTheOtherShowsTheNextAlert) {
    start_orratsr();
    ASSERT_TRUE(start_wardmons(2));
    ASSERT_EQ(orratsr({"alert"}).exit_status, 0);
    ASSERT_TRUE(box_appears("KORVANT"));
    ASSERT_EQ(wmctl({"post-owner", DIALOG_CLASS, "KORVANT", WM_CLOSE_MESSAGE, "0"}).status, 0);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int monitors = 2;
    while ((monitors = std::stoi("0" + wmctl({"count", MONITOR_CLASS, MONITOR_TITLE}).output)) >
               1 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(monitors, 1) << "only the copy that showed the box has gone";
    ASSERT_EQ(wmctl({"gone", DIALOG_CLASS, "KORVANT"}).status, 0);
    EXPECT_EQ(mailbox(), "00 00 00");

    ASSERT_EQ(orratsr({"alert", "ABC"}).exit_status, 0);
    expect_alert_box("VELDTAR", named_text("ABC"));
    close_box("VELDTAR");
    EXPECT_EQ(mailbox(), "00 00 02");

    system_command(0xF060); // SC_CLOSE to the copy left
    EXPECT_EQ(wait_wardmons(20000), (std::vector<int>{0, 0}));
}

TEST_F(WardmonTest, InRealModeNothingIsSetUp) {
    start_orratsr();
    poke(0, {"01"});
    ASSERT_TRUE(start_wardmon({{"WARDEN_WIN16_REAL_MODE", "1"}}));
    ASSERT_EQ(command(IDM_REQUEST).status, 0);
    expect_report_box("Not available in real mode");
    EXPECT_EQ(mailbox(), "01 00 00") << "the mailbox is not touched";
    EXPECT_EQ(boxes("KORVANT"), 0);
    EXPECT_EQ(close_monitor(), 0);
}

} // namespace
