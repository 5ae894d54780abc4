// SPDX-License-Identifier: MIT
// The Windows 3.x kernel and DPMI services over the DOS machine's memory: a local descriptor
// table of the program's own, far accesses checked against it, and the interrupt paths.
#include "win16.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "interrupt_numbers.h"
#include "machine_link.h"

namespace {

// A descriptor of the local table. A selector names entry (selector >> 3); the low three bits
// are the table indicator and the privilege level of a program's selectors (7).
struct Descriptor {
    bool allocated = false;
    bool maps_machine = false; // the base is a linear address of the DOS machine
    uint32_t base = 0;
    uint32_t limit = 0;
};

constexpr int DESCRIPTORS = 256;
constexpr int DATA_SEGMENT_INDEX = 1;
constexpr uint16_t SELECTOR_LOW_BITS = 7;

Descriptor table[DESCRIPTORS] = {{}, {true, false, 0, 0xFFFF}};

uint8_t* machine = nullptr;
size_t machine_size = 0;

void default_fault(const char* what, uint16_t selector, uint32_t offset) {
    fprintf(stderr, "General protection fault: %s at %04X:%04X\n", what,
            static_cast<unsigned>(selector), static_cast<unsigned>(offset));
    exit(13);
}

Win16FaultHandler fault_handler = default_fault;

uint16_t selector_of(int index) {
    return static_cast<uint16_t>(index << 3 | SELECTOR_LOW_BITS);
}

Descriptor* descriptor_of(uint16_t selector) {
    int index = selector >> 3;
    if ((selector & SELECTOR_LOW_BITS) != SELECTOR_LOW_BITS || index <= 0 || index >= DESCRIPTORS ||
        !table[index].allocated)
        return nullptr;
    return &table[index];
}

// The machine's memory, opened on first use.
bool machine_memory(uint8_t** memory, size_t* size) {
    if (!machine && !win16_open_machine_memory(&machine, &machine_size))
        return false;
    *memory = machine;
    *size = machine_size;
    return true;
}

// The machine address of cb bytes at selector:offset, or null when any of them lies past the
// selector's limit or the machine's memory.
uint8_t* reach(uint16_t selector, uint32_t offset, uint32_t cb) {
    const Descriptor* d = descriptor_of(selector);
    uint8_t* memory;
    size_t size;
    if (!d || !d->maps_machine || cb == 0 || !machine_memory(&memory, &size))
        return nullptr;
    uint64_t last = static_cast<uint64_t>(offset) + cb - 1;
    if (last > d->limit || d->base + last >= size)
        return nullptr;
    return memory + d->base + offset;
}

uint8_t* reach_or_fault(const char* what, uint16_t selector, uint32_t offset, uint32_t cb) {
    uint8_t* p = reach(selector, offset, cb);
    if (!p)
        fault_handler(what, selector, offset);
    return p;
}

// Adds 1 to the little-endian word at p with one locked instruction. Where the word lies
// within an aligned 8-byte block, a compare-and-swap of that block; otherwise (it straddles
// two blocks) a locked add on the word itself, which the processor keeps atomic.
void locked_increment_word(uint8_t* p) {
    uintptr_t address = reinterpret_cast<uintptr_t>(p);
    unsigned shift = (address & 7) * 8;
    if ((address & 7) != 7) {
        auto* block = reinterpret_cast<uint64_t*>(address & ~uintptr_t{7});
        uint64_t old_block = __atomic_load_n(block, __ATOMIC_RELAXED);
        uint64_t new_block;
        do {
            uint64_t word = (old_block >> shift) & 0xFFFF;
            uint64_t bumped = (word + 1) & 0xFFFF;
            new_block = (old_block & ~(uint64_t{0xFFFF} << shift)) | (bumped << shift);
        } while (!__atomic_compare_exchange_n(block, &old_block, new_block, false, __ATOMIC_SEQ_CST,
                                              __ATOMIC_RELAXED));
        return;
    }
    __asm__ __volatile__("lock addw $1, %0" : "+m"(*reinterpret_cast<uint16_t*>(p))::"memory");
}

bool real_mode_requested() {
    const char* setting = getenv("WARDEN_WIN16_REAL_MODE");
    return setting && strcmp(setting, "1") == 0;
}

// DPMI function 0200h: the real-mode vector of interrupt BL from the machine's vector table.
bool dpmi_get_real_mode_vector(Registers* regs) {
    uint8_t* memory;
    size_t size;
    if (!machine_memory(&memory, &size))
        return false;
    const uint8_t* entry = memory + regs->bl * 4;
    regs->dx = static_cast<uint16_t>(entry[0] | entry[1] << 8);
    regs->cx = static_cast<uint16_t>(entry[2] | entry[3] << 8);
    return true;
}

constexpr uint16_t DPMI_UNSUPPORTED_FUNCTION = 0x8001;

bool dpmi_host(Registers* regs) {
    if (regs->ax == 0x0200)
        return dpmi_get_real_mode_vector(regs);
    regs->ax = DPMI_UNSUPPORTED_FUNCTION;
    return false;
}

} // namespace

uint32_t GetWinFlags() {
    return real_mode_requested() ? WF_CPU386 : WF_PMODE | WF_CPU386 | WF_ENHANCED;
}

uint16_t GetDataSegmentSelector() {
    return selector_of(DATA_SEGMENT_INDEX);
}

uint16_t AllocSelector(uint16_t uSelector) {
    const Descriptor* model = nullptr;
    if (uSelector != 0 && !(model = descriptor_of(uSelector)))
        return 0;
    for (int index = 1; index < DESCRIPTORS; ++index) {
        if (table[index].allocated)
            continue;
        table[index] = model ? *model : Descriptor{};
        table[index].allocated = true;
        return selector_of(index);
    }
    return 0;
}

uint16_t FreeSelector(uint16_t uSelector) {
    Descriptor* d = descriptor_of(uSelector);
    if (!d || d == &table[DATA_SEGMENT_INDEX])
        return uSelector;
    *d = Descriptor{};
    return 0;
}

uint16_t SetSelectorBase(uint16_t uSelector, uint32_t dwBase) {
    Descriptor* d = descriptor_of(uSelector);
    if (!d || d == &table[DATA_SEGMENT_INDEX])
        return 0;
    d->base = dwBase;
    d->maps_machine = true;
    return uSelector;
}

uint16_t SetSelectorLimit(uint16_t uSelector, uint32_t dwLimit) {
    Descriptor* d = descriptor_of(uSelector);
    if (d && d != &table[DATA_SEGMENT_INDEX])
        d->limit = dwLimit;
    return 0;
}

uint32_t GetSelectorBase(uint16_t uSelector) {
    const Descriptor* d = descriptor_of(uSelector);
    return d ? d->base : 0;
}

uint32_t GetSelectorLimit(uint16_t uSelector) {
    const Descriptor* d = descriptor_of(uSelector);
    return d ? d->limit : 0;
}

bool IsBadReadPtr(uint16_t uSelector, uint32_t dwOffset, uint32_t cb) {
    return reach(uSelector, dwOffset, cb) == nullptr;
}

uint8_t ReadFarByte(uint16_t uSelector, uint16_t wOffset) {
    const uint8_t* p = reach_or_fault("read", uSelector, wOffset, 1);
    return p ? __atomic_load_n(p, __ATOMIC_ACQUIRE) : 0;
}

void WriteFarByte(uint16_t uSelector, uint16_t wOffset, uint8_t bValue) {
    uint8_t* p = reach_or_fault("write", uSelector, wOffset, 1);
    if (p)
        __atomic_store_n(p, bValue, __ATOMIC_RELEASE);
}

uint16_t ReadFarWord(uint16_t uSelector, uint16_t wOffset) {
    const uint8_t* p = reach_or_fault("read", uSelector, wOffset, 2);
    if (!p)
        return 0;
    uint8_t low = __atomic_load_n(p, __ATOMIC_ACQUIRE);
    uint8_t high = __atomic_load_n(p + 1, __ATOMIC_ACQUIRE);
    return static_cast<uint16_t>(low | high << 8);
}

void IncrementFarWord(uint16_t uSelector, uint16_t wOffset) {
    uint8_t* p = reach_or_fault("write", uSelector, wOffset, 2);
    if (p)
        locked_increment_word(p);
}

uint8_t CompareExchangeFarByte(uint16_t uSelector, uint16_t wOffset, uint8_t bExpected,
                               uint8_t bNew) {
    uint8_t* p = reach_or_fault("write", uSelector, wOffset, 1);
    if (!p)
        return uint8_t(~bExpected); // nothing was stored
    __atomic_compare_exchange_n(p, &bExpected, bNew, false, __ATOMIC_SEQ_CST, __ATOMIC_ACQUIRE);
    return bExpected;
}

bool Int86(uint8_t bInterrupt, Registers* pRegs) {
    if (bInterrupt == INTERRUPT_DPMI)
        return dpmi_host(pRegs);
    return win16_pass_to_real_mode(bInterrupt, pRegs);
}

void SetWin16FaultHandler(Win16FaultHandler handler) {
    fault_handler = handler ? handler : default_fault;
}
