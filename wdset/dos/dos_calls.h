// SPDX-License-Identifier: MIT
// Direct DOS and BIOS services for the run-time library and the console: INT 21h with the carry
// flag that reports a failure, and reads and writes of memory outside the program's data
// segment (the PSP, the environment, video memory) through FS. ES must stay equal to DS, since
// the compiler's inlined string instructions rely on it.
#pragma once

#include "interrupt_numbers.h"

#include <stdint.h>

struct DosReply {
    uint16_t ax;
    uint16_t dx;
    bool failed; // carry set: ax holds the DOS error code
};

// INT 21h with AX, BX, CX and DX; DS is the program's data segment, so DX may point into it.
inline DosReply dos_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    DosReply reply;
    uint8_t carry;
    asm volatile("int %[dos]\n\tsetc %[carry]"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), [carry] "=m"(carry)
                 : [dos] "i"(INTERRUPT_DOS)
                 : "cc", "memory");
    reply.ax = ax;
    reply.dx = dx;
    reply.failed = carry != 0;
    return reply;
}

inline uint16_t data_segment() {
    uint16_t segment;
    asm volatile("movw %%ds, %0" : "=r"(segment));
    return segment;
}

inline uint8_t far_read8(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(uint32_t(segment)), "r"(uint32_t(offset))
                 : "memory");
    return value;
}

inline uint16_t far_read16(uint16_t segment, uint16_t offset) {
    return uint16_t(far_read8(segment, offset) | far_read8(segment, uint16_t(offset + 1)) << 8);
}

// Copies count bytes between the data segment and segment:offset.
inline void far_copy_in(void* destination, uint16_t segment, uint16_t offset, uint16_t count) {
    uint32_t source = offset;
    uint32_t target = uint32_t(reinterpret_cast<uintptr_t>(destination));
    uint32_t remaining = count;
    asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\tcld\n\trep movsb\n\tpopw %%ds"
                 : "+S"(source), "+D"(target), "+c"(remaining)
                 : "r"(uint32_t(segment))
                 : "memory");
}

inline void far_copy_out(uint16_t segment, uint16_t offset, const void* source, uint16_t count) {
    uint32_t from = uint32_t(reinterpret_cast<uintptr_t>(source));
    uint32_t target = offset;
    uint32_t remaining = count;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\tcld\n\trep movsb\n\tpopw %%es"
                 : "+S"(from), "+D"(target), "+c"(remaining)
                 : "r"(uint32_t(segment))
                 : "memory");
}
