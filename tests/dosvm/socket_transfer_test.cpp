// SPDX-License-Identifier: MIT
// Receiving a whole message within a deadline: what ends it, and how each end is reported.
#include "platform.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace {

using dosvm::platform::Received;

// One connection's end, with the other in `peer`, and a limit of open files that the case may
// lower (a wait over more descriptors than the limit fails with EINVAL) and that is put back.
struct Connection {
    Connection() {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
        EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    ~Connection() {
        setrlimit(RLIMIT_NOFILE, &limit);
        close(ends[0]);
        if (ends[1] >= 0)
            close(ends[1]);
    }
    int ends[2] = {-1, -1};
    struct rlimit limit;
};

TEST(ReceiveAll, TellsATimeOutFromAFailure) {
    struct Case {
        const char* name;
        std::function<void(Connection&)> prepare;
        Received expected;
    };
    const Case cases[] = {
        {"the whole message", [](Connection& c) { ASSERT_EQ(write(c.ends[1], "abcd", 4), 4); },
         Received::complete},
        {"a peer that sends too little",
         [](Connection& c) { ASSERT_EQ(write(c.ends[1], "ab", 2), 2); }, Received::timed_out},
        {"a peer that closes",
         [](Connection& c) {
             close(c.ends[1]);
             c.ends[1] = -1;
         },
         Received::failed},
        {"a wait that fails",
         [](Connection& c) {
             struct rlimit none = {0, c.limit.rlim_max};
             ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
         },
         Received::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection connection;
        c.prepare(connection);
        char message[4];
        long long start = dosvm::platform::milliseconds_now();
        Received received = dosvm::platform::receive_all(connection.ends[0], message, 4, 200);
        long long took = dosvm::platform::milliseconds_now() - start;
        setrlimit(RLIMIT_NOFILE, &connection.limit);
        EXPECT_EQ(int(received), int(c.expected));
        if (c.expected == Received::timed_out) {
            EXPECT_GE(took, 200);
        }
    }
}

} // namespace
