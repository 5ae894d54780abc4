// SPDX-License-Identifier: MIT
// Random key scripts for running WDSET on both platforms alike: each key in the bytes a terminal
// sends for it and as the key word the PC's keyboard BIOS holds for it, with a starting
// WARDEN.CFG, a sensor word and a display, all drawn from one seed.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

struct ScriptKey {
    std::string name;           // for messages: "Up (SS3)", "F11", "y", ...
    std::string terminal_bytes; // what a terminal sends
    // What the BIOS buffer gets on the PC; none for terminal bytes that are no key at all
    // (malformed UTF-8, sequences of keys the PC lacks).
    std::optional<uint16_t> bios_word;
    bool delivered; // whether WDSET's key read returns it (on both platforms)
};

// Keys sent together, as type-ahead; a lone Esc only ever comes last, so that it stays the Esc
// key on a terminal instead of Alt with what follows.
using ScriptStep = std::vector<ScriptKey>;

enum class StartFile { missing, standard, short_file, long_file, odd_bytes };

struct KeyScript {
    int number;
    StartFile start_file;
    std::optional<uint16_t> sensor_word; // none: no sensor runs
    bool mono;
    std::vector<ScriptStep> steps;
};

// The bytes of WARDEN.CFG a script starts from; none for a missing file.
std::optional<std::string> start_file_bytes(StartFile kind);
const char* start_file_name(StartFile kind);

// The script of the given number from a seed: the same seed and number give the same script.
KeyScript generate_script(uint32_t seed, int number);

// The number of keys the program reads in the first `steps` steps.
size_t delivered_keys(const KeyScript& script, size_t steps);
// The key words for the key feeder, in order.
std::vector<uint16_t> bios_words(const KeyScript& script);
// One line naming the script's start and every step, for messages.
std::string describe(const KeyScript& script);
