// SPDX-License-Identifier: MIT
// What every fuzz target shares: a property check that stops the run as a finding, and a reader
// that takes the fields of a case from the fuzzer's bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

[[noreturn]] inline void property_failed(const char* what, const char* file, int line) {
    fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
    abort();
}

// Unlike assert, kept in every build: the property is what the target is for.
#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? (void)0 : property_failed(#condition, __FILE__, __LINE__))

// Reads a case's fields from the front of the input; past its end every field reads as zero.
struct FuzzInput {
    const uint8_t* data;
    size_t size;

    uint8_t byte() {
        if (size == 0)
            return 0;
        size--;
        return *data++;
    }
    uint16_t word() {
        uint16_t low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }
    uint32_t dword() {
        uint32_t low = word();
        return low | uint32_t(word()) << 16;
    }
    // Up to `count` bytes, fewer when the input ends first.
    std::string bytes(size_t count) {
        size_t taken = count < size ? count : size;
        std::string text(reinterpret_cast<const char*>(data), taken);
        data += taken;
        size -= taken;
        return text;
    }
    std::string rest() { return bytes(size); }
};
