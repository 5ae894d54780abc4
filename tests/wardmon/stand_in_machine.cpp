#include "stand_in_machine.h"

#include "interrupt_call.h"
#include "machine.h"
#include "orra_handshake.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>

Result orratsr(const std::string& args, const std::string& streams) {
    std::string command = std::string(ORRATSR) + " " + args + " " + streams;
    FILE* pipe = popen(command.c_str(), "r");
    Result run{-1, ""};
    char buffer[512];
    size_t n;
    // Reads to the end of the output before pclose, so the command cannot block on a full pipe
    // while being waited for.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

Registers check_request() {
    Registers regs{};
    regs.ax = CHECK_REQUEST;
    dosvm::call_interrupt(0x2A, regs);
    return regs;
}

void StandInMachineTest::SetUp() {
    char pattern[] = "/tmp/orratsr-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    setenv("WARDEN_DOSVM", pattern, 1);
    std::string error;
    ASSERT_TRUE(dosvm::open_machine(error)) << error;
    // A process keeps the first machine it opened: each test runs in a process of its own.
    ASSERT_EQ(dosvm::opened_directory(), directory) << "run one test per process, as ctest does";
}

void StandInMachineTest::TearDown() {
    orratsr("stop"); // whatever the test left running
    std::filesystem::remove_all(directory);
}
