// SPDX-License-Identifier: MIT
// What crosses the loopback connection between a caller and a resident program: fixed-size
// frames, little-endian.
//
// A connection opens with proofs that both ends know the resident's key (16 random bytes drawn
// afresh by every copy of the resident and kept in its contact file, which only the machine's
// owner can read), without the key ever crossing:
//   caller   -> resident  hello      the caller's fresh nonce, and its proof of that nonce
//   resident -> caller    challenge  the resident's fresh nonce, and its proof of both nonces
//   caller   -> resident  proof      the caller's proof of both nonces; then requests and replies
// Each proof is a keyed hash of who proves and what it covers. The hello's proof lets the
// resident tell its owner's callers from strangers at once (strangers' connections are closed
// on their first bytes, and never take a caller's place); the proofs of both nonces make every
// connection's proofs worthless on any other connection and to any other copy of the resident.
// A caller believes no resident whose proof is wrong; a resident serves no caller whose proof
// is wrong.
#pragma once

#include "registers.h"

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace dosvm::wire {

constexpr size_t KEY_SIZE = 16;
constexpr size_t NONCE_SIZE = 16;
constexpr size_t PROOF_SIZE = 8;

constexpr size_t HELLO_SIZE = NONCE_SIZE + PROOF_SIZE;
constexpr size_t CHALLENGE_SIZE = NONCE_SIZE + PROOF_SIZE;

enum class Prover : uint8_t { greeting_caller = 'H', resident = 'R', caller = 'C' };

// The proof of `who` over the two nonces of a connection; the greeting caller's covers its own
// nonce alone (`resident_nonce` is ignored).
void prove(const uint8_t (&key)[KEY_SIZE], Prover who, const uint8_t* caller_nonce,
           const uint8_t* resident_nonce, uint8_t (&proof)[PROOF_SIZE]);
// Compares two proofs in time that does not depend on where they differ.
bool same_proof(const uint8_t* a, const uint8_t* b);
// SipHash-2-4 of `data` under `key`: the keyed hash of the proofs.
uint64_t keyed_hash(const uint8_t (&key)[KEY_SIZE], const uint8_t* data, size_t size);

enum class Command : uint8_t {
    interrupt = 1, // serve INT `number` with the registers
    stop = 2,      // unhook and end
};

enum class Outcome : uint8_t {
    passed_on = 0, // the handler passed the call on to the vector it replaced
    answered = 1,  // the handler answered with the registers of the reply
    refused = 2,   // the caller's last proof was wrong: nothing was done, and the connection ends
    stopping = 3,  // the resident accepted a stop request
};

struct Request {
    Command command;
    uint8_t number;
    Registers registers;
};

struct Reply {
    Outcome outcome;
    Registers registers;
};

constexpr size_t REQUEST_SIZE = 2 + 12;
constexpr size_t REPLY_SIZE = 2 + 12;

void encode(const Request& request, uint8_t (&frame)[REQUEST_SIZE]);
void decode(const uint8_t (&frame)[REQUEST_SIZE], Request& request);
void encode(const Reply& reply, uint8_t (&frame)[REPLY_SIZE]);
void decode(const uint8_t (&frame)[REPLY_SIZE], Reply& reply);

// What a resident publishes in the machine directory, readable only by its owner: the port it
// listens on, its key and its process id, as one line of text.
struct Contact {
    uint16_t port = 0;
    uint8_t key[KEY_SIZE] = {};
    long pid = 0;
};

std::string format_contact(const Contact& contact);
bool parse_contact(const std::string& text, Contact& contact);

} // namespace dosvm::wire
