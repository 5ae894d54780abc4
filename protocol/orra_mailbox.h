// SPDX-License-Identifier: MIT
// The mailbox of the ORRA TSR: a few bytes of its conventional memory that it writes when it
// finds an infected diskette and that Wardmon polls. Both sides reach it byte by byte (the
// resident program writes it at any moment, without locks), so the layout is given as a packed
// struct for its offsets and size.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Byte 0 of the mailbox. Any other value is left alone by the monitor.
typedef uint8_t MailboxState;
const MailboxState MAILBOX_IDLE = 0;           // written by the monitor
const MailboxState MAILBOX_INFECTED = 1;       // written by the resident program
const MailboxState MAILBOX_INFECTED_NAMED = 2; // the same, the virus name ready at name_offset
const MailboxState MAILBOX_TAKEN = 255;        // the monitor has taken the alert and shows it

#pragma pack(push, 1)
struct Mailbox {
    MailboxState state;
    // Little-endian offset of the virus name (ended by NUL) within the mailbox's segment,
    // counted from the start of the segment. Read in state 2 only; with byte 0 it forms the
    // Request word, byte 0 its low byte.
    uint16_t name_offset;
};
#pragma pack(pop)

static_assert(offsetof(Mailbox, name_offset) == 1, "the name offset follows the state byte");
static_assert(sizeof(Mailbox) == 3, "the mailbox is three bytes");
