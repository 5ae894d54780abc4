// SPDX-License-Identifier: MIT
// Sending and receiving whole messages within a deadline, over either platform's sockets.
#include "socket_transfer.h"

namespace dosvm::platform {

bool send_all(Socket socket, const void* data, size_t size, int timeout_ms) {
    const char* bytes = static_cast<const char*>(data);
    long long deadline = milliseconds_now() + timeout_ms;
    while (size > 0) {
        size_t moved = 0;
        switch (try_send(socket, bytes, size, moved)) {
        case Attempt::moved:
            bytes += moved;
            size -= moved;
            break;
        case Attempt::again:
            if (wait_ready(socket, true, deadline) != Waited::ready)
                return false;
            break;
        case Attempt::failed:
            return false;
        }
    }
    return true;
}

// A wait that ends in an error is a failure like a closed connection; only a deadline that
// passed is a time-out, which the caller treats as a hung peer.
Received receive_all(Socket socket, void* data, size_t size, int timeout_ms) {
    char* bytes = static_cast<char*>(data);
    long long deadline = milliseconds_now() + timeout_ms;
    while (size > 0) {
        size_t moved = 0;
        switch (try_receive(socket, bytes, size, moved)) {
        case Attempt::moved:
            bytes += moved;
            size -= moved;
            break;
        case Attempt::again:
            switch (wait_ready(socket, false, deadline)) {
            case Waited::ready:
                break;
            case Waited::timed_out:
                return Received::timed_out;
            case Waited::failed:
                return Received::failed;
            }
            break;
        case Attempt::failed:
            return Received::failed;
        }
    }
    return Received::complete;
}

} // namespace dosvm::platform
