// SPDX-License-Identifier: MIT
// How the machine keeps its own records in conventional memory: a header in the BIOS area
// (the allocator's state and its directory of blocks) and the handler blocks that a resident's
// vectors point at. Shared by the client and the resident side; every field that two processes
// may change at once is a 32-bit word accessed atomically.
#pragma once

#include "machine.h"

#include <atomic>

namespace dosvm {

constexpr char MACHINE_MAGIC[8] = {'W', 'A', 'R', 'D', 'N', 'V', 'M', '1'};
constexpr char HANDLER_MAGIC[8] = {'W', 'D', 'V', 'M', 'H', 'O', 'O', 'K'};
constexpr unsigned NAME_CAPACITY = 16; // 15 characters and the terminating zero
// A vector chain longer than this is taken to loop, and is followed no further.
constexpr int LONGEST_CHAIN = 32;

// The machine header lies at F000:0000; the DOS stubs lie at F000:FF00 + interrupt number, each
// one IRET byte, as in a ROM.
constexpr uint16_t BIOS_SEGMENT = 0xF000;
constexpr uint16_t DOS_STUB_BASE = 0xFF00;
constexpr uint8_t IRET_OPCODE = 0xCF;

// Residents' data is taken from paragraphs 1000h to 9FFFh, above the memory DOS itself uses
// and below the 640 KiB line.
constexpr uint32_t ARENA_FIRST_PARAGRAPH = 0x1000;
constexpr uint32_t ARENA_END_PARAGRAPH = 0xA000;

constexpr uint32_t paragraphs_for(uint32_t size) {
    return (size + 15) / 16;
}

enum BlockState : uint32_t {
    block_free = 0,
    block_claimed = 1,
    block_ready = 2,
    block_retired = 3
};

struct BlockEntry {
    uint32_t state;
    uint16_t segment;
    uint16_t size;
    char owner[NAME_CAPACITY];
    char tag[NAME_CAPACITY];
};

constexpr unsigned BLOCK_DIRECTORY_SIZE = 64;

struct MachineHeader {
    char magic[8];
    uint32_t next_paragraph;
    uint32_t padding; // puts the directory on a 16-byte boundary
    BlockEntry blocks[BLOCK_DIRECTORY_SIZE];
};

// What a resident's hooked vector points at. `replaced` is the vector it replaced, kept here as
// a real resident program keeps the old vector in its own memory, so that its chain can still be
// followed when the program itself is gone.
struct HandlerBlock {
    char magic[8];
    char owner[NAME_CAPACITY];
    uint8_t interrupt;
    uint8_t reserved[3];
    uint32_t replaced;
};

constexpr uint32_t pack(FarPointer address) {
    return uint32_t(address.segment) << 16 | address.offset;
}
constexpr FarPointer unpack(uint32_t word) {
    return {uint16_t(word >> 16), uint16_t(word)};
}

inline std::atomic_ref<uint32_t> shared_word(uint32_t& word) {
    return std::atomic_ref<uint32_t>(word);
}

inline MachineHeader& machine_header() {
    return *reinterpret_cast<MachineHeader*>(memory() + linear(BIOS_SEGMENT, 0));
}

// The handler block at `address`, or null when none lies there.
HandlerBlock* handler_block_at(FarPointer address);

// Follows the vector chain of interrupt `number`: `visit(address, block)` sees each handler
// address in turn with the handler block that lies there (null when none does: a DOS stub,
// 0000:0000 or anything else, where the chain ends) and returns false to stop early. At most
// LONGEST_CHAIN steps, so a chain that loops ends too.
template <class Visit> void walk_chain(uint8_t number, Visit&& visit) {
    FarPointer handler = read_vector(number);
    for (int step = 0; step < LONGEST_CHAIN; ++step) {
        HandlerBlock* block = handler_block_at(handler);
        if (!visit(handler, block) || !block)
            return;
        handler = unpack(shared_word(block->replaced).load());
    }
}

// True when `name` is a usable resident or block name: 1 to 15 letters, digits, '-' or '_'.
bool valid_name(const char* name);

// Stores a valid name zero-padded into a name field.
void store_name(char (&field)[NAME_CAPACITY], const char* name);

} // namespace dosvm
