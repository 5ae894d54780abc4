// SPDX-License-Identifier: MIT
// The Windows 3.x kernel and DPMI services that Win32 lacks, for a Windows 3.x program that
// reaches real-mode DOS memory: the Windows flags, selectors with a base and a limit, far
// pointers through them, and the software interrupts a protected-mode program issues (INT 31h
// to the DPMI host, everything else passed to the real-mode handler). The DOS memory and the
// real-mode handlers are those of the virtual DOS machine (dosvm).
//
// Settings (environment variables):
//   WARDEN_WIN16_REAL_MODE=1   GetWinFlags reports real mode (WF_PMODE clear).
//   WARDEN_DOSVM               the machine directory, as for every program of the machine.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "registers.h"

// GetWinFlags bits.
enum : uint32_t {
    WF_PMODE = 0x0001,
    WF_CPU386 = 0x0004,
    WF_STANDARD = 0x0010,
    WF_ENHANCED = 0x0020,
};

// Windows' flags: protected mode on a 386 in enhanced mode, or real mode when the setting
// WARDEN_WIN16_REAL_MODE asks for it.
uint32_t GetWinFlags();

// Selectors. A selector names a descriptor of a local table: a base (a linear address in the
// DOS machine), a limit (the highest valid offset) and its attributes. Every function reports
// failure as Windows 3.x does: AllocSelector and SetSelectorBase return 0, FreeSelector returns
// the selector it could not free.
uint16_t GetDataSegmentSelector(); // the program's own data segment: a writable data selector
uint16_t AllocSelector(uint16_t uSelector); // a copy of uSelector's descriptor, or blank for 0
uint16_t FreeSelector(uint16_t uSelector);
uint16_t SetSelectorBase(uint16_t uSelector, uint32_t dwBase);
uint16_t SetSelectorLimit(uint16_t uSelector, uint32_t dwLimit); // always 0
uint32_t GetSelectorBase(uint16_t uSelector);
uint32_t GetSelectorLimit(uint16_t uSelector);

// True when the cb bytes from uSelector:dwOffset are not all readable: past the selector's
// limit, past the end of the machine's memory, or through a selector that maps none of it.
bool IsBadReadPtr(uint16_t uSelector, uint32_t dwOffset, uint32_t cb);

// Access through a selector, checked as IsBadReadPtr checks; an access that fails the check is
// a general protection fault (see SetWin16FaultHandler).
uint8_t ReadFarByte(uint16_t uSelector, uint16_t wOffset);
void WriteFarByte(uint16_t uSelector, uint16_t wOffset, uint8_t bValue);
uint16_t ReadFarWord(uint16_t uSelector, uint16_t wOffset);
// Adds 1 to the little-endian 16-bit word (wrapping from FFFFh to 0) in one atomic
// read-modify-write, also against another process of the machine storing at the same moment.
void IncrementFarWord(uint16_t uSelector, uint16_t wOffset);
// Stores bNew in the byte only if it holds bExpected, in one atomic compare-and-swap, also
// against another process of the machine storing at the same moment. Returns the value the
// byte held: bExpected when the store was made.
uint8_t CompareExchangeFarByte(uint16_t uSelector, uint16_t wOffset, uint8_t bExpected,
                               uint8_t bNew);

// A protected-mode far pointer: selector and 16-bit offset, as a Windows 3.x program holds it;
// its offset wraps within the 64 KiB of the selector as a 16-bit offset does. (A real-mode
// segment:offset address of the DOS machine is a dosvm::FarPointer.)
template <typename T> struct SelectorPointer {
    uint16_t selector = 0;
    uint16_t offset = 0;

    SelectorPointer operator+(uint16_t n) const {
        return {selector, static_cast<uint16_t>(offset + n * sizeof(T))};
    }
};

template <typename T> SelectorPointer<T> MakeSelectorPointer(uint16_t selector, uint16_t offset) {
    return SelectorPointer<T>{selector, offset};
}

// A far pointer of another type to the same address (a C cast of a far pointer).
template <typename T, typename U> SelectorPointer<T> FarCast(SelectorPointer<U> p) {
    return SelectorPointer<T>{p.selector, p.offset};
}

inline bool IsBadReadPtr(SelectorPointer<uint8_t> lp, uint32_t cb) {
    return IsBadReadPtr(lp.selector, lp.offset, cb);
}
inline uint8_t ReadFar(SelectorPointer<uint8_t> p) {
    return ReadFarByte(p.selector, p.offset);
}
inline void WriteFar(SelectorPointer<uint8_t> p, uint8_t b) {
    WriteFarByte(p.selector, p.offset, b);
}
inline uint16_t ReadFar(SelectorPointer<uint16_t> p) {
    return ReadFarWord(p.selector, p.offset);
}
inline void IncrementFar(SelectorPointer<uint16_t> p) {
    IncrementFarWord(p.selector, p.offset);
}
inline uint8_t CompareExchangeFar(SelectorPointer<uint8_t> p, uint8_t expected, uint8_t value) {
    return CompareExchangeFarByte(p.selector, p.offset, expected, value);
}

// A software interrupt issued from protected mode. INT 31h goes to the DPMI host (function
// 0200h, get real-mode interrupt vector: BL = the interrupt, returns CX = segment and
// DX = offset); any other interrupt is passed to the real-mode handler of the DOS machine,
// with AX, BX, CX and DX carried there and back. Returns false where the carry flag would be
// set: an unsupported DPMI function (AX = 8001h), or no DOS machine to reach.
bool Int86(uint8_t bInterrupt, Registers* pRegs);

// Where a general protection fault goes. The default writes a report to standard error and
// ends the program with exit code 13; tests install their own.
using Win16FaultHandler = void (*)(const char* what, uint16_t uSelector, uint32_t dwOffset);
void SetWin16FaultHandler(Win16FaultHandler handler);
