// The bytes of WARDEN.CFG as the DOS tests build and check them.
#pragma once

#include "config_record.h"

#include <cstring>
#include <string>

inline ConfigRecord default_record() {
    ConfigRecord record;
    std::memset(&record, 0, sizeof record);
    record.flags = DEFAULT_FLAGS;
    std::strcpy(record.warning_message, "Contact a Software Engineer for Help.");
    return record;
}

inline std::string record_bytes(const ConfigRecord& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Bytes that no default holds, for fields that must come back as they were.
inline std::string pattern_bytes(size_t count, int seed) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes += char((i * 37 + size_t(seed)) % 251 + 1);
    }
    return bytes;
}
