// SPDX-License-Identifier: MIT
// Software interrupts through the real INT instruction. INT takes its number as an immediate,
// so there is one two-instruction stub per number, and a call picks its stub by address.
#include "interrupts.h"

asm(R"(
    .section .text.interrupt_stubs, "ax"
    .code16gcc
    .globl interrupt_stubs
interrupt_stubs:
    .set number, 0
    .rept 256
    .byte 0xCD, number          # int number (spelled out: "int $3" would assemble as int3)
    retl
    .set number, number + 1
    .endr
    .text
)");

extern "C" char interrupt_stubs[];

namespace {

const int STUB_SIZE = 4;

// The stub's address and the registers live at fixed addresses, so that the inline assembly
// below needs no register of its own while all six are loaded.
uint32_t stub_address;
Registers passed;

} // namespace

void call_interrupt(uint8_t number, Registers& registers) {
    stub_address = uint32_t(reinterpret_cast<uintptr_t>(interrupt_stubs)) + number * STUB_SIZE;
    passed = registers;
    asm volatile("pushl %%ebp\n\t"
                 "movw %[ax], %%ax\n\t"
                 "movw %[bx], %%bx\n\t"
                 "movw %[cx], %%cx\n\t"
                 "movw %[dx], %%dx\n\t"
                 "movw %[si], %%si\n\t"
                 "movw %[di], %%di\n\t"
                 "calll *%[stub]\n\t"
                 "movw %%ax, %[ax]\n\t"
                 "movw %%bx, %[bx]\n\t"
                 "movw %%cx, %[cx]\n\t"
                 "movw %%dx, %[dx]\n\t"
                 "movw %%si, %[si]\n\t"
                 "movw %%di, %[di]\n\t"
                 "popl %%ebp"
                 : [ax] "+m"(passed.ax), [bx] "+m"(passed.bx), [cx] "+m"(passed.cx),
                   [dx] "+m"(passed.dx), [si] "+m"(passed.si), [di] "+m"(passed.di)
                 : [stub] "m"(stub_address)
                 : "eax", "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
    registers = passed;
}
