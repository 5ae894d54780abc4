// SPDX-License-Identifier: MIT
// The file and the sensor as the interactive mode meets them: the real wdset binary in a
// pseudo-terminal, a real wardsensor, real files.
#include "default_record.h"
#include "sensor_machine.h"
#include "wdset_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct InteractiveRun {
    InteractiveRun(const SensorMachine& machine, const WdsetFolder& folder)
        : terminal(folder.start_in_pty(machine)) {}
    explicit InteractiveRun(std::unique_ptr<PtyTerminal> started) : terminal(std::move(started)) {}
    // Sends the keys once the text shows.
    void answer(const std::string& text, const std::string& keys) {
        ASSERT_TRUE(terminal->wait_for_text(text)) << "waiting for " << text << "\n"
                                                   << terminal->screen_text();
        terminal->wait_settled();
        terminal->send(keys);
    }
    std::unique_ptr<PtyTerminal> terminal;
};

// A complete file and a sensor with another word: the sensor's word is what the program works
// with, so leaving brings the notify question (handing over the sensor's own word) and no save
// question, and the file keeps its word.
TEST(InteractiveFile, SensorWordDiffersFromTheFile) {
    for (const char* notify : {"N", "Y"}) {
        SCOPED_TRACE(notify);
        SensorMachine machine;
        ASSERT_EQ(machine.start({"--word", "FBFF"}).exit_status, 0);
        WdsetFolder folder;
        std::string record(274, '\0');
        record[0] = '\x34';
        record[1] = '\x12';
        write_file(folder.config, record);

        InteractiveRun run(machine, folder);
        run.answer("Sensitivity", "\x1b");
        run.answer("Configuration Completed?", "Y");
        run.answer("Notify Sensor", notify);
        ASSERT_TRUE(run.terminal->wait_exit());
        EXPECT_EQ(run.terminal->exit_code(), 0);
        EXPECT_EQ(read_file(folder.config), record);
        RunResult status = machine.sensor({"status"});
        EXPECT_EQ(status.out.substr(0, 18),
                  std::string("FBFF\nset calls: ") + (notify[0] == 'Y' ? "1" : "0") + "\n");
    }
}

// A file that had to be created: the sensor is not asked, so there is no notify question, and
// the new file holds the defaults.
TEST(InteractiveFile, CreatedFileDoesNotAskTheSensor) {
    SensorMachine machine;
    ASSERT_EQ(machine.start({"--word", "0000"}).exit_status, 0);
    WdsetFolder folder;
    InteractiveRun run(machine, folder);
    run.answer("Sensitivity", "\x1b");
    run.answer("Configuration Completed?", "Y");
    ASSERT_TRUE(run.terminal->wait_exit());
    EXPECT_EQ(run.terminal->exit_code(), 0);
    EXPECT_EQ(read_file(folder.config), default_record_bytes());
    EXPECT_EQ(machine.live_word(), 0x0000);
}

// A save that the disk refuses (a file-size limit of 0 fails every write as a full disk does)
// ends with the write error and exit status 1 instead of passing for success.
TEST(InteractiveFile, FailedSaveEndsWithTheWriteError) {
    SensorMachine machine;
    WdsetFolder folder;
    write_file(folder.config, std::string(274, '\0'));
    // A shell sets the limit and becomes the program.
    PtyOptions options;
    options.argv = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\"", folder.program};
    options.environment["WARDEN_DOSVM"] = machine.path();
    InteractiveRun run(std::make_unique<PtyTerminal>(options));
    // Sensitivity page: turn the first switch on, leave the page, leave, save.
    run.answer("Sensitivity", "\r");
    run.answer("Low Level Disk I/O Control", "\x1b[D");
    run.terminal->wait_settled();
    run.terminal->send("\x1b");
    run.answer("Sensitivity", "\x1b");
    run.answer("Configuration Completed?", "Y");
    run.answer("Save the changes", "Y");
    ASSERT_TRUE(run.terminal->wait_exit());
    EXPECT_EQ(run.terminal->exit_code(), 1);
    EXPECT_NE(run.terminal->screen_text().find("Writing data to configuration file error."),
              std::string::npos)
        << run.terminal->screen_text();
}

} // namespace
