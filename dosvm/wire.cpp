// Frames and the contact line of a resident program.
#include "wire.h"

#include <stdio.h>
#include <string.h>

namespace dosvm::wire {

namespace {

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

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

void encode(const Request& request, uint8_t (&frame)[request_size]) {
    memcpy(frame, request.token, token_size);
    frame[token_size] = uint8_t(request.command);
    frame[token_size + 1] = request.number;
    put_registers(request.registers, frame + token_size + 2);
}

void decode(const uint8_t (&frame)[request_size], Request& request) {
    memcpy(request.token, frame, token_size);
    request.command = Command(frame[token_size]);
    request.number = frame[token_size + 1];
    get_registers(frame + token_size + 2, request.registers);
}

void encode(const Reply& reply, uint8_t (&frame)[reply_size]) {
    frame[0] = uint8_t(reply.outcome);
    frame[1] = 0;
    put_registers(reply.registers, frame + 2);
}

void decode(const uint8_t (&frame)[reply_size], Reply& reply) {
    reply.outcome = Outcome(frame[0]);
    get_registers(frame + 2, reply.registers);
}

std::string format_contact(const Contact& contact) {
    char line[80];
    int length = snprintf(line, sizeof line, "%u ", unsigned(contact.port));
    for (size_t i = 0; i < token_size; ++i)
        length += snprintf(line + length, sizeof line - length, "%02x", contact.token[i]);
    snprintf(line + length, sizeof line - length, " %ld\n", contact.pid);
    return line;
}

bool parse_contact(const std::string& text, Contact& contact) {
    unsigned port = 0;
    char token_text[2 * token_size + 1] = {};
    long pid = 0;
    if (sscanf(text.c_str(), "%u %32s %ld", &port, token_text, &pid) != 3 || port == 0 ||
        port > 0xFFFF || strlen(token_text) != 2 * token_size)
        return false;
    for (size_t i = 0; i < token_size; ++i) {
        int high = hex_value(token_text[2 * i]);
        int low = hex_value(token_text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        contact.token[i] = uint8_t(high << 4 | low);
    }
    contact.port = uint16_t(port);
    contact.pid = pid;
    return true;
}

bool same_token(const uint8_t* a, const uint8_t* b) {
    uint8_t difference = 0;
    for (size_t i = 0; i < token_size; ++i)
        difference |= uint8_t(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace dosvm::wire
