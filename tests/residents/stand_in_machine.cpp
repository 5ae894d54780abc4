// SPDX-License-Identifier: MIT
#include "stand_in_machine.h"

#include "interrupt_call.h"
#include "machine.h"
#include "orra_handshake.h"

#include "private_machine.h"

#include <sstream>

RunResult orratsr(const std::string& args, bool merge_error,
                  const decltype(RunOptions::environment)& environment) {
    std::vector<std::string> argv = {ORRATSR};
    std::istringstream words(args);
    for (std::string word; words >> word;)
        argv.push_back(word);
    RunOptions options;
    options.machine_directory = process_machine();
    options.merge_error = merge_error;
    options.environment = environment;
    options.timeout_ms = 60000;
    return run_program(argv, options);
}

Registers check_request() {
    // Zeroed, so bx stays 0 when no resident answers.
    Registers regs{};
    regs.ax = CHECK_REQUEST;
    dosvm::call_interrupt(0x2A, regs);
    return regs;
}

void StandInMachineTest::SetUp() {
    process_machine();
    std::string error;
    ASSERT_TRUE(dosvm::open_machine(error)) << error;
}

void StandInMachineTest::TearDown() {
    // With nothing installed this exits 1, which is ignored.
    orratsr("stop"); // whatever the test left running
}
