// SPDX-License-Identifier: MIT
// Following the vector chain of an interrupt call.
#include "interrupt_call.h"

#include "interrupt_numbers.h"
#include "machine.h"
#include "memory_layout.h"
#include "platform.h"
#include "resident_link.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace dosvm {

namespace {

constexpr int DEFAULT_TIMEOUT_MS = 250;
constexpr uint8_t CTRL_BREAK_OFF = 0;
constexpr uint16_t CONVENTIONAL_MEMORY_KIB = 640;

int timeout_from_environment() {
    long value = atol(platform::environment("WARDEN_DOSVM_TIMEOUT_MS").c_str());
    return value > 0 && value < 600000 ? int(value) : DEFAULT_TIMEOUT_MS;
}

std::atomic<int>& timeout_setting() {
    static std::atomic<int> setting{timeout_from_environment()};
    return setting;
}

// Asks the resident behind `block`; true when it answered, with its registers in `registers`.
// When it passed the call on, `registers` hold what its handler left in them; when it could
// not be reached, refused or did not answer in time, they are as they were.
bool served_by_resident(const HandlerBlock& block, uint8_t number, Registers& registers) {
    // The name is copied out first: the memory is shared and may change under us.
    char owner[NAME_CAPACITY];
    memcpy(owner, block.owner, NAME_CAPACITY);
    owner[NAME_CAPACITY - 1] = 0;
    wire::Reply reply;
    if (!ask_resident(owner, wire::Command::interrupt, number, call_timeout_ms(), reply, registers))
        return false;
    if (reply.outcome == wire::Outcome::answered || reply.outcome == wire::Outcome::passed_on)
        registers = reply.registers;
    return reply.outcome == wire::Outcome::answered;
}

} // namespace

int call_timeout_ms() {
    return timeout_setting().load();
}
void set_call_timeout_ms(int milliseconds) {
    timeout_setting().store(milliseconds);
}

void serve_dos_stub(uint8_t number, Registers& registers) {
    if (number == INTERRUPT_DOS && registers.ax == 0x3300)
        registers.dl = CTRL_BREAK_OFF;
    else if (number == INTERRUPT_MEMORY_SIZE)
        registers.ax = CONVENTIONAL_MEMORY_KIB;
}

void call_interrupt(uint8_t number, Registers& registers) {
    std::string error;
    if (!open_machine(error)) {
        serve_dos_stub(number, registers);
        return;
    }
    walk_chain(number, [&](FarPointer handler, HandlerBlock* block) {
        int stub = dos_stub_number(handler);
        if (stub >= 0)
            serve_dos_stub(uint8_t(stub), registers);
        return block && !served_by_resident(*block, number, registers);
    });
}

} // namespace dosvm
