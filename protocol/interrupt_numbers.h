// SPDX-License-Identifier: MIT
// The software interrupts of the PC that the programs, the residents and the machine meet on, by
// number: one definition for WDSET's core and both its platforms, Wardmon and win16, the
// stand-ins and the machine's DOS stub.
#pragma once

#include <stdint.h>

const uint8_t INTERRUPT_BIOS_VIDEO = 0x10;    // INT 10h: video mode, cursor
const uint8_t INTERRUPT_MEMORY_SIZE = 0x12;   // INT 12h: conventional memory in KiB, in AX
const uint8_t INTERRUPT_BIOS_KEYBOARD = 0x16; // INT 16h: key reads
const uint8_t INTERRUPT_DOS = 0x21;           // INT 21h: the DOS services
const uint8_t INTERRUPT_NETWORK = 0x2A;       // INT 2Ah: network and critical sections
const uint8_t INTERRUPT_DPMI = 0x31;          // INT 31h: the DPMI services of Windows
