// What crosses the loopback connection between a caller and a resident program: fixed-size
// frames, little-endian. Every request carries the resident's access token; a resident refuses
// one whose token is wrong and does nothing else with it.
#pragma once

#include "registers.h"

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace dosvm::wire {

constexpr size_t token_size = 16;

enum class Command : uint8_t {
    interrupt = 1, // serve INT `number` with the registers
    stop = 2,      // unhook and end
};

enum class Outcome : uint8_t {
    passed_on = 0, // the handler passed the call on to the vector it replaced
    answered = 1,  // the handler answered with the registers of the reply
    refused = 2,   // wrong token or malformed request: nothing was done
    stopping = 3,  // the resident accepted a stop request
};

struct Request {
    uint8_t token[token_size];
    Command command;
    uint8_t number;
    Registers registers;
};

struct Reply {
    Outcome outcome;
    Registers registers;
};

constexpr size_t request_size = token_size + 2 + 12;
constexpr size_t reply_size = 2 + 12;

void encode(const Request& request, uint8_t (&frame)[request_size]);
void decode(const uint8_t (&frame)[request_size], Request& request);
void encode(const Reply& reply, uint8_t (&frame)[reply_size]);
void decode(const uint8_t (&frame)[reply_size], Reply& reply);

// What a resident publishes in the machine directory, readable only by its owner: the port it
// listens on, its access token and its process id, as one line of text.
struct Contact {
    uint16_t port = 0;
    uint8_t token[token_size] = {};
    long pid = 0;
};

std::string format_contact(const Contact& contact);
bool parse_contact(const std::string& text, Contact& contact);

// Compares two tokens in time that does not depend on where they differ.
bool same_token(const uint8_t* a, const uint8_t* b);

} // namespace dosvm::wire
