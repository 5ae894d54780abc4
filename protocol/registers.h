// SPDX-License-Identifier: MIT
// The register set that crosses an interrupt call: the general registers with their 8-bit
// halves, as a real-mode handler sees them. Pure data, shared by every platform.
#pragma once

#include <stdint.h>

struct Registers {
    union {
        uint16_t ax;
        struct {
            uint8_t al, ah;
        };
    };
    union {
        uint16_t bx;
        struct {
            uint8_t bl, bh;
        };
    };
    union {
        uint16_t cx;
        struct {
            uint8_t cl, ch;
        };
    };
    union {
        uint16_t dx;
        struct {
            uint8_t dl, dh;
        };
    };
    uint16_t si;
    uint16_t di;
};
