// SPDX-License-Identifier: MIT
// A bare loopback server for the link benchmarks: a process of its own that answers every
// request-sized message with a reply-sized one, on any number of connections at once, and does
// nothing else.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

struct LoopbackEcho {
    pid_t pid = -1;
    sockaddr_in address = {};
};

// Starts the server; pid -1 when it cannot listen.
LoopbackEcho start_loopback_echo();
// A new connection to it with TCP_NODELAY set, or -1.
int connect_to(const LoopbackEcho& echo);
// One request and its reply over `connection`.
bool echo_round_trip(int connection);
// A new connection, one request and its reply, and the connection closed.
bool connect_and_round_trip(const LoopbackEcho& echo);
