// The start-up of the interactive mode when WARDEN.CFG cannot be made: the real wdset binary,
// standard output to a pipe, the faults real (an unprivileged user, a file-size limit).
#include "default_record.h"
#include "sensor_machine.h"
#include "wdset_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Neither an unwritable directory nor a read-only file can be made into WARDEN.CFG; the run
// ends with the create error and exit status 1, and a file that was there keeps its bytes.
TEST(StartupFault, FileThatCannotBeCreated) {
    for (bool file_there : {false, true}) {
        SCOPED_TRACE(file_there ? "read-only file" : "no file");
        WdsetFolder program(WdsetFolder::Placed::copied);
        ASSERT_EQ(chmod(program.directory.path.c_str(), 0755), 0); // nobody may enter, not write
        std::string old_contents(274, 'R');
        if (file_there) {
            write_file(program.config, old_contents);
            ASSERT_EQ(chmod(program.config.c_str(), 0644), 0);
        }
        TempDirectory machine_parent;
        std::string machine = machine_parent.file("machine");
        ASSERT_EQ(chmod(machine_parent.path.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(machine.c_str(), 0700), 0);
        ASSERT_EQ(chown(machine.c_str(), nobody_uid(), nobody_gid()), 0);

        RunOptions options;
        options.machine_directory = machine;
        options.as_nobody = true;
        RunResult result = run_program({program.program}, options);
        EXPECT_EQ(result.exit_status, 1) << result.err;
        EXPECT_EQ(result.out, "\nCreate configuration file error.");
        if (file_there) {
            EXPECT_EQ(read_file(program.config), old_contents);
        } else {
            EXPECT_FALSE(file_exists(program.config));
        }
    }
}

// A new file that takes fewer than 274 bytes ends in the write error and exit status 1; the
// part that was written remains.
TEST(StartupFault, WriteCutShort) {
    WdsetFolder program(WdsetFolder::Placed::copied);
    SensorMachine machine;
    RunOptions options = machine.options();
    options.file_size_limit = 100;
    RunResult result = run_program({program.program}, options);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.out, "\nWriting data to configuration file error.");
    std::string written = read_file(program.config);
    ASSERT_EQ(written.size(), 100u);
    EXPECT_EQ(written, default_record_bytes().substr(0, 100));
}

// WARDEN.CFG is looked for beside the program as it was invoked: by its full path, by a path
// relative to the working directory, or by a bare name found along PATH. The write cut short
// ends each run right after the file was made, which shows where it went.
TEST(StartupFault, FileGoesBesideTheProgramAsInvoked) {
    struct Case {
        const char* name;
        bool absolute;
        const char* invoked_as;
        bool through_path;
    };
    const Case cases[] = {
        {"full path", true, "", false},
        {"relative path", false, "sub/wdset", false},
        {"bare name", false, "wdset", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory folder;
        std::string sub = folder.file("sub");
        ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
        ASSERT_EQ(symlink(WDSET_BINARY, (sub + "/wdset").c_str()), 0);
        SensorMachine machine;
        RunOptions options = machine.options();
        options.file_size_limit = 100;
        options.working_directory = folder.path;
        options.invoked_as = c.invoked_as;
        if (c.through_path) {
            options.environment["PATH"] = folder.file("nowhere") + ":" + sub;
        }
        RunResult result = run_program({sub + "/wdset"}, options);
        EXPECT_EQ(result.exit_status, 1) << result.err;
        EXPECT_TRUE(file_exists(sub + "/WARDEN.CFG"));
        EXPECT_FALSE(file_exists(folder.file("WARDEN.CFG")));
    }
}

} // namespace
