// Following the vector chain of an interrupt call.
#include "interrupt_call.h"

#include "machine.h"
#include "memory_layout.h"
#include "platform.h"
#include "resident_link.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace dosvm {

namespace {

constexpr int default_timeout_ms = 250;
constexpr uint8_t ctrl_break_off = 0;
constexpr uint16_t conventional_memory_kib = 640;

int timeout_from_environment() {
    long value = atol(platform::environment("WARDEN_DOSVM_TIMEOUT_MS").c_str());
    return value > 0 && value < 600000 ? int(value) : default_timeout_ms;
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
    char owner[name_capacity];
    memcpy(owner, block.owner, name_capacity);
    owner[name_capacity - 1] = 0;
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
    if (number == 0x21 && registers.ax == 0x3300)
        registers.dl = ctrl_break_off;
    else if (number == 0x12)
        registers.ax = conventional_memory_kib;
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
