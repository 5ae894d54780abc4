// SPDX-License-Identifier: MIT
// A private machine with the WARDEN Sensor stand-in (wardsensor) in it for as long as the
// object lives; the sensor is stopped on the way out (one that ignores the request gets
// SIGTERM from its own stop command), also when a test fails.
#pragma once

#include "private_machine.h"

#include <string>
#include <vector>

class SensorMachine : public PrivateMachine {
  public:
    SensorMachine() = default;
    ~SensorMachine();

    // wardsensor with the arguments, in this machine.
    RunResult sensor(const std::vector<std::string>& arguments) const;
    RunResult start(const std::vector<std::string>& extra = {}) const;
    // The live word as `wardsensor status` prints it, -1 when none is installed.
    long live_word() const;
};

// wardsensor with the arguments in the machine of the test process (process_machine()).
RunResult process_sensor(const std::vector<std::string>& arguments);
