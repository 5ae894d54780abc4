// SPDX-License-Identifier: MIT
// The platform's software-interrupt call: the real INT instruction on DOS, the virtual DOS
// machine on Linux.
#pragma once

#include "registers.h"

void call_interrupt(uint8_t number, Registers& registers);
