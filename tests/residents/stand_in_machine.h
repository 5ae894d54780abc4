// SPDX-License-Identifier: MIT
// The ground of the ORRA TSR stand-in's tests: its command run as a process, and a test with a
// DOS machine of its own whose stand-in is stopped afterwards.
#pragma once

#include "process.h"
#include "registers.h"

#include <gtest/gtest.h>

#include <string>

// Runs orratsr with the arguments (words separated by spaces) in the test's machine and gives
// its exit status and its output: standard error within it, or apart when `merge_error` is false.
// `environment` changes the test's own environment for the run (RunOptions::environment).
RunResult orratsr(const std::string& args, bool merge_error = true,
                  const decltype(RunOptions::environment)& environment = {});

// The registers of the resident's answer to the check, asked as Wardmon asks it.
Registers check_request();

// A test whose process has a machine of its own (ctest runs each test in a process of its
// own); the stand-in it started is stopped afterwards.
class StandInMachineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};
