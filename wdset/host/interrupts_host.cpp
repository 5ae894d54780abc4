// SPDX-License-Identifier: MIT
// WDSET's software interrupts on Linux: the call follows the virtual DOS machine's vector table
// to whatever resident hooked it, or gets the plain DOS answer.
#include "interrupts.h"

#include "interrupt_call.h"
#include "machine.h"

#include <stdio.h>

#include <string>

namespace {

// A machine that cannot be used (a folder on the way that others may change, a damaged memory)
// gives every call the plain DOS answer, so the sensor looks absent though it may run. Why goes
// once on standard error, on a line of its own before the program's message.
void report_unusable_machine() {
    static const bool reported = [] {
        std::string error;
        if (!dosvm::open_machine(error))
            fprintf(stderr, "wdset: %s\n", error.c_str());
        return true;
    }();
    (void)reported;
}

} // namespace

void call_interrupt(uint8_t number, Registers& registers) {
    report_unusable_machine();
    dosvm::call_interrupt(number, registers);
}
