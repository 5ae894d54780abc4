// SPDX-License-Identifier: MIT
// The bare loopback server of the link benchmarks.
#include "loopback_echo.h"

#include "wire.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

// Without this, Nagle's algorithm could hold back a small message until earlier data is
// acknowledged, and the timings would include that wait.
void no_delay(int socket) {
    int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Moves exactly `size` bytes, since TCP may split a message: 30 bytes that arrive as 20 and 10
// take two passes. False on an error or when the peer has closed; MSG_NOSIGNAL turns a broken
// connection into an error instead of SIGPIPE.
bool transfer(int socket, void* data, size_t size, bool sending) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        ssize_t done =
            sending ? send(socket, bytes, size, MSG_NOSIGNAL) : recv(socket, bytes, size, 0);
        if (done <= 0)
            return false;
        bytes += done;
        size -= size_t(done);
    }
    return true;
}

// Entry 0 is the listener and the rest are connections. It runs until a signal ends the process.
[[noreturn]] void serve(int listener) {
    std::vector<pollfd> watched = {{listener, POLLIN, 0}};
    for (;;) {
        if (poll(watched.data(), watched.size(), -1) <= 0)
            continue;
        // Going down, erase moves only entries already visited; with three entries it visits 2,
        // then 1, and stops before the listener.
        for (size_t i = watched.size(); i-- > 1;) {
            if (!watched[i].revents)
                continue;
            uint8_t request[dosvm::wire::REQUEST_SIZE], reply[dosvm::wire::REPLY_SIZE] = {1};
            if (!transfer(watched[i].fd, request, sizeof request, false) ||
                !transfer(watched[i].fd, reply, sizeof reply, true)) {
                close(watched[i].fd);
                watched.erase(watched.begin() + long(i));
            }
        }
        // Accepting after the loop leaves a new connection for the next poll.
        if (watched[0].revents) {
            int connection = accept(listener, nullptr, nullptr);
            if (connection >= 0) {
                no_delay(connection);
                watched.push_back({connection, POLLIN, 0});
            }
        }
    }
}

} // namespace

// Port 0 lets the kernel pick a free port, which getsockname writes back into the address for
// connect_to. The caller must end and reap the child.
LoopbackEcho start_loopback_echo() {
    LoopbackEcho echo;
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    echo.address.sin_family = AF_INET;
    echo.address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof echo.address;
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&echo.address), sizeof echo.address) != 0 ||
        listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&echo.address), &length) != 0)
        return echo;
    // The socket listens before the fork, so clients can connect at once, even before the child
    // reaches poll. A failed fork also leaves pid -1.
    echo.pid = fork();
    if (echo.pid == 0)
        serve(listener);
    close(listener);
    return echo;
}

int connect_to(const LoopbackEcho& echo) {
    int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    no_delay(connection);
    if (connect(connection, reinterpret_cast<const sockaddr*>(&echo.address),
                sizeof echo.address) != 0) {
        close(connection);
        return -1;
    }
    return connection;
}

// The server ignores the request's content; only its size counts.
bool echo_round_trip(int connection) {
    uint8_t request[dosvm::wire::REQUEST_SIZE] = {}, reply[dosvm::wire::REPLY_SIZE];
    return transfer(connection, request, sizeof request, true) &&
           transfer(connection, reply, sizeof reply, false);
}

bool connect_and_round_trip(const LoopbackEcho& echo) {
    int connection = connect_to(echo);
    bool done = connection >= 0 && echo_round_trip(connection);
    if (connection >= 0)
        close(connection);
    return done;
}
