// SPDX-License-Identifier: MIT
// The harness's process runner on the two ways a run can fail to end by itself: a program that
// leaves a process behind holding its output, and one that never ends.
#include "process.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

TEST(RunProgram, AProcessLeftBehindDoesNotHoldTheRunOpen) {
    auto started = Clock::now();
    RunResult run =
        run_program({"/bin/sh", "-c", "sleep 10 & echo out; echo err >&2; exit 3"}, RunOptions{});
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 3);
    EXPECT_EQ(run.out, "out\n");
    EXPECT_EQ(run.err, "err\n");
}

TEST(RunProgram, AProgramPastItsTimeoutIsKilledAndSaysSo) {
    RunOptions options;
    options.timeout_ms = 300;
    options.merge_error = true;
    options.environment = {{"WARDEN_GREETING", "hello"}};
    RunResult run = run_program(
        {"/bin/sh", "-c", "echo $WARDEN_GREETING; echo err >&2; exec sleep 30"}, options);
    EXPECT_TRUE(run.timed_out);
    EXPECT_EQ(run.exit_status, -1);
    EXPECT_EQ(run.out, "hello\nerr\n");
}

} // namespace
