// SPDX-License-Identifier: MIT
// Frames and the contact line of a resident program.
#include "wire.h"

#include <stdio.h>
#include <string.h>

namespace dosvm::wire {

namespace {

// Writes exactly 12 bytes at `out`, low byte first, so ax = 0x1234 goes out as 0x34, 0x12. The
// register order here must stay the same as in get_registers, because the frame carries no labels.
void put_registers(const Registers& registers, uint8_t* out) {
    const uint16_t words[6] = {registers.ax, registers.bx, registers.cx,
                               registers.dx, registers.si, registers.di};
    for (int i = 0; i < 6; ++i) {
        out[2 * i] = uint8_t(words[i]);
        out[2 * i + 1] = uint8_t(words[i] >> 8);
    }
}

void get_registers(const uint8_t* in, Registers& registers) {
    uint16_t words[6];
    for (int i = 0; i < 6; ++i)
        words[i] = uint16_t(in[2 * i] | in[2 * i + 1] << 8);
    registers.ax = words[0];
    registers.bx = words[1];
    registers.cx = words[2];
    registers.dx = words[3];
    registers.si = words[4];
    registers.di = words[5];
}

// `bits` must lie between 1 and 63: at 0 the right shift would be by 64, which is undefined for a
// 64-bit word.
uint64_t rotate(uint64_t word, int bits) {
    return word << bits | word >> (64 - bits);
}

// Takes at most 8 bytes. A count of 0 reads nothing and gives 0, which keyed_hash relies on when
// its data is a multiple of 8 bytes long.
uint64_t little_endian_word(const uint8_t* bytes, size_t count) {
    uint64_t word = 0;
    for (size_t i = 0; i < count; ++i)
        word |= uint64_t(bytes[i]) << (8 * i);
    return word;
}

void sip_rounds(uint64_t (&v)[4], int rounds) {
    for (int round = 0; round < rounds; ++round) {
        v[0] += v[1];
        v[1] = rotate(v[1], 13) ^ v[0];
        v[0] = rotate(v[0], 32);
        v[2] += v[3];
        v[3] = rotate(v[3], 16) ^ v[2];
        v[0] += v[3];
        v[3] = rotate(v[3], 21) ^ v[0];
        v[2] += v[1];
        v[1] = rotate(v[1], 17) ^ v[2];
        v[2] = rotate(v[2], 32);
    }
}

// Accepts lower-case digits only, as format_contact writes them; any other character, the
// terminating NUL included, gives -1.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

uint64_t keyed_hash(const uint8_t (&key)[KEY_SIZE], const uint8_t* data, size_t size) {
    uint64_t k0 = little_endian_word(key, 8), k1 = little_endian_word(key + 8, 8);
    uint64_t v[4] = {k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
                     k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL};
    size_t whole = size - size % 8;
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t word = little_endian_word(data + i, 8);
        v[3] ^= word;
        sip_rounds(v, 2);
        v[0] ^= word;
    }
    // The final word holds the low 8 bits of the size in its top byte and the 0 to 7 left-over
    // bytes below. A 33-byte message has 32 bytes in whole words, so its last byte sits under a
    // top byte of 0x21. This word is mixed in even when nothing is left over.
    uint64_t last = uint64_t(size) << 56 | little_endian_word(data + whole, size - whole);
    v[3] ^= last;
    sip_rounds(v, 2);
    v[0] ^= last;
    v[2] ^= 0xff;
    sip_rounds(v, 4);
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

void prove(const uint8_t (&key)[KEY_SIZE], Prover who, const uint8_t* caller_nonce,
           const uint8_t* resident_nonce, uint8_t (&proof)[PROOF_SIZE]) {
    uint8_t message[1 + 2 * NONCE_SIZE];
    message[0] = uint8_t(who);
    memcpy(message + 1, caller_nonce, NONCE_SIZE);
    size_t size = 1 + NONCE_SIZE;
    // The greeting caller's message stays at 17 bytes and `resident_nonce` is never read, so it
    // need not point anywhere; the other two provers hash 33 bytes.
    if (who != Prover::greeting_caller) {
        memcpy(message + size, resident_nonce, NONCE_SIZE);
        size += NONCE_SIZE;
    }
    uint64_t hash = keyed_hash(key, message, size);
    for (size_t i = 0; i < PROOF_SIZE; ++i)
        proof[i] = uint8_t(hash >> (8 * i));
}

bool same_proof(const uint8_t* a, const uint8_t* b) {
    uint8_t difference = 0;
    // Differences are gathered over all the bytes with no early exit, which keeps the running time
    // independent of the contents.
    for (size_t i = 0; i < PROOF_SIZE; ++i)
        difference |= uint8_t(a[i] ^ b[i]);
    return difference == 0;
}

void encode(const Request& request, uint8_t (&frame)[REQUEST_SIZE]) {
    frame[0] = uint8_t(request.command);
    frame[1] = request.number;
    put_registers(request.registers, frame + 2);
}

void decode(const uint8_t (&frame)[REQUEST_SIZE], Request& request) {
    request.command = Command(frame[0]);
    request.number = frame[1];
    get_registers(frame + 2, request.registers);
}

void encode(const Reply& reply, uint8_t (&frame)[REPLY_SIZE]) {
    frame[0] = uint8_t(reply.outcome);
    // Fills the place that the number has in a request, so that registers start at offset 2 in
    // both frames; decoding a reply ignores it.
    frame[1] = 0;
    put_registers(reply.registers, frame + 2);
}

void decode(const uint8_t (&frame)[REPLY_SIZE], Reply& reply) {
    reply.outcome = Outcome(frame[0]);
    get_registers(frame + 2, reply.registers);
}

std::string format_contact(const Contact& contact) {
    char line[80];
    int length = snprintf(line, sizeof line, "%u ", unsigned(contact.port));
    for (size_t i = 0; i < KEY_SIZE; ++i)
        length += snprintf(line + length, sizeof line - length, "%02x", contact.key[i]);
    snprintf(line + length, sizeof line - length, " %ld\n", contact.pid);
    return line;
}

bool parse_contact(const std::string& text, Contact& contact) {
    unsigned port = 0;
    char key_text[2 * KEY_SIZE + 1] = {};
    long pid = 0;
    // The port's range is checked before it is narrowed to 16 bits, where 65537 would turn into 1.
    // The length check guarantees 32 characters for the loop below.
    if (sscanf(text.c_str(), "%u %32s %ld", &port, key_text, &pid) != 3 || port == 0 ||
        port > 0xFFFF || strlen(key_text) != 2 * KEY_SIZE)
        return false;
    for (size_t i = 0; i < KEY_SIZE; ++i) {
        int high = hex_value(key_text[2 * i]);
        int low = hex_value(key_text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // The digits "a5" give 10 << 4 | 5 = 0xA5. Bytes are stored as they are read, so a bad
        // digit later on returns false with the key partly overwritten, but port and pid
        // untouched.
        contact.key[i] = uint8_t(high << 4 | low);
    }
    contact.port = uint16_t(port);
    contact.pid = pid;
    return true;
}

} // namespace dosvm::wire
