// SPDX-License-Identifier: MIT
// Where the program path comes from: the invocation made absolute, a bare name through PATH.
#include "program_path.h"
#include "sensor_machine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void make_program(const std::string& path, mode_t mode) {
    write_file(path, "#!/bin/sh\n");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

TEST(ProgramPath, InvocationMadeAbsolute) {
    struct Case {
        const char* invoked_as;
        const char* expected;
    };
    const Case cases[] = {
        {"/opt/warden/wdset", "/opt/warden/wdset"},
        {"bin/wdset", "/home/user/bin/wdset"},
        {"./wdset", "/home/user/./wdset"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(absolute_program_path(c.invoked_as, "/usr/bin", "/home/user"), c.expected)
            << c.invoked_as;
    }
    EXPECT_EQ(absolute_program_path("bin/wdset", "", ""), "") << "no working directory";
}

// A bare name is the first executable file of that name along PATH; an empty entry is the
// working directory, and a PATH without it finds nothing.
TEST(ProgramPath, BareNameFollowsPath) {
    TempDirectory folder;
    std::string first = folder.file("first"), second = folder.file("second");
    ASSERT_EQ(mkdir(first.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(second.c_str(), 0755), 0);
    make_program(first + "/wdset", 0644); // not executable: skipped
    make_program(second + "/wdset", 0755);
    ASSERT_EQ(mkdir((first + "/tool").c_str(), 0755), 0); // a directory: skipped
    make_program(second + "/tool", 0755);

    std::string path = first + ":" + second;
    EXPECT_EQ(absolute_program_path("wdset", path, "/"), second + "/wdset");
    EXPECT_EQ(absolute_program_path("tool", path, "/"), second + "/tool");
    EXPECT_EQ(absolute_program_path("wdset", first, "/"), "");
    EXPECT_EQ(absolute_program_path("wdset", ":" + first, second), second + "/./wdset");
}

} // namespace
