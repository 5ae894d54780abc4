// SPDX-License-Identifier: MIT
// What the machine's tests share beyond the test harness: the test resident (see
// test_resident.cpp) and the machine tool, run in a private machine with their standard error
// in their output.
#pragma once

#include "private_machine.h"
#include "process.h"

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

// Options for a program run in `machine`, its standard error merged into its output.
RunOptions in_machine(const std::string& machine = process_machine());

// A test resident in the machine of the test process that has printed its first line.
struct StartedResident {
    std::unique_ptr<ChildProcess> process;
    std::string first_line;
};
std::vector<std::string> resident_command(const std::string& name, const std::string& mode,
                                          const std::vector<std::string>& vectors);
StartedResident start_resident(const std::string& name, const std::string& mode,
                               const std::vector<std::string>& vectors);
// How many calls reached the handler of the test resident `name` (0 before it installed).
uint32_t calls_of(const char* name);
