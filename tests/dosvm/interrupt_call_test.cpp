// SPDX-License-Identifier: MIT
// Interrupt calls through the vector table: the plain DOS behaviour, residents (real processes)
// that answer or pass on, and the faults a caller must survive.
#include "interrupt_call.h"
#include "machine.h"
#include "machine_fixture.h"
#include "memory_layout.h"
#include "resident.h"
#include "resident_link.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

class InterruptCall : public ::testing::Test {
  protected:
    void SetUp() override {
        process_machine();
        std::string error;
        ASSERT_TRUE(dosvm::open_machine(error)) << error;
    }
};

Registers registers(uint16_t ax, uint16_t bx = 0x1111, uint16_t cx = 0x2222, uint16_t dx = 0x3333,
                    uint16_t si = 0x4444, uint16_t di = 0x5555) {
    Registers r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.si = si;
    r.di = di;
    return r;
}

void expect_registers(const Registers& actual, const Registers& expected) {
    EXPECT_EQ(actual.ax, expected.ax);
    EXPECT_EQ(actual.bx, expected.bx);
    EXPECT_EQ(actual.cx, expected.cx);
    EXPECT_EQ(actual.dx, expected.dx);
    EXPECT_EQ(actual.si, expected.si);
    EXPECT_EQ(actual.di, expected.di);
}

Registers call(uint8_t number, Registers r) {
    dosvm::call_interrupt(number, r);
    return r;
}

bool at_dos_stub(uint8_t number) {
    return dosvm::read_vector(number) == dosvm::dos_stub(number);
}

TEST_F(InterruptCall, DosStubsGiveThePlainDosAndBiosBehaviour) {
    struct Case {
        uint8_t number;
        Registers in, out;
    } cases[] = {
        // INT 21h AX=3300h: Ctrl-Break checking off in DL, DH and everything else as it was.
        {0x21, registers(0x3300, 0xAAAA, 0xBBBB, 0x1234),
         registers(0x3300, 0xAAAA, 0xBBBB, 0x1200)},
        {0x21, registers(0x3301, 0, 0, 0x0001), registers(0x3301, 0, 0, 0x0001)},
        {0x21, registers(0x3000), registers(0x3000)},
        // INT 12h: 640 KiB of conventional memory in AX.
        {0x12, registers(0x3300), registers(640)},
        // INT 2Ah and any other interrupt: nothing changes.
        {0x2A, registers(0x1234, 0), registers(0x1234, 0)},
        {0x60, registers(0x3300), registers(0x3300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "INT " << std::hex << int(c.number) << " AX=" << c.in.ax);
        ASSERT_TRUE(at_dos_stub(c.number));
        expect_registers(call(c.number, c.in), c.out);
    }
}

TEST_F(InterruptCall, AVectorAtNoHandlerChangesNothing) {
    // The last: a handler block's mark in the last paragraph, the rest of it beyond the memory.
    memcpy(dosvm::at({0xFFFF, 0xFFF0}), dosvm::HANDLER_MAGIC, sizeof dosvm::HANDLER_MAGIC);
    const dosvm::FarPointer nowhere[] = {{0, 0}, {0x2000, 0x0100}, {0xFFFF, 0xFFF0}};
    for (dosvm::FarPointer vector : nowhere) {
        dosvm::write_vector(0x12, vector);
        expect_registers(call(0x12, registers(0)), registers(0));
    }
    dosvm::write_vector(0x12, dosvm::dos_stub(0x12));
    memset(dosvm::at({0xFFFF, 0xFFF0}), 0, sizeof dosvm::HANDLER_MAGIC);
}

// Two handlers of residents that are gone, each passing on to the other: the call ends.
TEST_F(InterruptCall, AChainThatLoopsEndsTheCall) {
    dosvm::FarPointer first = dosvm::allocate("loop-a", "int67", sizeof(dosvm::HandlerBlock));
    dosvm::FarPointer second = dosvm::allocate("loop-b", "int67", sizeof(dosvm::HandlerBlock));
    auto make_handler = [](dosvm::FarPointer at, const char* owner, dosvm::FarPointer next) {
        auto* block = reinterpret_cast<dosvm::HandlerBlock*>(dosvm::at(at));
        memcpy(block->magic, dosvm::HANDLER_MAGIC, sizeof block->magic);
        dosvm::store_name(block->owner, owner);
        block->replaced = dosvm::pack(next);
    };
    make_handler(first, "loop-a", second);
    make_handler(second, "loop-b", first);
    dosvm::write_vector(0x67, first);
    expect_registers(call(0x67, registers(0x3300)), registers(0x3300));
    dosvm::write_vector(0x67, dosvm::dos_stub(0x67));
}

TEST_F(InterruptCall, AResidentAnswersItsVectorsAndPutsThemBackWhenStopped) {
    StartedResident resident = start_resident("answerer", "answer", {"60", "61"});
    ASSERT_EQ(resident.first_line, "installed");
    EXPECT_FALSE(at_dos_stub(0x60));
    EXPECT_FALSE(at_dos_stub(0x61));
    expect_registers(call(0x60, registers(0x1000)), registers(0x1000, 0x1001, 0x60));
    expect_registers(call(0x61, registers(0x2000)), registers(0x2000, 0x2001, 0x61));
    EXPECT_EQ(calls_of("answerer"), 2u);
    EXPECT_TRUE(dosvm::resident_running("answerer"));
    EXPECT_EQ(dosvm::resident_pid("answerer"), resident.process->pid());
    struct stat contact;
    ASSERT_EQ(stat(dosvm::contact_path("answerer").c_str(), &contact), 0);
    EXPECT_EQ(contact.st_mode & 0777, 0600u) << "the key is for its owner only";
    std::string socket = dosvm::opened_directory() + "/" + dosvm::socket_file("answerer");
    struct stat listening;
    ASSERT_EQ(lstat(socket.c_str(), &listening), 0);
    EXPECT_TRUE(S_ISSOCK(listening.st_mode));
    EXPECT_EQ(listening.st_mode & 0777, 0600u);

    EXPECT_TRUE(dosvm::stop_resident("answerer"));
    EXPECT_EQ(resident.process->wait(), 0);
    EXPECT_TRUE(at_dos_stub(0x60));
    EXPECT_TRUE(at_dos_stub(0x61));
    EXPECT_FALSE(dosvm::resident_running("answerer"));
    EXPECT_FALSE(std::filesystem::exists(dosvm::contact_path("answerer")));
    EXPECT_FALSE(std::filesystem::exists(socket));
    expect_registers(call(0x60, registers(0x1000)), registers(0x1000));
}

// A resident hooked on top of another passes the call down the chain; the lower one can leave
// first, the chain is mended around it.
TEST_F(InterruptCall, ACallPassesDownTheChainAndEitherResidentCanLeaveFirst) {
    StartedResident lower = start_resident("lower", "answer", {"12"});
    ASSERT_EQ(lower.first_line, "installed");
    StartedResident upper = start_resident("upper", "pass", {"12"});
    ASSERT_EQ(upper.first_line, "installed");
    dosvm::HandlerBlock* top = dosvm::handler_block_at(dosvm::read_vector(0x12));
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top->owner, "upper");

    // The upper one sets SI and passes on; the lower one answers with those registers.
    expect_registers(call(0x12, registers(0x0100)),
                     registers(0x0100, 0x0101, 0x12, 0x3333, 0x5151));
    EXPECT_EQ(calls_of("upper"), 1u);
    EXPECT_EQ(calls_of("lower"), 1u);

    EXPECT_TRUE(dosvm::stop_resident("lower"));
    EXPECT_EQ(lower.process->wait(), 0);
    EXPECT_EQ(dosvm::unpack(top->replaced), dosvm::dos_stub(0x12));
    // Now the upper one passes on to the BIOS.
    expect_registers(call(0x12, registers(0)), registers(640, 0x1111, 0x2222, 0x3333, 0x5151));

    EXPECT_TRUE(dosvm::stop_resident("upper"));
    EXPECT_EQ(upper.process->wait(), 0);
    EXPECT_TRUE(at_dos_stub(0x12));
}

TEST_F(InterruptCall, ASecondCopyIsToldThatOneIsInstalled) {
    StartedResident first = start_resident("single", "answer", {"62"});
    ASSERT_EQ(first.first_line, "installed");
    dosvm::FarPointer hooked = dosvm::read_vector(0x62);

    RunResult second = run_program(resident_command("single", "answer", {"62"}), in_machine());
    EXPECT_EQ(second.exit_status, 3);
    EXPECT_EQ(second.out, "already installed\n");
    EXPECT_EQ(dosvm::read_vector(0x62), hooked);
    expect_registers(call(0x62, registers(1)), registers(1, 2, 0x62));
    EXPECT_TRUE(dosvm::stop_resident("single"));
}

// Killed without a chance to unhook, a resident leaves its vector pointing at its handler;
// calls pass on to the vector it replaced, and a new copy takes its place in the chain.
TEST_F(InterruptCall, AKilledResidentsCallsPassOnAndANewCopyInstallsOverIt) {
    StartedResident killed = start_resident("phoenix", "answer", {"12"});
    ASSERT_EQ(killed.first_line, "installed");
    dosvm::FarPointer handler = dosvm::read_vector(0x12);
    expect_registers(call(0x12, registers(7)), registers(7, 8, 0x12));

    killed.process->signal(SIGKILL);
    EXPECT_EQ(killed.process->wait(), 128 + SIGKILL);
    EXPECT_EQ(dosvm::read_vector(0x12), handler);
    EXPECT_FALSE(dosvm::resident_running("phoenix"));
    expect_registers(call(0x12, registers(7)), registers(640));

    StartedResident reborn = start_resident("phoenix", "answer", {"12"});
    ASSERT_EQ(reborn.first_line, "installed");
    EXPECT_EQ(dosvm::read_vector(0x12), handler) << "the new copy took over the old handler";
    EXPECT_EQ(dosvm::unpack(dosvm::handler_block_at(handler)->replaced), dosvm::dos_stub(0x12));
    expect_registers(call(0x12, registers(9)), registers(9, 10, 0x12));

    EXPECT_TRUE(dosvm::stop_resident("phoenix"));
    EXPECT_EQ(reborn.process->wait(), 0);
    EXPECT_TRUE(at_dos_stub(0x12));
}

TEST_F(InterruptCall, AResidentThatNeverAnswersCountsAsPassingOnWithinTheTimeout) {
    StartedResident hung = start_resident("sleeper", "hang", {"12"});
    ASSERT_EQ(hung.first_line, "installed");
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto started = std::chrono::steady_clock::now();
        Registers r = call(0x12, registers(0));
        auto waited = std::chrono::steady_clock::now() - started;
        expect_registers(r, registers(640));
        EXPECT_LT(waited, std::chrono::milliseconds(900));
    }
    EXPECT_EQ(calls_of("sleeper"), 1u) << "the handler was reached and is still busy";
}

// The wait for an answer is a setting: in the process, and from the environment.
TEST_F(InterruptCall, TheTimeoutIsASetting) {
    StartedResident hung = start_resident("slow", "hang", {"12"});
    ASSERT_EQ(hung.first_line, "installed");
    const auto longer = std::chrono::milliseconds(700);

    int old = dosvm::call_timeout_ms();
    dosvm::set_call_timeout_ms(int(longer.count()));
    auto started = std::chrono::steady_clock::now();
    expect_registers(call(0x12, registers(0)), registers(640));
    EXPECT_GE(std::chrono::steady_clock::now() - started, longer);
    dosvm::set_call_timeout_ms(old);

    started = std::chrono::steady_clock::now();
    RunOptions options = in_machine();
    options.environment["WARDEN_DOSVM_TIMEOUT_MS"] = "700";
    RunResult tool =
        run_program({MACHINE_TOOL_PATH, "call", "12", "0", "0", "0", "0", "0", "0"}, options);
    EXPECT_GE(std::chrono::steady_clock::now() - started, longer);
    EXPECT_EQ(tool.out, "0280 0000 0000 0000 0000 0000\n");
}

int connect_to(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct timeval limit = {2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

using Key = uint8_t[dosvm::wire::KEY_SIZE];

// A connection opened by hand as a caller opens it, with a key that may be wrong.
struct RawCaller {
    int fd;
    uint8_t hello[dosvm::wire::HELLO_SIZE] = {0x11, 0x22, 0x33};
    uint8_t challenge[dosvm::wire::CHALLENGE_SIZE] = {};
    bool challenged = false;
};

RawCaller greet(uint16_t port, const Key& key) {
    RawCaller caller{connect_to(port)};
    uint8_t proof[dosvm::wire::PROOF_SIZE];
    dosvm::wire::prove(key, dosvm::wire::Prover::greeting_caller, caller.hello, nullptr, proof);
    memcpy(caller.hello + dosvm::wire::NONCE_SIZE, proof, sizeof proof);
    EXPECT_EQ(send(caller.fd, caller.hello, sizeof caller.hello, 0), ssize_t(sizeof caller.hello));
    caller.challenged = recv(caller.fd, caller.challenge, sizeof caller.challenge, MSG_WAITALL) ==
                        ssize_t(sizeof caller.challenge);
    return caller;
}

// Sends the last proof, made with `key`, and one request; true with the reply when one comes.
bool prove_and_request(RawCaller& caller, const Key& key, dosvm::wire::Command command,
                       uint8_t number, dosvm::wire::Reply& reply) {
    uint8_t proof[dosvm::wire::PROOF_SIZE];
    dosvm::wire::prove(key, dosvm::wire::Prover::caller, caller.hello, caller.challenge, proof);
    uint8_t frame[dosvm::wire::REQUEST_SIZE];
    dosvm::wire::encode(dosvm::wire::Request{command, number, registers(0x0500)}, frame);
    send(caller.fd, proof, sizeof proof, MSG_NOSIGNAL);
    send(caller.fd, frame, sizeof frame, MSG_NOSIGNAL);
    uint8_t in[dosvm::wire::REPLY_SIZE];
    if (recv(caller.fd, in, sizeof in, MSG_WAITALL) != ssize_t(sizeof in))
        return false;
    dosvm::wire::decode(in, reply);
    return true;
}

// Whether the resident ends the connection within the receive timeout of connect_to().
bool ended_by_resident(int fd) {
    char more;
    ssize_t count = recv(fd, &more, 1, 0);
    close(fd);
    return count == 0 || (count < 0 && errno == ECONNRESET);
}

struct RawReply {
    bool replied;
    dosvm::wire::Reply reply;
    bool closed_after;
};

// Opens a connection to the resident as a caller does, but with the key it publishes changed in
// one bit from the proof `wrong_from` on (the hello's or the last one), sends one request and
// reads what comes back.
RawReply send_with_wrong_key(const char* name, dosvm::wire::Prover wrong_from,
                             dosvm::wire::Command command, uint8_t number) {
    dosvm::wire::Contact contact;
    EXPECT_TRUE(dosvm::read_contact(name, contact));
    Key wrong;
    memcpy(wrong, contact.key, sizeof wrong);
    wrong[5] ^= 0x01;
    bool wrong_hello = wrong_from == dosvm::wire::Prover::greeting_caller;
    RawCaller caller = greet(contact.port, wrong_hello ? wrong : contact.key);
    EXPECT_EQ(caller.challenged, !wrong_hello);
    RawReply result{};
    result.replied =
        caller.challenged && prove_and_request(caller, wrong, command, number, result.reply);
    result.closed_after = ended_by_resident(caller.fd);
    return result;
}

// A wrong hello is closed at once without a word; a wrong last proof gets the refusal.
TEST_F(InterruptCall, ACallerWithAWrongProofIsRefusedAndChangesNothing) {
    StartedResident resident = start_resident("guarded", "answer", {"63"});
    ASSERT_EQ(resident.first_line, "installed");
    for (dosvm::wire::Prover wrong_from :
         {dosvm::wire::Prover::greeting_caller, dosvm::wire::Prover::caller}) {
        for (dosvm::wire::Command command :
             {dosvm::wire::Command::interrupt, dosvm::wire::Command::stop}) {
            RawReply raw = send_with_wrong_key("guarded", wrong_from, command, 0x63);
            if (wrong_from == dosvm::wire::Prover::caller) {
                ASSERT_TRUE(raw.replied);
                EXPECT_EQ(raw.reply.outcome, dosvm::wire::Outcome::refused);
                expect_registers(raw.reply.registers, Registers{});
            } else {
                EXPECT_FALSE(raw.replied);
            }
            EXPECT_TRUE(raw.closed_after);
        }
    }
    EXPECT_EQ(calls_of("guarded"), 0u) << "the handler never ran";
    EXPECT_TRUE(dosvm::resident_running("guarded")) << "the stop was not obeyed";
    expect_registers(call(0x63, registers(3)), registers(3, 4, 0x63));
    EXPECT_EQ(calls_of("guarded"), 1u);
    EXPECT_TRUE(dosvm::stop_resident("guarded"));
}

TEST_F(InterruptCall, AResidentUnhooksWhenASignalEndsIt) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        StartedResident resident = start_resident("signalled", "answer", {"64", "21"});
        ASSERT_EQ(resident.first_line, "installed");
        ASSERT_FALSE(at_dos_stub(0x21));
        resident.process->signal(number);
        EXPECT_EQ(resident.process->wait(), 0);
        EXPECT_TRUE(at_dos_stub(0x64));
        EXPECT_TRUE(at_dos_stub(0x21));
        EXPECT_FALSE(std::filesystem::exists(dosvm::contact_path("signalled")));
    }
}

TEST_F(InterruptCall, ADetachedResidentRunsOnAfterItsStarterAndIsStoppedByName) {
    std::vector<std::string> command = resident_command("daemon", "answer", {"65"});
    command.push_back("--detach");
    RunResult starter = run_program(command, in_machine());
    EXPECT_EQ(starter.exit_status, 0);
    EXPECT_EQ(starter.out, "installed\n");
    long pid = dosvm::resident_pid("daemon");
    ASSERT_GT(pid, 0);
    struct KillOnFailure {
        long pid;
        ~KillOnFailure() {
            if (dosvm::resident_running("daemon"))
                kill(pid_t(pid), SIGKILL);
        }
    } guard{pid};
    EXPECT_EQ(kill(pid_t(pid), 0), 0);
    expect_registers(call(0x65, registers(5)), registers(5, 6, 0x65));

    EXPECT_TRUE(dosvm::stop_resident("daemon"));
    EXPECT_FALSE(dosvm::resident_running("daemon"));
    EXPECT_TRUE(at_dos_stub(0x65));
}

TEST(ResidentInstall, RefusesANameThatCannotNameAFile) {
    process_machine();
    for (const char* name : {"", "../escape", "a/b", "sixteen-letters!"}) {
        dosvm::Resident resident(name);
        EXPECT_EQ(resident.install({0x66}, [](uint8_t, Registers&) { return true; }),
                  dosvm::Resident::Installed::failed)
            << name;
        EXPECT_NE(resident.error().find("not a usable resident name"), std::string::npos);
    }
}

// A `<name>.contact.new` that stands in the machine directory (left there, or planted) is
// never opened: the file it links to keeps its contents, a link to nowhere creates nothing.
TEST_F(InterruptCall, AContactIsPublishedWithoutOpeningWhatStandsInItsWay) {
    std::string outside = fresh_directory();
    std::string victim = outside + "/victim";
    std::string contact_new = dosvm::contact_path("planted") + ".new";
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"a hard link to another file",
         [&] { std::filesystem::create_hard_link(victim, contact_new); }},
        {"a symbolic link to another file",
         [&] { std::filesystem::create_symlink(victim, contact_new); }},
        {"a symbolic link to nowhere",
         [&] { std::filesystem::create_symlink(outside + "/nowhere", contact_new); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(victim) << "precious";
        c.plant();
        StartedResident resident = start_resident("planted", "answer", {"6a"});
        ASSERT_EQ(resident.first_line, "installed");
        expect_registers(call(0x6a, registers(1)), registers(1, 2, 0x6a));
        EXPECT_TRUE(dosvm::stop_resident("planted"));
        std::ifstream kept(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious");
        EXPECT_FALSE(std::filesystem::exists(outside + "/nowhere"));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(contact_new)));
    }
}

// A resident keeps to the directory it opened: when another directory is put under its path,
// the resident withdraws its contact from its own directory and leaves the other alone.
TEST(ResidentFiles, StayInTheDirectoryTheResidentOpened) {
    std::string machine = fresh_directory() + "/machine";
    ChildProcess resident(resident_command("mover", "answer", {"6b"}), in_machine(machine));
    ASSERT_EQ(resident.read_line(), "installed");
    std::filesystem::rename(machine, machine + ".moved");
    ASSERT_EQ(mkdir(machine.c_str(), 0700), 0);
    std::ofstream(machine + "/mover.contact") << "another machine's";
    resident.signal(SIGTERM);
    EXPECT_EQ(resident.wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(machine + ".moved/mover.contact"));
    EXPECT_TRUE(std::filesystem::exists(machine + "/mover.contact"));
}

// A connection that has not sent a whole request within a second of opening, or of its last
// request, is closed, whatever it sent before; a caller whose kept connection was closed so
// opens a new one by itself.
TEST_F(InterruptCall, AConnectionWithoutAWholeRequestForASecondIsClosed) {
    StartedResident resident = start_resident("idler", "answer", {"6f"});
    ASSERT_EQ(resident.first_line, "installed");
    expect_registers(call(0x6f, registers(1)), registers(1, 2, 0x6f));
    dosvm::wire::Contact contact;
    ASSERT_TRUE(dosvm::read_contact("idler", contact));
    struct Case {
        const char* what;
        std::function<int()> open;
    } cases[] = {
        {"one byte",
         [&] {
             int fd = connect_to(contact.port);
             EXPECT_EQ(send(fd, "x", 1, 0), 1);
             return fd;
         }},
        {"a caller's hello",
         [&] {
             RawCaller caller = greet(contact.port, contact.key);
             EXPECT_TRUE(caller.challenged);
             return caller.fd;
         }},
        {"a caller's request",
         [&] {
             RawCaller caller = greet(contact.port, contact.key);
             dosvm::wire::Reply reply{};
             EXPECT_TRUE(prove_and_request(caller, contact.key, dosvm::wire::Command::interrupt,
                                           0x6f, reply));
             EXPECT_EQ(reply.outcome, dosvm::wire::Outcome::answered);
             return caller.fd;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(ended_by_resident(c.open()));
    }
    expect_registers(call(0x6f, registers(3)), registers(3, 4, 0x6f));
    EXPECT_TRUE(dosvm::stop_resident("idler"));
}

} // namespace
