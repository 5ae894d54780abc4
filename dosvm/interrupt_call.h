// SPDX-License-Identifier: MIT
// The client's interrupt call: INT n as a program of the machine issues it.
#pragma once

#include "registers.h"

#include <stdint.h>

namespace dosvm {

// Issues INT `number` with `registers` and leaves in them what the call returned. The call
// follows the vector table: a vector at a resident program's handler is served by that program,
// which answers or passes the call on to the vector it replaced; a vector at the DOS stub gets
// the plain DOS/BIOS behaviour (INT 21h AX=3300h: the Ctrl-Break state, off, in DL; INT 12h: 640
// KiB of memory in AX; anything else: nothing changes); a vector of 0000h:0000h or one that
// points at no handler changes nothing. A resident that does not answer within the call timeout,
// or whose copy is not the live one that published its contact (see resident_link.h), counts as
// having passed the call on. When no machine can be opened, no resident can be
// installed either and every call gets the plain DOS behaviour; call open_machine() first to
// report why.
void call_interrupt(uint8_t number, Registers& registers);

// How long a call waits for one resident's answer, in milliseconds: $WARDEN_DOSVM_TIMEOUT_MS
// when set to a positive number, else 250.
int call_timeout_ms();
void set_call_timeout_ms(int milliseconds);

// The plain DOS/BIOS behaviour of INT `number`, as its stub gives it.
void serve_dos_stub(uint8_t number, Registers& registers);

} // namespace dosvm
