// SPDX-License-Identifier: MIT
// A virtual DOS machine of the fuzz target's own, in a fresh private directory, and a copy of
// its memory as it was when opened, from which every case starts.
#pragma once

#include "fuzz_support.h"
#include "machine.h"

#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

inline std::vector<uint8_t>& pristine_memory() {
    static std::vector<uint8_t> copy;
    return copy;
}

// In memory (/dev/shm), since every case rewrites the whole of it.
inline void open_fuzz_machine() {
    static char directory[] = "/dev/shm/warden-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(directory) != nullptr);
    atexit([] { std::filesystem::remove_all(directory); }); // a run leaves no machine behind
    setenv("WARDEN_DOSVM", directory, 1);
    std::string error;
    if (!dosvm::open_machine(error)) {
        fprintf(stderr, "%s\n", error.c_str());
        abort();
    }
    pristine_memory().assign(dosvm::memory(), dosvm::memory() + dosvm::MEMORY_SIZE);
}

inline void restore_pristine_memory() {
    memcpy(dosvm::memory(), pristine_memory().data(), dosvm::MEMORY_SIZE);
}
