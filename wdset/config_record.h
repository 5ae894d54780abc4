// SPDX-License-Identifier: MIT
// The configuration record of the WARDEN Sensor and the life of its file WARDEN.CFG.
#pragma once

#include <stdio.h>

#include "config_record_layout.h"

// Program-wide state, one instance each for the whole run.
extern ConfigRecord working_record;
extern ConfigRecord baseline_record;
extern FILE* config_file;
extern bool sensor_present;

// Opens or creates WARDEN.CFG beside the program; ends the program with status 1 when the file
// can be neither opened nor created and written.
void load_config(const char* program_path);
bool record_changed();
// Rewrites the record at the start of config_file; false when positioning or writing failed.
bool save_config();
// Closes config_file; false when putting out what was still buffered, or the close, failed.
bool close_config();
