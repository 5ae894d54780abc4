// SPDX-License-Identifier: MIT
// The win16 layer over a private DOS machine: selectors and their limits, checked far access,
// the atomic word increment and byte compare-and-swap, the Windows flags and the two interrupt
// paths.
#include "win16.h"

#include "private_machine.h"
#include "process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "interrupt_call.h"
#include "machine.h"
#include "orra_handshake.h"
#include "orra_mailbox.h"

namespace {

// Every test process gets a machine of its own.
class MachineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        process_machine();
        std::string error;
        ASSERT_TRUE(dosvm::open_machine(error)) << error;
    }
};

const auto* const machine_environment = ::testing::AddGlobalTestEnvironment(new MachineEnvironment);

uint8_t* linear(uint32_t address) {
    return dosvm::memory() + address;
}

// A selector onto the machine at `base` with `limit`, freed at the end of the test.
struct MappedSelector {
    uint16_t selector;
    MappedSelector(uint32_t base, uint32_t limit) {
        selector = AllocSelector(GetDataSegmentSelector());
        SetSelectorLimit(selector, limit);
        SetSelectorBase(selector, base);
    }
    ~MappedSelector() { FreeSelector(selector); }
};

TEST(Selectors, CopyOfTheDataSelectorIsWritableOnceItHasABase) {
    uint16_t data = GetDataSegmentSelector();
    uint16_t copy = AllocSelector(data);
    ASSERT_NE(copy, 0);
    EXPECT_NE(copy, data);
    EXPECT_EQ(GetSelectorLimit(copy), GetSelectorLimit(data));
    EXPECT_TRUE(IsBadReadPtr(copy, 0, 1)) << "no DOS memory before the base is set";

    SetSelectorLimit(copy, 0xFFFF);
    EXPECT_EQ(SetSelectorBase(copy, 0x12340), copy);
    WriteFarByte(copy, 0x25, 0xA5);
    EXPECT_EQ(*linear(0x12365), 0xA5);
    EXPECT_EQ(ReadFarByte(copy, 0x25), 0xA5);

    EXPECT_EQ(FreeSelector(copy), 0);
    EXPECT_EQ(FreeSelector(copy), copy) << "a freed selector cannot be freed again";
    EXPECT_EQ(SetSelectorBase(copy, 0), 0);
    EXPECT_EQ(FreeSelector(data), data) << "the data segment stays";
}

// Selectors that name no descriptor of the table, up to the largest index a selector can hold,
// are refused without touching anything.
TEST(Selectors, ASelectorBeyondTheTableIsRefused) {
    for (uint16_t selector : {0xFFFF, 0x8007, 0x0807}) {
        EXPECT_EQ(FreeSelector(selector), selector) << std::hex << selector;
        EXPECT_EQ(SetSelectorBase(selector, 0x10000), 0) << std::hex << selector;
        EXPECT_TRUE(IsBadReadPtr(selector, 0, 1)) << std::hex << selector;
    }
}

TEST(Selectors, TableRunsOutAndRecovers) {
    std::vector<uint16_t> taken;
    for (uint16_t s; (s = AllocSelector(0)) != 0;)
        taken.push_back(s);
    EXPECT_GT(taken.size(), 100u);
    EXPECT_EQ(AllocSelector(GetDataSegmentSelector()), 0);
    for (uint16_t s : taken)
        EXPECT_EQ(FreeSelector(s), 0);
    uint16_t again = AllocSelector(0);
    EXPECT_NE(again, 0);
    FreeSelector(again);
}

TEST(Selectors, ReachEndsAtTheLimitAndAtTheEndOfMemory) {
    struct Case {
        uint32_t base, limit, offset, count;
        bool bad;
    } cases[] = {
        {0x10000, 0xFFFF, 0, 1, false},
        {0x10000, 0xFFFF, 0xFFFF, 1, false},
        {0x10000, 0xFFFF, 0xFFFF, 2, true}, // one past the limit
        {0x10000, 0x00FF, 0x0100, 1, true}, // a smaller limit
        {0x10000, 0x00FF, 0x0080, 0x80, false},
        {dosvm::MEMORY_SIZE - 16, 0xFFFF, 15, 1, false},
        {dosvm::MEMORY_SIZE - 16, 0xFFFF, 16, 1, true}, // past the machine's memory
        {0xFFFF0 + 0xFFFF, 0xFFFF, 0xFFFF, 1, true},    // FFFF:FFFF + FFFFh
    };
    for (const Case& c : cases) {
        MappedSelector s(c.base, c.limit);
        EXPECT_EQ(IsBadReadPtr(s.selector, c.offset, c.count), c.bad)
            << std::hex << "base " << c.base << " limit " << c.limit << " offset " << c.offset
            << " count " << c.count;
    }
}

struct Fault {
    int count = 0;
    uint16_t selector = 0;
    uint32_t offset = 0;
} fault;

void record_fault(const char*, uint16_t selector, uint32_t offset) {
    ++fault.count;
    fault.selector = selector;
    fault.offset = offset;
}

TEST(Selectors, AccessPastTheLimitFaultsAndTouchesNothing) {
    SetWin16FaultHandler(record_fault);
    fault = {};
    MappedSelector s(0x20000, 0x000F);
    *linear(0x20010) = 0x77;
    EXPECT_EQ(ReadFarByte(s.selector, 0x10), 0);
    WriteFarByte(s.selector, 0x10, 0x11);
    EXPECT_EQ(*linear(0x20010), 0x77);
    EXPECT_NE(CompareExchangeFarByte(s.selector, 0x10, 0x77, 0x11), 0x77) << "nothing stored";
    EXPECT_EQ(*linear(0x20010), 0x77);
    IncrementFarWord(s.selector, 0x0F); // the word's second byte lies past the limit
    EXPECT_EQ(fault.count, 4);
    EXPECT_EQ(fault.selector, s.selector);
    EXPECT_EQ(fault.offset, 0x0Fu);
    SetWin16FaultHandler(nullptr);
}

TEST(WinFlags, ProtectedModeUnlessRealModeIsAskedFor) {
    unsetenv("WARDEN_WIN16_REAL_MODE");
    EXPECT_TRUE(GetWinFlags() & WF_PMODE);
    setenv("WARDEN_WIN16_REAL_MODE", "1", 1);
    EXPECT_FALSE(GetWinFlags() & WF_PMODE);
    setenv("WARDEN_WIN16_REAL_MODE", "0", 1);
    EXPECT_TRUE(GetWinFlags() & WF_PMODE);
    unsetenv("WARDEN_WIN16_REAL_MODE");
}

// The word is bumped at every alignment within an 8-byte block, the straddling one among them;
// the bytes around it stay as they were.
TEST(IncrementFarWord, AddsOneWithCarryAndWrapAtEveryAlignment) {
    struct Case {
        uint8_t low, high, want_low, want_high;
    } cases[] = {{0x00, 0x00, 0x01, 0x00}, {0xFF, 0x12, 0x00, 0x13}, {0xFF, 0xFF, 0x00, 0x00}};
    MappedSelector s(0x30000, 0xFFFF);
    for (uint16_t offset = 8; offset < 16; ++offset) {
        for (const Case& c : cases) {
            uint8_t* p = linear(0x30000 + offset);
            p[-1] = 0x5A;
            p[0] = c.low;
            p[1] = c.high;
            p[2] = 0xA5;
            IncrementFarWord(s.selector, offset);
            EXPECT_EQ(p[0], c.want_low) << "offset " << offset;
            EXPECT_EQ(p[1], c.want_high) << "offset " << offset;
            EXPECT_EQ(p[-1], 0x5A);
            EXPECT_EQ(p[2], 0xA5);
        }
    }
}

// Two bumpers (two copies of the monitor) and a writer of the byte beside the word (the
// resident program) at the same moment: no increment is lost and the writer's byte survives.
TEST(IncrementFarWord, NoUpdateIsLostAgainstConcurrentWriters) {
    constexpr int bumps = 100000;
    for (uint16_t offset : {0x40, 0x47}) {
        MappedSelector s(0x40000, 0xFFFF);
        uint8_t* p = linear(0x40000 + offset);
        p[0] = p[1] = 0;
        std::atomic<bool> bumping{true};
        auto bump = [&] {
            for (int i = 0; i < bumps; ++i)
                IncrementFarWord(s.selector, offset);
        };
        uint8_t last = 0;
        std::thread writer([&] {
            for (uint8_t v = 1; bumping.load(); ++v) {
                __atomic_store_n(p + 2, v, __ATOMIC_RELEASE);
                last = v;
            }
        });
        std::thread a(bump), b(bump);
        a.join();
        b.join();
        bumping = false;
        writer.join();
        EXPECT_EQ(p[0] | p[1] << 8, (2 * bumps) & 0xFFFF) << "offset " << offset;
        EXPECT_EQ(p[2], last) << "offset " << offset;
    }
}

TEST(CompareExchangeFarByte, StoresOnlyOverTheExpectedValue) {
    struct Case {
        uint8_t held, expected, value, want_held;
    } cases[] = {{MAILBOX_TAKEN, MAILBOX_TAKEN, MAILBOX_IDLE, MAILBOX_IDLE},
                 {MAILBOX_INFECTED, MAILBOX_TAKEN, MAILBOX_IDLE, MAILBOX_INFECTED},
                 {MAILBOX_INFECTED_NAMED, MAILBOX_TAKEN, MAILBOX_IDLE, MAILBOX_INFECTED_NAMED},
                 {MAILBOX_INFECTED, MAILBOX_INFECTED, MAILBOX_TAKEN, MAILBOX_TAKEN},
                 {MAILBOX_IDLE, MAILBOX_INFECTED, MAILBOX_TAKEN, MAILBOX_IDLE}};
    MappedSelector s(0x50000, 0xFFFF);
    uint8_t* p = linear(0x50010);
    for (const Case& c : cases) {
        *p = c.held;
        EXPECT_EQ(CompareExchangeFarByte(s.selector, 0x10, c.expected, c.value), c.held);
        EXPECT_EQ(*p, c.want_held) << int(c.held) << " " << int(c.expected);
    }
}

// Two monitors take alerts (1 to 255) and release them (255 to 0) while the resident program
// stores the next alert whenever the one before has been taken, also while one is held: every
// alert is taken exactly once.
TEST(CompareExchangeFarByte, NoAlertIsLostOrTakenTwiceAgainstAConcurrentResident) {
    constexpr int alerts = 20000;
    MappedSelector s(0x60000, 0xFFFF);
    uint8_t* p = linear(0x60000);
    *p = 0;
    std::atomic<int> taken{0};
    std::atomic<bool> running{true};
    auto monitor = [&] {
        while (running.load()) {
            if (ReadFarByte(s.selector, 0) == MAILBOX_INFECTED &&
                CompareExchangeFarByte(s.selector, 0, MAILBOX_INFECTED, MAILBOX_TAKEN) ==
                    MAILBOX_INFECTED) {
                ++taken;
                CompareExchangeFarByte(s.selector, 0, MAILBOX_TAKEN, MAILBOX_IDLE);
            } else {
                std::this_thread::yield(); // leave the core to the resident on a small machine
            }
        }
    };
    std::thread a(monitor), b(monitor);
    for (int i = 0; i < alerts; ++i) {
        while (__atomic_load_n(p, __ATOMIC_ACQUIRE) == MAILBOX_INFECTED)
            std::this_thread::yield();
        __atomic_store_n(p, MAILBOX_INFECTED, __ATOMIC_RELEASE);
    }
    while (__atomic_load_n(p, __ATOMIC_ACQUIRE) == MAILBOX_INFECTED)
        std::this_thread::yield();
    running = false;
    a.join();
    b.join();
    EXPECT_EQ(taken.load(), alerts);
}

TEST(Dpmi, GetRealModeVectorReadsTheVectorTable) {
    dosvm::FarPointer saved = dosvm::read_vector(0x2A);
    dosvm::write_vector(0x2A, {0x1234, 0x5678});
    Registers regs{};
    regs.ax = 0x0200;
    regs.bl = 0x2A;
    EXPECT_TRUE(Int86(0x31, &regs));
    EXPECT_EQ(regs.cx, 0x1234);
    EXPECT_EQ(regs.dx, 0x5678);
    dosvm::write_vector(0x2A, saved);

    regs = {};
    regs.ax = 0x0300; // simulate real-mode interrupt: not provided
    EXPECT_FALSE(Int86(0x31, &regs));
    EXPECT_EQ(regs.ax, 0x8001);
}

// INT 2Ah reaches the resident stand-in, which answers the check; anything else it passes on
// to the DOS stub, which changes nothing; with the vector at 0000h:0000h nothing answers.
struct RunningOrraTsr {
    // orratsr with the command in the machine of this process; true when it succeeded.
    static bool orratsr(const char* command) {
        RunOptions options;
        options.machine_directory = process_machine();
        return run_program({ORRATSR, command}, options).exit_status == 0;
    }
    RunningOrraTsr() { started = orratsr("start"); }
    ~RunningOrraTsr() { stop(); }
    bool stop() {
        bool stopped = started && orratsr("stop");
        started = false;
        return stopped;
    }
    bool started;
};

TEST(Interrupts, CheckRequestReachesTheResident) {
    RunningOrraTsr orratsr;
    ASSERT_TRUE(orratsr.started);
    Registers regs{};
    regs.ax = CHECK_REQUEST;
    regs.cx = 0x1111;
    regs.dx = 0x2222;
    EXPECT_TRUE(Int86(0x2A, &regs));
    EXPECT_EQ(regs.bx, CHECK_ANSWER);
    EXPECT_NE(dosvm::linear(regs.cx, regs.dx), dosvm::linear(0x1111, 0x2222));

    Registers other{};
    other.ax = 0x8100;
    Registers before = other;
    EXPECT_TRUE(Int86(0x2A, &other));
    EXPECT_EQ(other.ax, before.ax);
    EXPECT_EQ(other.bx, 0);
    ASSERT_TRUE(orratsr.stop());
    EXPECT_EQ(dosvm::read_vector(0x2A), dosvm::dos_stub(0x2A)) << "the vector is put back";

    dosvm::write_vector(0x2A, {0, 0});
    regs = {};
    regs.ax = CHECK_REQUEST;
    EXPECT_TRUE(Int86(0x2A, &regs));
    EXPECT_EQ(regs.bx, 0);
    dosvm::write_vector(0x2A, dosvm::dos_stub(0x2A));
}

} // namespace
