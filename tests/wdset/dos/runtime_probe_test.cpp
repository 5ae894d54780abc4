// SPDX-License-Identifier: MIT
// The DOS run-time library and start-up, through PROBE.EXE in DOSBox: the program path from the
// environment block, the command tail split at blanks and tabs, formatted output exactly as the
// host C library renders it, the file functions, and interrupt calls through the INT instruction.
#include "dosbox_session.h"
#include "format_cases.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <sstream>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// A format case as the host C library renders it into the probe's line buffer of 200 bytes.
std::string host_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string host_line(const char* format, ...) {
    char line[200];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    return line;
}

std::vector<std::string> host_format_lines() {
    std::vector<std::string> lines;
#define FORMAT_CASE(...) lines.push_back(host_line(__VA_ARGS__));
    FORMAT_CASES
#undef FORMAT_CASE
    return lines;
}

class RuntimeProbe : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        session = new DosboxSession;
        session->install("PROBE.EXE", "TOOLS");
        session->recorded("TOOLS\\PROBE.EXE /one  two\t3 > TOOLS\\OUT.TXT", "PROBE");
        ASSERT_TRUE(session->run()) << session->log();
        output = lines_of(session->read_file("TOOLS/OUT.TXT").value_or(""));
    }
    static void TearDownTestSuite() {
        delete session;
        session = nullptr;
    }
    // The first line that starts with the key, without the key.
    static std::string fact(const std::string& key) {
        for (const std::string& line : output) {
            if (line.compare(0, key.size(), key) == 0) {
                return line.substr(key.size());
            }
        }
        return "(no line " + key + ")";
    }

    static DosboxSession* session;
    static std::vector<std::string> output;
};

DosboxSession* RuntimeProbe::session = nullptr;
std::vector<std::string> RuntimeProbe::output;

TEST_F(RuntimeProbe, ProgramPathArgumentsAndExitCode) {
    ASSERT_GE(output.size(), 4u);
    EXPECT_EQ(output[0], "path=C:\\TOOLS\\PROBE.EXE");
    EXPECT_EQ(output[1], "arg[/one]");
    EXPECT_EQ(output[2], "arg[two]");
    EXPECT_EQ(output[3], "arg[3]");
    EXPECT_EQ(session->exit_code("PROBE"), 3);
}

TEST_F(RuntimeProbe, FormatsAsTheHostLibraryDoes) {
    std::vector<std::string> expected = host_format_lines();
    ASSERT_GE(output.size(), 4 + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(output[4 + i], expected[i]) << "format case " << i;
    }
    EXPECT_EQ(fact("cut="), "abcd needed=8");
}

TEST_F(RuntimeProbe, FileFunctions) {
    EXPECT_EQ(fact("create="), "1 written=10 close=0");
    // A short read stops at the end of the file; positioning and writing in "r+b" work.
    EXPECT_EQ(fact("read="), "10 text=0123456789 at_end=0 seek=0 written=2 flush=0 close=0");
    EXPECT_EQ(fact("reread="), "10 text=0123XY6789 write_to_read_only=0");
    EXPECT_EQ(fact("missing="), "0");
    EXPECT_EQ(fact("append="), "0");
    EXPECT_EQ(session->read_file("PROBE.BIN"), "0123XY6789");
}

// INT 12h reports the memory size; plain DOS answers INT 21h AX=3300h by setting DL only.
TEST_F(RuntimeProbe, InterruptCalls) {
    EXPECT_EQ(fact("int12 ax="), "640");
    EXPECT_EQ(fact("int21 "), "bx=1234 dh=AB si=5678");
}

} // namespace
