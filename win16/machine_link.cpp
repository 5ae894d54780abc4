// SPDX-License-Identifier: MIT
// The layer's link to the DOS machine: its memory and its real-mode interrupt chain.
#include "machine_link.h"

#include <stdio.h>

#include <string>

#include "interrupt_call.h"
#include "machine.h"

namespace {

// Opens the DOS machine on the first request, then hands out its memory or passes interrupts to
// it; both public functions return false when the opening failed.
bool open_machine_once() {
    static int opened = -1;
    // -1 means not tried yet; a failure is kept as 0, so it is neither tried nor reported again.
    if (opened < 0) {
        std::string error;
        opened = dosvm::open_machine(error) ? 1 : 0;
        if (!opened)
            fprintf(stderr, "No DOS machine: %s\n", error.c_str());
    }
    return opened == 1;
}

} // namespace

bool win16_open_machine_memory(uint8_t** memory, size_t* size) {
    if (!open_machine_once())
        return false;
    *memory = dosvm::memory();
    *size = dosvm::MEMORY_SIZE;
    return true;
}

bool win16_pass_to_real_mode(uint8_t number, Registers* regs) {
    if (!open_machine_once())
        return false;
    dosvm::call_interrupt(number, *regs);
    return true;
}
