// The ground of the ORRA TSR stand-in's tests: its command run as a process, and a test with a
// DOS machine of its own whose stand-in is stopped afterwards.
#pragma once

#include "registers.h"

#include <gtest/gtest.h>

#include <string>

struct Result {
    int status;
    std::string output;
};

// Runs `orratsr ARGS` and gives its exit status and its output: by default standard output and
// standard error together, or what the shell redirections STREAMS leave on standard output.
Result orratsr(const std::string& args, const std::string& streams = "2>&1");

// The registers of the resident's answer to the check, asked as Wardmon asks it.
Registers check_request();

class StandInMachineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string directory;
};
