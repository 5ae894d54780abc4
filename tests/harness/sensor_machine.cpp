// SPDX-License-Identifier: MIT
#include "sensor_machine.h"

#include <stdlib.h>

#ifndef WARDSENSOR_BINARY
#error "WARDSENSOR_BINARY names the built wardsensor"
#endif

namespace {

// Runs the wardsensor binary, either in a SensorMachine's own machine or in that of the test
// process. The calls meet in run_sensor, which puts the binary's path before the arguments, while
// the options decide the machine.
RunResult run_sensor(const std::vector<std::string>& arguments, const RunOptions& options) {
    std::vector<std::string> command = {WARDSENSOR_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command, options);
}

} // namespace

// The destructor's body runs before the base class is destroyed, so the private machine still
// exists for the stop command.
SensorMachine::~SensorMachine() {
    sensor({"stop"});
}

RunResult SensorMachine::sensor(const std::vector<std::string>& arguments) const {
    return run_sensor(arguments, options());
}

RunResult SensorMachine::start(const std::vector<std::string>& extra) const {
    std::vector<std::string> arguments = {"start"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return sensor(arguments);
}

long SensorMachine::live_word() const {
    RunResult status = sensor({"status"});
    if (status.exit_status != 0 || status.out.size() < 4)
        return -1;
    // The first four characters are read as hexadecimal, so "00FF" gives 255.
    return strtol(status.out.substr(0, 4).c_str(), nullptr, 16);
}

RunResult process_sensor(const std::vector<std::string>& arguments) {
    RunOptions options;
    options.machine_directory = process_machine();
    return run_sensor(arguments, options);
}
