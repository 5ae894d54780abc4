/* SPDX-License-Identifier: MIT */
/* Small model: the code segment and the data segment both start at offset 0. The data segment
   holds the constants, the initialised data, then .bss; the stack takes the top of it. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)
SECTIONS
{
    .text 0 : {
        KEEP(*(.dos_entry))
        *(.text .text.*)
    }
    .data 0 : AT(ALIGN(LOADADDR(.text) + SIZEOF(.text), 16)) {
        *(.rodata .rodata.*)
        *(.data .data.*)
    }
    .bss : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    /* Constructors of static objects would never run: the program has none. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors are not supported")
    /DISCARD/ : { *(.eh_frame .eh_frame_hdr .comment .note .note.*) }
}
