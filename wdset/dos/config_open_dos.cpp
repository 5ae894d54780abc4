// SPDX-License-Identifier: MIT
// On DOS the configuration file is opened as the run-time library opens any file.
#include "config_open.h"

FILE* open_config_file(const char* name, const char* mode) {
    return fopen(name, mode);
}
