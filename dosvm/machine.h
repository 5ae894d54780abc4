// SPDX-License-Identifier: MIT
// The virtual DOS machine as every process of it sees it: a private directory holding the
// shared conventional memory, the interrupt vector table at its start, and a small allocator
// from which resident programs take memory for their own data.
#pragma once

#include <stdint.h>

#include <string>

namespace dosvm {

// 1 MiB + 64 KiB, so that every segment:offset up to FFFF:FFFF is addressable.
constexpr uint32_t MEMORY_SIZE = 0x110000;

// A real-mode far pointer into the machine: segment and offset.
struct FarPointer {
    uint16_t segment = 0;
    uint16_t offset = 0;
    friend bool operator==(const FarPointer&, const FarPointer&) = default;
};

constexpr uint32_t linear(uint16_t segment, uint16_t offset) {
    return uint32_t(segment) * 16 + offset;
}
constexpr uint32_t linear(FarPointer address) {
    return linear(address.segment, address.offset);
}

// The machine directory this process uses: $WARDEN_DOSVM if set, else
// $XDG_RUNTIME_DIR/warden-dosvm, else a per-user folder under /tmp. It is created with mode
// 0700 when missing; one owned by another user or open to others is refused. Returns false
// with a message that names the directory and the reason.
bool machine_directory(std::string& directory, std::string& error);

// Opens the machine of this process once: resolves the directory, creates and initialises the
// conventional memory on first use (race-free between processes) and maps it shared. Later
// calls return the first result. False with the reason in `error` when there is no usable
// machine, also when its memory is damaged (see machine_damage()).
bool open_machine(std::string& error);

// The directory and the memory of the open machine; open_machine() must have succeeded.
const std::string& opened_directory();
uint8_t* memory();
inline uint8_t* at(FarPointer address) {
    return memory() + linear(address);
}

// The interrupt vector table: 256 vectors at linear 0, offset then segment, little-endian.
// Reads and writes are single 32-bit accesses, so another process never sees half a vector.
FarPointer read_vector(uint8_t number);
void write_vector(uint8_t number, FarPointer address);
// Replaces the vector only if it still holds `expected`; true when it did.
bool exchange_vector(uint8_t number, FarPointer expected, FarPointer replacement);

// Where a plain DOS leaves each vector: a stub of its own in the BIOS area, so that a call that
// reaches it gets the plain DOS/BIOS behaviour of that interrupt.
FarPointer dos_stub(uint8_t number);
// The interrupt whose stub `address` is, or -1 when it is no DOS stub.
int dos_stub_number(FarPointer address);

// Takes `size` bytes of conventional memory for `owner`'s data called `tag` (each at most 15
// characters) and returns where they lie, paragraph-aligned and zero-filled when new. A block
// that `owner` took under the same tag before, by this or an earlier copy of it, is given back
// again rather than taken anew, so a resident that is restarted after a crash finds its data
// where it left it. {0, 0} when the memory or the block directory is exhausted. Safe between
// processes.
FarPointer allocate(const char* owner, const char* tag, uint16_t size);
// The block `owner` took under `tag`, or {0, 0} when there is none.
FarPointer find_block(const char* owner, const char* tag);

// What is wrong with the machine's own records in its memory (the allocator's state and the
// block directory), or an empty string when they are sound. Any process of the machine can
// write them, so every value read from them is checked before use: allocate() and find_block()
// give {0, 0} for a damaged machine, and open_machine() refuses one with this description.
std::string machine_damage();

} // namespace dosvm
