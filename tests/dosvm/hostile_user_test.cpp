// SPDX-License-Identifier: MIT
// Another user of the computer against the machine's residents: it can connect to their ports
// and take a port that a dead resident left, but never read the machine directory. The stranger
// runs as the user nobody (these tests need root to start it so).
#include "interrupt_call.h"
#include "machine.h"
#include "machine_fixture.h"
#include "resident.h"
#include "resident_link.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>

namespace {

// The stranger, hostile_peer.cpp, as the user nobody.
std::vector<std::string> stranger_command(std::vector<std::string> arguments) {
    static const std::string stranger = program_for_nobody(HOSTILE_PEER_PATH);
    arguments.insert(arguments.begin(), stranger);
    return arguments;
}

RunOptions as_stranger() {
    RunOptions options;
    options.as_nobody = true;
    return options;
}

class AnotherUser : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "only root can start a process as another user";
        process_machine();
        std::string error;
        ASSERT_TRUE(dosvm::open_machine(error)) << error;
    }
    void TearDown() override { dosvm::forget_residents(); }
};

Registers registers_with(uint16_t ax) {
    Registers r{};
    r.ax = ax;
    r.bx = 0x1111;
    r.cx = 0x2222;
    return r;
}

dosvm::wire::Contact contact_of(const char* name) {
    dosvm::wire::Contact contact;
    EXPECT_TRUE(dosvm::read_contact(name, contact));
    return contact;
}

// The key as the contact line gives it, in hexadecimal.
std::string key_text(const dosvm::wire::Contact& contact) {
    std::string line = dosvm::wire::format_contact(contact);
    return line.substr(line.find(' ') + 1, 2 * dosvm::wire::KEY_SIZE);
}

// A stranger listens on the port that the contact names: a killed resident's, or its own while
// the resident lives. A caller on Linux never goes to the port (its way to the resident is the
// Unix socket in the machine directory), so it never meets the stranger: the killed resident's
// call goes on down the chain (here to the DOS stub, which changes nothing), the live one's is
// answered by the resident.
TEST_F(AnotherUser, WhoTakesAResidentsPortIsNeverMet) {
    struct Case {
        const char* what;
        bool killed; // the resident is killed and the stranger takes its port; or the contact
                     // names the stranger's port while the resident lives
    } cases[] = {
        {"a killed resident's port", true},
        {"a stranger's port in the contact of a live resident", false},
    };
    uint8_t number = 0x6c;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = c.killed ? "squatted" : "posed";
        StartedResident resident = start_resident(name, "answer", {"6c"});
        ASSERT_EQ(resident.first_line, "installed");
        dosvm::wire::Contact real = contact_of(name.c_str());
        std::unique_ptr<ChildProcess> stranger;
        if (c.killed) {
            // A port set free may be taken first by any program's connection (the other tests
            // running beside this one make many): then the squat is staged again, on the port of
            // another resident killed in its turn.
            for (int attempt = 1;; attempt++) {
                resident.process->signal(SIGKILL);
                ASSERT_EQ(resident.process->wait(), 128 + SIGKILL);
                stranger = std::make_unique<ChildProcess>(
                    stranger_command({"squat", std::to_string(real.port)}), as_stranger());
                std::string said = stranger->read_line();
                if (said != "cannot listen: Address already in use" || attempt == 3) {
                    ASSERT_EQ(said, "listening " + std::to_string(real.port));
                    break;
                }
                name = "squatted" + std::to_string(attempt);
                resident = start_resident(name, "answer", {"6c"});
                ASSERT_EQ(resident.first_line, "installed");
                real = contact_of(name.c_str());
            }
        } else {
            stranger =
                std::make_unique<ChildProcess>(stranger_command({"squat", "0"}), as_stranger());
            std::string listening = stranger->read_line();
            ASSERT_EQ(listening.rfind("listening ", 0), 0u) << listening;
            dosvm::wire::Contact posed = real;
            posed.port = uint16_t(std::stoi(listening.substr(10)));
            std::ofstream(dosvm::contact_path(name.c_str())) << dosvm::wire::format_contact(posed);
        }

        Registers r = registers_with(0x0200);
        dosvm::call_interrupt(number, r);
        EXPECT_EQ(r.ax, 0x0200);
        EXPECT_EQ(r.bx, c.killed ? 0x1111 : 0x0201) << "the stranger's answer was not taken";
        EXPECT_EQ(r.cx, c.killed ? 0x2222 : number);
        EXPECT_EQ(stranger->read_line(500), "") << "the caller met the stranger";
        if (!c.killed) {
            EXPECT_TRUE(dosvm::stop_resident(name.c_str()));
        }
        stranger->signal(SIGKILL);
        dosvm::forget_residents();
    }
    dosvm::write_vector(number, dosvm::dos_stub(number));
}

// The resident's port is for the owner's programs under Wine. Another user's connection to it is
// closed before a byte of it is read, even when that user knows the key and greets as a caller
// does: no handler runs for it. The same opening from the owner's process is answered.
TEST_F(AnotherUser, IsClosedOnTheResidentsPortEvenWithTheKey) {
    StartedResident resident = start_resident("guarded", "answer", {"6e"});
    ASSERT_EQ(resident.first_line, "installed");
    dosvm::wire::Contact contact = contact_of("guarded");
    std::vector<std::string> call = {"call", std::to_string(contact.port), key_text(contact)};
    ChildProcess stranger(stranger_command(call), as_stranger());
    EXPECT_EQ(stranger.read_line(5000), "closed");
    EXPECT_EQ(calls_of("guarded"), 0u);
    call.insert(call.begin(), HOSTILE_PEER_PATH);
    ChildProcess owner(call);
    EXPECT_EQ(owner.read_line(5000), "answered 1001");
    EXPECT_EQ(calls_of("guarded"), 1u);
    EXPECT_TRUE(dosvm::stop_resident("guarded"));
}

// A stranger floods a resident whose process may open few files with connections of every kind.
// Every call of the owner's is answered, each on a connection of its own as every `wdset /1+`
// makes one: over the Unix socket, and over the port with the key as under Wine.
// (bench/dosvm_flood.sh measures the delays and the resident's share of a core.)
TEST_F(AnotherUser, WhoFloodsAResidentWithConnectionsDoesNotStopItAnswering) {
    struct Case {
        const char* kind; // what each connection sends first: see hostile_peer.cpp
        int connections;
        int open_files; // the resident's limit
    } cases[] = {
        {"silent", 1100, 1024}, {"trickle", 3000, 1024}, {"greeting", 1100, 64},
        {"garbage", 1100, 64},  {"churn", 3000, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.connections << " " << c.kind << " connections");
        std::vector<std::string> command = {"/usr/bin/prlimit",
                                            "--nofile=" + std::to_string(c.open_files)};
        for (const std::string& part : resident_command("besieged", "answer", {"6e"}))
            command.push_back(part);
        ChildProcess resident(command, in_machine());
        ASSERT_EQ(resident.read_line(), "installed");
        dosvm::wire::Contact contact = contact_of("besieged");
        ChildProcess stranger(stranger_command({"flood", std::to_string(contact.port),
                                                std::to_string(c.connections), "60", c.kind}),
                              as_stranger());
        std::string made = stranger.read_line(20000);
        ASSERT_EQ(made.rfind("made ", 0), 0u) << made;

        for (uint16_t i = 0; i < 20; ++i) {
            dosvm::forget_residents();
            Registers r = registers_with(uint16_t(0x4000 + i));
            dosvm::call_interrupt(0x6e, r);
            EXPECT_EQ(r.bx, 0x4001 + i) << "call " << i << " was not answered";
            if (i % 5 == 0) {
                ChildProcess over_port(
                    {HOSTILE_PEER_PATH, "call", std::to_string(contact.port), key_text(contact)});
                EXPECT_EQ(over_port.read_line(5000), "answered 1001") << "call " << i;
            }
            usleep(20000);
        }
        stranger.signal(SIGKILL);
        EXPECT_TRUE(dosvm::stop_resident("besieged"));
        EXPECT_EQ(resident.wait(), 0);
    }
}

// Several processes of a stranger keep the port's queue full, each reopening every connection
// the resident closes, so that there is always another of theirs waiting: the owner's calls on
// the Unix socket are still answered, every one, since the port is served only in turns, and a
// stop signal still stops the resident.
TEST_F(AnotherUser, SeveralFloodingProcessesDoNotShutTheOwnerOut) {
    ChildProcess resident(resident_command("besieged", "answer", {"6e"}), in_machine());
    ASSERT_EQ(resident.read_line(), "installed");
    std::string port = std::to_string(contact_of("besieged").port);
    std::vector<std::unique_ptr<ChildProcess>> strangers;
    for (int i = 0; i < 4; ++i)
        strangers.push_back(std::make_unique<ChildProcess>(
            // Each from an address of its own: so many connections from 127.0.0.1 would take the
            // ports that other tests listen on.
            stranger_command(
                {"flood", port, "4000", "60", "trickle", "127.0.0." + std::to_string(20 + i)}),
            as_stranger()));
    for (auto& stranger : strangers) {
        std::string made = stranger->read_line(20000);
        ASSERT_EQ(made.rfind("made ", 0), 0u) << made;
    }

    int answered = 0;
    const int calls = 30;
    for (uint16_t i = 0; i < calls; ++i) {
        dosvm::forget_residents();
        Registers r = registers_with(uint16_t(0x4000 + i));
        dosvm::call_interrupt(0x6e, r);
        answered += r.bx == 0x4001 + i;
        usleep(20000);
    }
    EXPECT_EQ(answered, calls);
    // A stop signal, which wakes the resident through its pipe, is seen under the flood too.
    resident.signal(SIGTERM);
    EXPECT_EQ(resident.wait(), 0);
    EXPECT_FALSE(dosvm::resident_running("besieged"));
    for (auto& stranger : strangers)
        stranger->signal(SIGKILL);
}

} // namespace
