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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>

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
    return line.substr(line.find(' ') + 1, 2 * dosvm::wire::key_size);
}

// Sends `bytes` (in hexadecimal) to the port as a new connection and reads what comes back
// until the other end closes or 2 s pass.
std::string replay(uint16_t port, const std::string& bytes) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct timeval limit = {2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string raw;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        raw += char(std::stoi(bytes.substr(i, 2), nullptr, 16));
    EXPECT_EQ(send(fd, raw.data(), raw.size(), MSG_NOSIGNAL), ssize_t(raw.size()));
    std::string answer;
    char chunk[256];
    for (ssize_t count; (count = recv(fd, chunk, sizeof chunk, 0)) > 0;)
        answer.append(chunk, size_t(count));
    close(fd);
    return answer;
}

// A stranger listens where the caller would look for the resident and answers as a resident
// does. The caller does not believe it (the call goes on down the chain, here to the DOS stub,
// which changes nothing), and nothing the stranger hears lets it call the resident: it never
// hears the key, and what it heard, sent to the live resident, runs no handler.
TEST_F(AnotherUser, WhoTakesAResidentsPortIsNotBelievedAndLearnsNothingOfUse) {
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
        const char* name = c.killed ? "squatted" : "posed";
        StartedResident resident = start_resident(name, "answer", {"6c"});
        ASSERT_EQ(resident.first_line, "installed");
        Registers answered = registers_with(0x0100);
        dosvm::call_interrupt(number, answered);
        EXPECT_EQ(answered.bx, 0x0101);
        dosvm::forget_residents();
        dosvm::wire::Contact real = contact_of(name);
        std::unique_ptr<ChildProcess> stranger;
        if (c.killed) {
            resident.process->signal(SIGKILL);
            ASSERT_EQ(resident.process->wait(), 128 + SIGKILL);
            stranger = std::make_unique<ChildProcess>(
                stranger_command({"squat", std::to_string(real.port)}), as_stranger());
            ASSERT_EQ(stranger->read_line(), "listening " + std::to_string(real.port));
        } else {
            stranger =
                std::make_unique<ChildProcess>(stranger_command({"squat", "0"}), as_stranger());
            std::string listening = stranger->read_line();
            ASSERT_EQ(listening.rfind("listening ", 0), 0u) << listening;
            dosvm::wire::Contact posed = real;
            posed.port = uint16_t(std::stoi(listening.substr(10)));
            std::ofstream(dosvm::contact_path(name)) << dosvm::wire::format_contact(posed);
        }
        uint32_t calls_before = calls_of(name);

        Registers passed = registers_with(0x0200);
        dosvm::call_interrupt(number, passed);
        EXPECT_EQ(passed.ax, 0x0200);
        EXPECT_EQ(passed.bx, 0x1111) << "the stranger's answer was not taken";
        EXPECT_EQ(passed.cx, 0x2222);

        std::string heard = stranger->read_line(1000);
        EXPECT_EQ(heard.find(key_text(real)), std::string::npos) << heard;
        if (!c.killed) {
            ASSERT_EQ(heard.rfind("heard ", 0), 0u) << "the caller met the stranger";
            replay(real.port, heard.substr(6));
            EXPECT_EQ(calls_of(name), calls_before) << "what the stranger heard ran nothing";
            EXPECT_TRUE(dosvm::resident_running(name));
            std::ofstream(dosvm::contact_path(name)) << dosvm::wire::format_contact(real);
            EXPECT_TRUE(dosvm::stop_resident(name));
        }
        stranger->signal(SIGKILL);
    }
    dosvm::write_vector(number, dosvm::dos_stub(number));
}

// A stranger holds many idle connections to a resident whose process may open few files. Every
// call of the owner's still gets the resident's answer within the usual timeout, each on a
// connection of its own. (dosvm_flood_bench.sh measures the resident's share of a core.)
TEST_F(AnotherUser, WhoHoldsConnectionsToAResidentDoesNotStopItAnswering) {
    struct Case {
        const char* kind; // what each held connection sends first: see hostile_peer.cpp
        int connections;
        int open_files; // the resident's limit
    } cases[] = {
        {"silent", 1100, 1024},
        {"trickle", 300, 24},
        {"greeting", 300, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.connections << " " << c.kind << " connections");
        std::vector<std::string> command = {"/usr/bin/prlimit",
                                            "--nofile=" + std::to_string(c.open_files)};
        for (const std::string& part : resident_command("besieged", "answer", {"6e"}))
            command.push_back(part);
        ChildProcess resident(command, in_machine());
        ASSERT_EQ(resident.read_line(), "installed");
        ChildProcess stranger(
            stranger_command({"flood", std::to_string(contact_of("besieged").port),
                              std::to_string(c.connections), "60", c.kind}),
            as_stranger());
        std::string holding = stranger.read_line(20000);
        ASSERT_EQ(holding.rfind("holding ", 0), 0u) << holding;
        EXPECT_GE(std::stoi(holding.substr(8)), c.connections * 95 / 100);

        for (uint16_t i = 0; i < 30; ++i) {
            dosvm::forget_residents();
            Registers r = registers_with(uint16_t(0x4000 + i));
            dosvm::call_interrupt(0x6e, r);
            EXPECT_EQ(r.bx, 0x4001 + i) << "call " << i << " was not answered";
            usleep(20000);
        }
        stranger.signal(SIGKILL);
        EXPECT_TRUE(dosvm::stop_resident("besieged"));
        EXPECT_EQ(resident.wait(), 0);
    }
}

} // namespace
