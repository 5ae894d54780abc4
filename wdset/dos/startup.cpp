// SPDX-License-Identifier: MIT
// Entry of a small-model DOS program. The loader points SS at the data segment (the program's
// header says so) and DS and ES at the PSP. The C++ code runs with DS = ES = SS, 32-bit calls and
// the upper halves of ESP and EBP clear, as the compiler's 16-bit mode expects.
asm(R"(
    .section .dos_entry, "ax"
    .code16
    .globl _start
_start:
    cli
    movw %es, %bx               # the PSP
    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    movzwl %sp, %esp
    xorl %ebp, %ebp
    sti
    cld
    movl $__bss_start, %edi     # clear .bss
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xorb %al, %al
    rep stosb
    movzwl %bx, %eax
    pushl %eax
    calll dos_start             # never returns
    hlt
    .code16gcc
    .text
)");
