// SPDX-License-Identifier: MIT
// The machine's memory taken as found, however damaged: arbitrary words in the allocator's state
// and block directory, arbitrary vectors, handler blocks anywhere with arbitrary chains. Taking
// or finding a block gives one that lies wholly in the arena (or none), changes nothing but the
// header and that block, and is found again under its names; an interrupt call follows any chain
// to its end and changes no memory at all.
#include "fuzz_machine.h"
#include "interrupt_call.h"
#include "interrupt_numbers.h"
#include "memory_layout.h"

using namespace dosvm;

namespace {

const uint32_t HEADER = linear(BIOS_SEGMENT, 0);
const char* const NAMES[] = {"fuzz", "ORRA", "mailbox", "name", "a", "sensor-1"};

void patch_word(uint32_t address, uint32_t value) {
    memcpy(memory() + address, &value, sizeof value);
}

// A handler block image at a paragraph, with the vector it replaced.
void plant_handler_block(uint32_t paragraph, uint32_t replaced, const char* owner) {
    uint32_t address = paragraph * 16;
    if (address + sizeof(HandlerBlock) > MEMORY_SIZE)
        return;
    HandlerBlock block = {};
    memcpy(block.magic, HANDLER_MAGIC, sizeof block.magic);
    store_name(block.owner, owner);
    block.replaced = replaced;
    memcpy(memory() + address, &block, sizeof block);
}

// Damages the machine as the case says: each patch names a place and a 32-bit value.
void damage(FuzzInput& input) {
    while (input.size > 0) {
        uint8_t kind = input.byte();
        uint16_t place = input.word();
        uint32_t value = input.dword();
        switch (kind % 4) {
        case 0:
            patch_word(HEADER + (place % (sizeof(MachineHeader) / 4)) * 4, value);
            break;
        case 1:
            patch_word((place % 256) * 4, value);
            break;
        case 2:
            plant_handler_block(place, value, NAMES[kind / 4 % 6]);
            break;
        default:
            patch_word(HEADER + (place % (sizeof(MachineHeader) / 4)) * 4,
                       ARENA_FIRST_PARAGRAPH + value % (ARENA_END_PARAGRAPH * 2));
        }
    }
}

bool inside_arena(FarPointer block, uint16_t size) {
    uint32_t start = linear(block);
    return block.offset == 0 && block.segment >= ARENA_FIRST_PARAGRAPH &&
           start + size <= ARENA_END_PARAGRAPH * 16;
}

// Every byte outside the header and [first, end) is as it was.
bool unchanged_outside(const std::vector<uint8_t>& before, uint32_t first, uint32_t end) {
    const uint8_t* now = memory();
    uint32_t header_end = HEADER + sizeof(MachineHeader);
    for (uint32_t at = 0; at < MEMORY_SIZE; at += 4096) {
        uint32_t stop = at + 4096;
        if (memcmp(now + at, before.data() + at, 4096) == 0)
            continue;
        for (uint32_t i = at; i < stop; i++) {
            bool allowed = (i >= HEADER && i < header_end) || (i >= first && i < end);
            if (!allowed && now[i] != before[i])
                return false;
        }
    }
    return true;
}

void check_allocation(const char* owner, const char* tag, uint16_t size) {
    static std::vector<uint8_t> before;
    before.assign(memory(), memory() + MEMORY_SIZE);
    FarPointer block = allocate(owner, tag, size);
    if (block == FarPointer{}) {
        FUZZ_CHECK(unchanged_outside(before, 0, 0));
        return;
    }
    FUZZ_CHECK(inside_arena(block, size));
    uint32_t start = linear(block);
    FUZZ_CHECK(unchanged_outside(before, start, start + (uint32_t(size) + 15) / 16 * 16));
    FUZZ_CHECK(find_block(owner, tag) == block);
}

void check_interrupt_calls() {
    static std::vector<uint8_t> before;
    before.assign(memory(), memory() + MEMORY_SIZE);
    for (uint8_t number : {INTERRUPT_DOS, INTERRUPT_MEMORY_SIZE, INTERRUPT_NETWORK}) {
        Registers registers = {};
        registers.ax = 0x3300;
        call_interrupt(number, registers);
    }
    FUZZ_CHECK(memcmp(memory(), before.data(), MEMORY_SIZE) == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    open_fuzz_machine();
    set_call_timeout_ms(20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    uint8_t names = input.byte();
    uint16_t block_size = input.word();
    damage(input);
    const char* owner = NAMES[names % 6];
    const char* tag = NAMES[names / 6 % 6];
    FarPointer found = find_block(owner, tag);
    if (found != FarPointer{})
        FUZZ_CHECK(inside_arena(found, 1));
    check_allocation(owner, tag, block_size);
    check_interrupt_calls();
    restore_pristine_memory();
    return 0;
}
