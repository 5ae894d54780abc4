// SPDX-License-Identifier: MIT
#include "monitor_under_wine.h"

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "machine.h"
#include "private_machine.h"
#include "resident.h"

// Runs copies of the monitor in one Wine session beside the orratsr command on one DOS machine,
// and hands the tests their windows, states and exit statuses. The suite opens the machine first
// and then the session; SetUp demands a screen with no monitor or box on it, and TearDown restores
// that. Started copies stay in wardmons_, in order of start, until wait_wardmons or TearDown
// empties it. Questions about windows go through wmctl, whose text output is read here.
std::unique_ptr<WineSession> MonitorUnderWine::session_;

// The test process opens the machine once: the fixture's tests share it.
const std::string& MonitorUnderWine::machine() {
    return process_machine();
}

void MonitorUnderWine::SetUpTestSuite() {
    std::string error;
    machine();
    ASSERT_TRUE(dosvm::open_machine(error)) << error;
    session_ = std::make_unique<WineSession>(WINE_PREFIX, WMCTL_EXE);
}

void MonitorUnderWine::TearDownTestSuite() {
    session_.reset();
}

WineSession& MonitorUnderWine::session() {
    return *session_;
}

void MonitorUnderWine::SetUp() {
    ASSERT_TRUE(session_ && session_->ready()) << "no Wine session in " << WINE_PREFIX;
    ASSERT_EQ(windows(MONITOR_CLASS, MONITOR_TITLE), 0) << "a monitor left from the test before";
    ASSERT_EQ(windows(DIALOG_CLASS, "*"), 0) << "a box left from the test before";
}

// Everything the test started goes, whether it passed or not: its programs, their windows
// with them, and the stand-in; the vector it hooked (or the test set) points at the DOS stub
// again, as in a fresh machine.
void MonitorUnderWine::TearDown() {
    session().end_programs();
    wardmons_.clear();
    EXPECT_EQ(wmctl({"gone", MONITOR_CLASS, MONITOR_TITLE}).status, 0);
    EXPECT_EQ(wmctl({"gone", DIALOG_CLASS, "*"}).status, 0);
    if (dosvm::resident_running("orratsr"))
        orratsr({"stop"});
    dosvm::write_vector(0x2A, dosvm::dos_stub(0x2A));
}

RunResult MonitorUnderWine::orratsr(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ORRATSR};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.machine_directory = machine();
    options.timeout_ms = 120000; // a storm takes its time
    return run_program(argv, options);
}

// The address comes from a second run, "status", read as hexadecimal: "mailbox at 0C10:0010" gives
// segment 0C10h and offset 16. A failed ASSERT leaves only this function, so the caller still goes
// on.
void MonitorUnderWine::start_orratsr(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"start"};
    args.insert(args.end(), options.begin(), options.end());
    RunResult started = orratsr(args);
    ASSERT_EQ(started.exit_status, 0) << started.out << started.err;
    RunResult status = orratsr({"status"});
    size_t at = status.out.find("mailbox at ");
    ASSERT_NE(at, std::string::npos) << status.out << status.err;
    ASSERT_EQ(sscanf(status.out.c_str() + at, "mailbox at %x:%x", &segment, &offset), 2);
}

std::string MonitorUnderWine::mailbox() {
    std::string status = orratsr({"status"}).out;
    return status.substr(0, status.find('\n'));
}

int MonitorUnderWine::windows(const char* window_class, const std::string& caption) {
    // The leading "0" turns empty output into 0, where std::stoi would throw; "12" becomes "012",
    // still decimal 12.
    return std::stoi("0" + wmctl({"count", window_class, caption}).output);
}

std::string MonitorUnderWine::monitor_state() {
    return wmctl({"state", MONITOR_CLASS, MONITOR_TITLE}).output;
}

bool MonitorUnderWine::start_wardmon(const std::map<std::string, std::string>& environment,
                                     const std::string& stderr_path) {
    // Counted before the start, or the new window might be in the count already. With 2 copies
    // running, the wait below is for 3.
    int before = windows(MONITOR_CLASS, MONITOR_TITLE);
    wardmons_.push_back(session().start(WARDMON_EXE, {}, environment, "", stderr_path));
    // Its window, beside those of the copies already running.
    return wmctl({"wait", MONITOR_CLASS, MONITOR_TITLE, "30000", std::to_string(before + 1)})
               .status == 0;
}

bool MonitorUnderWine::start_wardmons(int copies) {
    int before = windows(MONITOR_CLASS, MONITOR_TITLE);
    for (int i = 0; i < copies; ++i)
        wardmons_.push_back(session().start(WARDMON_EXE, {}));
    std::string all = std::to_string(before + copies);
    WindowCommand shown = wmctl({"wait", MONITOR_CLASS, MONITOR_TITLE, "60000", all});
    if (shown.status == 0)
        return true;
    // What became of the copies whose windows are missing.
    std::string ended;
    // A status of -1 counts as still running and is left out of the message.
    for (pid_t pid : wardmons_)
        if (int status = session().exit_status_if_ended(pid); status != -1)
            ended += " " + std::to_string(status);
    ADD_FAILURE() << "windows shown after 60 s: " << shown.output
                  << "windows in all: " << windows(MONITOR_CLASS, MONITOR_TITLE)
                  << "; copies ended, with status:" << ended;
    return false;
}

std::vector<int> MonitorUnderWine::wait_wardmons(int timeout_ms) {
    std::vector<int> statuses;
    // One deadline for all copies together: of 30 s, a first copy that takes 12 leaves the second
    // at most 18. Once it has passed, the remaining copies are still asked, with a wait of 0.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (pid_t pid : wardmons_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        statuses.push_back(session().wait(pid, std::max(0, int(left.count()))));
    }
    wardmons_.clear();
    return statuses;
}

pid_t MonitorUnderWine::start_windows_program(const std::string& exe,
                                              const std::vector<std::string>& args,
                                              const std::string& output_path) {
    return session().start(exe, args, {}, output_path);
}

// The first control with this id, or null. The pointer leads into `controls`, so it must not
// outlive this WindowText or a change to that vector.
const Control* WindowText::find(int id) const {
    for (const Control& c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

WindowText parse_window_text(const std::string& output) {
    WindowText text;
    std::istringstream lines(output);
    std::getline(lines, text.caption);
    std::string line;
    while (std::getline(lines, line)) {
        Control c;
        std::istringstream fields(line);
        // The id is read as decimal, before std::hex applies to the style: "7 Static 50 Hello"
        // gives id 7, style 50h and the text "Hello". Only the one separating space is removed
        // below, so further leading spaces stay in the text.
        fields >> c.id >> c.window_class >> std::hex >> c.style;
        std::getline(fields, c.text);
        if (!c.text.empty() && c.text[0] == ' ')
            c.text.erase(0, 1);
        text.controls.push_back(c);
    }
    return text;
}
