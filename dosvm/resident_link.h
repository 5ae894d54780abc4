// SPDX-License-Identifier: MIT
// The client's connections to resident programs: one per resident, opened on first use and kept
// for the life of the process, so that an interrupt call costs one request and one reply. On
// Linux a connection goes to the resident's Unix socket in the machine directory; under Wine to
// its loopback port, where the resident proves that it knows the key of its contact.
#pragma once

#include "wire.h"

namespace dosvm {

// The files of the resident `name` in the machine directory: where it publishes its contact,
// the lock its live copy holds and the Unix socket it listens on. contact_path() is the
// contact's full path, for messages.
std::string contact_file(const char* name);
std::string lock_file(const char* name);
std::string socket_file(const char* name);
std::string contact_path(const char* name);
bool read_contact(const char* name, wire::Contact& contact);

// Sends `command` for INT `number` with `registers` to the resident `name` and waits at most
// `timeout_ms` for each step of the exchange; over the port, a connection that is not taken in
// time or breaks before the resident proved itself is tried afresh for up to 2 seconds (another
// user may keep the port's queue full). False when no live copy of the resident could be
// reached, none proved that it is the one whose contact is published, or it did not reply in
// time; true with its outcome and registers otherwise. A kept connection that turns out dead is
// replaced once by a fresh one to whatever copy of the resident now publishes its contact.
bool ask_resident(const char* name, wire::Command command, uint8_t number, int timeout_ms,
                  wire::Reply& reply, const Registers& registers = Registers{});

// Closes every kept connection.
void forget_residents();

} // namespace dosvm
