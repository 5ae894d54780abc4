// SPDX-License-Identifier: MIT
// The layer's two ways into the DOS machine, behind one seam.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "registers.h"

// Opens the machine and gives its conventional memory; false (with a report to standard error)
// when there is no usable machine.
bool win16_open_machine_memory(uint8_t** memory, size_t* size);

// INT n to the real-mode handler that the machine's vector table names; false when there is no
// machine to reach.
bool win16_pass_to_real_mode(uint8_t number, Registers* regs);
