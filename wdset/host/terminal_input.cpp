// SPDX-License-Identifier: MIT
// The key reader: poll on the terminal and on the event pipe, so that a resize is drawn while the
// program waits for a key; a sequence cut short keeps waiting for its rest up to the Esc delay.
#include "terminal_input.h"

#include "terminal_keys.h"
#include "terminal_restore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

KeyEncoding key_encoding = KEYS_UTF8;
TerminalEventHandler event_handler = nullptr;
TerminalAnswerHandler answer_handler = nullptr;
void (*lost_handler)() = nullptr;

// Key bytes decoded but not yet delivered, and terminal bytes not yet decoded.
uint8_t ready_keys[2];
int ready_count = 0, ready_next = 0;
uint8_t pending[64];
size_t pending_length = 0;

[[noreturn]] void keyboard_lost() {
    lost_handler();
    abort(); // the handler ends the program
}

// Waits up to timeout_ms (-1: for ever) for terminal input, handling events meanwhile; false on
// the timeout.
bool wait_for_input(int timeout_ms) {
    for (;;) {
        int events = terminal_event_descriptor();
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {events, POLLIN, 0}};
        int ready = poll(watched, events >= 0 ? 2 : 1, timeout_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            keyboard_lost();
        if (ready == 0)
            return false;
        if ((watched[1].revents & POLLIN) && event_handler != nullptr)
            event_handler();
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR))
            return true;
    }
}

void read_terminal_bytes() {
    ssize_t count = read(STDIN_FILENO, pending + pending_length, sizeof pending - pending_length);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0)
        keyboard_lost();
    pending_length += static_cast<size_t>(count);
}

void drop_pending(size_t count) {
    memmove(pending, pending + count, pending_length - count);
    pending_length -= count;
}

void take_decoded(const DecodedKey& key) {
    drop_pending(key.consumed);
    ready_count = key.count;
    ready_next = 0;
    memcpy(ready_keys, key.bytes, sizeof key.bytes);
}

// More input for a sequence cut short, within the Esc delay; false when none came in time.
bool more_input() {
    if (pending_length < sizeof pending && wait_for_input(ESC_DELAY_MS)) {
        read_terminal_bytes();
        return true;
    }
    return false;
}

// Takes the terminal's answer at the start of the input, if one is there, and hands it on;
// false when the input starts with a key.
bool took_answer(bool* idle) {
    for (;;) {
        TerminalAnswer answer = read_terminal_answer(pending, pending_length, *idle);
        if (answer.kind == NO_ANSWER)
            return false;
        if (answer.kind != ANSWER_INCOMPLETE) {
            drop_pending(answer.consumed);
            if (answer_handler != nullptr)
                answer_handler(answer);
            return true;
        }
        if (!more_input())
            *idle = true;
    }
}

// Reads and decodes until at least one PC key byte is ready.
void decode_next_key() {
    while (ready_next >= ready_count) {
        bool idle = false;
        if (pending_length == 0) {
            wait_for_input(-1);
            read_terminal_bytes();
        }
        if (took_answer(&idle))
            continue;
        DecodedKey key = decode_terminal_key(pending, pending_length, idle, key_encoding);
        while (key.consumed == 0) {
            if (!more_input())
                idle = true;
            else if (took_answer(&idle))
                break; // the rest that came turned the input into an answer
            key = decode_terminal_key(pending, pending_length, idle, key_encoding);
        }
        if (key.consumed != 0)
            take_decoded(key);
    }
}

} // namespace

void start_terminal_input(KeyEncoding encoding, TerminalEventHandler on_event,
                          TerminalAnswerHandler on_answer, void (*on_lost)()) {
    key_encoding = encoding;
    event_handler = on_event;
    answer_handler = on_answer;
    lost_handler = on_lost;
}

uint8_t next_key_byte() {
    decode_next_key();
    return ready_keys[ready_next++];
}
