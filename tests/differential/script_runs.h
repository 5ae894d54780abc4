// SPDX-License-Identifier: MIT
// One key script run on each platform: the Linux wdset in a pseudo-terminal with the sensor
// stand-in, and WDSET.EXE in DOSBox with the key feeder and the DOS sensor, many scripts to one
// DOSBox start. Each run gives what the user saw at every key read and what it left behind.
#pragma once

#include "key_script.h"
#include "shown_dump.h"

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

// What a run left behind, on either platform.
struct RunEnd {
    std::optional<int> exit_status;
    std::optional<std::string> config;  // WARDEN.CFG afterwards; none when there is none
    std::optional<SensorReport> sensor; // none without a sensor
    std::string trouble;                // what went wrong with the run itself
};

// The screen before the first step and after each step the program lived through.
struct TerminalRun {
    std::vector<ShownScreen> screens;
    RunEnd end;
};

// The key feeder's dump at each key read, kept as the PC's bytes until compared.
struct PcRun {
    std::vector<ScreenDump> dumps;
    bool mono = false;
    RunEnd end;
};

TerminalRun run_on_linux(const KeyScript& script);
// The scripts of one display kind in one DOSBox start; one run for each, in order.
std::vector<PcRun> run_on_dos(const std::vector<KeyScript>& scripts, bool mono);
