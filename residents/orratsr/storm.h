// SPDX-License-Identifier: MIT
// A storm of alerts from the ORRA TSR stand-in: many infected diskettes reported one after the
// other at random moments, as a busy diskette drive would, so that the monitor's handling of
// alerts that arrive while a box is shown (and while one is being closed) can be seen.
#pragma once

#include <stdint.h>
#include <stdio.h>

// Where the storm writes: the mailbox (byte 0 the state, bytes 1 and 2 the name offset) and
// a name area of the mailbox's segment, which it splits into slots so that a name being shown
// is never overwritten by the next one.
struct StormArea {
    uint8_t* mailbox;
    uint8_t* names;       // first byte of the name area
    uint16_t name_offset; // its offset within the mailbox's segment
    uint16_t name_size;   // its size in bytes
};

struct StormSettings {
    unsigned count = 0;
    uint32_t seed = 0;
    unsigned max_gap_ms = 20;         // each alert waits a random 0 to this many ms
    unsigned take_timeout_ms = 30000; // how long an alert may stay untaken, a box shown
};

// Watches the state byte until `done` holds for it; false when the timeout runs out first.
bool watch_state(const uint8_t* state, unsigned timeout_ms, bool (*done)(uint8_t));

// Reads "K [--seed N] [--gap MS] [--timeout MS]"; false (with the usage on standard error)
// on anything else. Without --seed the seed is drawn at random.
bool parse_storm_arguments(int argc, char** argv, StormSettings& settings);

// Raises settings.count alerts, each once the one before has left the mailbox (taken by a
// monitor, or lost), after a random gap: state 1, or a name and then state 2. A name is stored
// only while byte 0 is 0, since the name and its offset must stay in place while an alert is
// pending or shown; state 1 is stored whatever byte 0 holds, also while a box is shown.
// Writes one line per alert to `out` ("N STATE NAME BEFORE": NAME is "-" for state 1, BEFORE
// the value byte 0 held when the state was stored, in hex), then a summary line. Returns 0, or
// 1 when an alert was not taken within the timeout (the storm stops there).
int run_storm(const StormArea& area, const StormSettings& settings, FILE* out);
