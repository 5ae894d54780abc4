// One key script run on each platform: the Linux wdset in a pseudo-terminal with the sensor
// stand-in, and WDSET.EXE in DOSBox with the key feeder and the DOS sensor, many scripts to one
// DOSBox start. Each run gives what the user saw at every key read and what it left behind.
#pragma once

#include "key_script.h"
#include "shown_screen.h"

#include <optional>
#include <string>
#include <vector>

struct SensorReport {
    unsigned word;
    unsigned set_calls;
    unsigned confirmations;
    bool operator==(const SensorReport&) const = default;
};

// Exit status of a run that still waited for a key when its script ran out (the key feeder's).
const int OUT_OF_KEYS = 254;

struct RunOutcome {
    // Linux: the screen before the first step and after each step the program lived through.
    // DOS: the screen at each key read.
    std::vector<ShownScreen> screens;
    std::optional<int> exit_status;
    std::optional<std::string> config;  // WARDEN.CFG afterwards; none when there is none
    std::optional<SensorReport> sensor; // none without a sensor
    std::string trouble;                // what went wrong with the run itself
};

RunOutcome run_on_linux(const KeyScript& script);
// The scripts of one display kind in one DOSBox start; one outcome for each, in order.
std::vector<RunOutcome> run_on_dos(const std::vector<KeyScript>& scripts, bool mono);
