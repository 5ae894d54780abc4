// SPDX-License-Identifier: MIT
// The platform's way of opening WARDEN.CFG: plain fopen on DOS; on Linux an open that never
// blocks, follows no link another user planted, and takes only a regular file.
#pragma once

#include <stdio.h>

// Opens the configuration file `name` as fopen does with "r+b" or "wb"; null when it cannot be
// opened, or is not a file WDSET may use.
FILE* open_config_file(const char* name, const char* mode);
