// SPDX-License-Identifier: MIT
// The INT 2Ah handshake between the ORRA TSR and Wardmon: AX = CHECK_REQUEST asks the resident
// program to identify itself; it answers BX = CHECK_ANSWER, CX:DX = its mailbox.
// CHECK_REQUEST has AH = 4Fh, which no DOS or network service of INT 2Ah uses (they take AH
// 00h to 06h and 80h to 84h); CHECK_ANSWER is nonzero, since BX enters as 0 and a handler
// that ignores the call leaves it so. One definition, shared by both sides.
#pragma once

#include <stdint.h>

#include "interrupt_numbers.h"
const uint8_t CHECK_INTERRUPT = INTERRUPT_NETWORK;
const uint16_t CHECK_REQUEST = 0x4F52; // "OR"
const uint16_t CHECK_ANSWER = 0x5241;  // "RA"

static_assert(CHECK_ANSWER != 0, "BX enters the call as 0");
