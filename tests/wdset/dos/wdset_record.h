// SPDX-License-Identifier: MIT
// The bytes of WARDEN.CFG as the DOS tests build and check them.
#pragma once

#include "config_record.h"
#include "default_record.h"

#include <cstring>
#include <string>

inline ConfigRecord default_record() {
    return as_record<ConfigRecord>(default_record_bytes());
}

// Bytes that no default holds, for fields that must come back as they were.
inline std::string pattern_bytes(size_t count, int seed) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes += char((i * 37 + size_t(seed)) % 251 + 1);
    }
    return bytes;
}
