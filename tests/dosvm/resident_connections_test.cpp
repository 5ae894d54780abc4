// SPDX-License-Identifier: MIT
// How a resident holds up when the system refuses it what it needs: descriptors, or a listener
// that still works. The resident is a real process (test_resident.cpp); the test lowers its
// limit of open files, or breaks its listener through a copy of the descriptor.
#include "interrupt_call.h"
#include "machine.h"
#include "machine_fixture.h"
#include "resident.h"
#include "resident_link.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

class ResidentConnections : public ::testing::Test {
  protected:
    void SetUp() override {
        process_machine();
        std::string error;
        ASSERT_TRUE(dosvm::open_machine(error)) << error;
        vector_before_ = dosvm::read_vector(0x6e);
        resident_ = std::make_unique<ChildProcess>(resident_command("held", "answer", {"6e"}),
                                                   in_machine());
        ASSERT_EQ(resident_->read_line(), "installed");
        // One call first, so that the resident serves and holds all it holds while serving.
        ASSERT_TRUE(answered(0x3000));
        dosvm::forget_residents();
    }
    void TearDown() override {
        dosvm::forget_residents();
        if (resident_ && resident_->wait(0) < 0) {
            EXPECT_TRUE(dosvm::stop_resident("held"));
        }
    }

    static bool answered(uint16_t ax) {
        dosvm::forget_residents(); // a connection of its own, as every `wdset /1+` makes one
        Registers r{};
        r.ax = ax;
        dosvm::call_interrupt(0x6e, r);
        return r.bx == ax + 1;
    }

    // The descriptors the resident holds, once it holds none for a caller (a serving resident
    // keeps three sockets: its two listeners and the one that asks the kernel about peers).
    std::set<int> settled_descriptors() {
        std::set<int> held;
        for (int attempt = 0; attempt < 200; ++attempt) {
            held.clear();
            int sockets = 0;
            std::string folder = "/proc/" + std::to_string(resident_->pid()) + "/fd";
            DIR* listing = opendir(folder.c_str());
            if (!listing)
                break;
            while (dirent* entry = readdir(listing)) {
                if (entry->d_name[0] == '.')
                    continue;
                held.insert(atoi(entry->d_name));
                char target[64] = {};
                std::string link = folder + "/" + entry->d_name;
                if (readlink(link.c_str(), target, sizeof target - 1) > 0)
                    sockets += std::string(target).rfind("socket:", 0) == 0;
            }
            closedir(listing);
            if (sockets == 3)
                return held;
            usleep(10000);
        }
        ADD_FAILURE() << "the resident never settled to its three sockets";
        return held;
    }

    // Lets the resident open `more` descriptors beyond those it holds now, and no others.
    void allow_descriptors(int more) {
        std::set<int> held = settled_descriptors();
        int lowest_free = 0;
        while (held.count(lowest_free))
            ++lowest_free;
        rlimit limit;
        ASSERT_EQ(prlimit(resident_->pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
        limit.rlim_cur = rlim_t(lowest_free + more);
        ASSERT_EQ(prlimit(resident_->pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
    }

    // A connection of the owner's to the resident's Unix socket that sends nothing.
    static int idle_connection() {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::string path = dosvm::opened_directory() + "/" + dosvm::socket_file("held");
        snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        timeval wait = {2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        return fd;
    }

    // Whether the resident closed the connection (within two seconds).
    static bool closed_by_resident(int fd) {
        char byte;
        return recv(fd, &byte, 1, 0) == 0;
    }

    std::unique_ptr<ChildProcess> resident_;
    dosvm::FarPointer vector_before_;
};

// With no descriptor to spare, a caller's new connection is taken in place of the one that has
// done least and waited longest: an idle connection gives way to the call.
TEST_F(ResidentConnections, AnIdleConnectionGivesWayToACallWhenNoDescriptorIsLeft) {
    allow_descriptors(1);
    int idle = idle_connection();
    EXPECT_TRUE(answered(0x3100)) << "the call was refused for an idle connection";
    EXPECT_TRUE(closed_by_resident(idle));
    close(idle);
}

// With no descriptor at all and none of its own to close, the resident takes the waiting
// connection with its spare descriptor and closes it, rather than leave it in the queue: the
// caller hears at once that it was refused, and the resident answers again once it may open
// files again.
TEST_F(ResidentConnections, AConnectionThatCannotBeHeldIsClosedNotLeftWaiting) {
    allow_descriptors(0);
    int refused = idle_connection();
    EXPECT_TRUE(closed_by_resident(refused)) << "the connection was left in the queue";
    close(refused);
    allow_descriptors(64);
    EXPECT_TRUE(answered(0x3200));
}

// A listener that fails for good (here its socket is shut down under it) stops the resident
// with a message, its vectors put back, instead of turning on the same failure for ever.
TEST_F(ResidentConnections, AListenerThatFailsStopsTheResidentWithAMessage) {
    int process = int(syscall(SYS_pidfd_open, resident_->pid(), 0));
    ASSERT_GE(process, 0) << strerror(errno);
    dosvm::wire::Contact contact;
    ASSERT_TRUE(dosvm::read_contact("held", contact));
    bool shut = false;
    for (int number : settled_descriptors()) {
        int copy = int(syscall(SYS_pidfd_getfd, process, number, 0));
        sockaddr_in address = {};
        socklen_t length = sizeof address;
        if (copy >= 0 && getsockname(copy, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == contact.port)
            shut = shutdown(copy, SHUT_RDWR) == 0;
        if (copy >= 0)
            close(copy);
    }
    close(process);
    ASSERT_TRUE(shut) << "the resident's port was not found";
    std::string message = resident_->read_line(3000);
    EXPECT_NE(message.find("resident held cannot take connections on its loopback port"),
              std::string::npos)
        << message;
    EXPECT_EQ(resident_->wait(3000), 2);
    EXPECT_FALSE(dosvm::resident_running("held"));
    EXPECT_EQ(dosvm::read_vector(0x6e), vector_before_) << "the vector was not put back";
    Registers r{};
    r.ax = 0x3300;
    dosvm::call_interrupt(0x6e, r);
    EXPECT_EQ(r.bx, 0) << "a call still reached the stopped resident";
}

} // namespace
