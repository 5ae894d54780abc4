// SPDX-License-Identifier: MIT
// WDSET's software interrupts on Linux: the call follows the virtual DOS machine's vector table
// to whatever resident hooked it, or gets the plain DOS answer.
#include "interrupts.h"

#include "interrupt_call.h"

void call_interrupt(uint8_t number, Registers& registers) {
    dosvm::call_interrupt(number, registers);
}
