// SPDX-License-Identifier: MIT
// The machine itself: its directory, its memory shared between processes, the vector table as a
// plain DOS leaves it, and the allocator.
#include "machine.h"
#include "machine_fixture.h"
#include "memory_layout.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

namespace {

// Checks the machine from two sides: through direct calls to dosvm in the test process, and
// through the machine tool run as a child in a directory of its own. Tests that call
// open_test_machine share the one machine of the test process, so they put back vectors and header
// records they change. Tests that need a fresh, full or damaged memory make a new directory and
// judge it by the tool's output and exit status. The directory tests steer the choice of folder
// through environment variables, which are restored when their scope ends.
std::vector<std::string> tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), MACHINE_TOOL_PATH);
    return arguments;
}

// The machine tool with the arguments in `machine`, to its end.
RunResult run_tool(const std::string& machine, const std::vector<std::string>& arguments) {
    return run_program(tool(arguments), in_machine(machine));
}

// ASSERT_TRUE leaves its function with a plain return, so this helper has to return void.
void open_test_machine() {
    process_machine();
    std::string error;
    ASSERT_TRUE(dosvm::open_machine(error)) << error;
}

// Sets or clears the variables that choose the machine directory, and restores them.
class DirectoryVariables {
  public:
    // A null means different things by position. For the first two variables it unsets them, so
    // that the surroundings of the test run cannot choose the directory; for the last two it
    // leaves the current value alone. DirectoryVariables(path, nullptr) therefore sets
    // WARDEN_DOSVM, unsets XDG_RUNTIME_DIR and does not touch HOME.
    DirectoryVariables(const char* warden_dosvm, const char* xdg_runtime_dir,
                       const char* xdg_state_home = nullptr, const char* home = nullptr) {
        // The order must match names_, since the two arrays are walked with one index.
        const char* values[4] = {warden_dosvm, xdg_runtime_dir, xdg_state_home, home};
        for (int i = 0; i < 4; ++i) {
            const char* old = getenv(names_[i]);
            // The old value is copied into a string before assign runs, because a later setenv or
            // unsetenv may invalidate the pointer that getenv returned.
            saved_[i] = old ? std::optional<std::string>(old) : std::nullopt;
            if (i < 2 || values[i])
                assign(names_[i], values[i]);
        }
    }
    // A variable that was unset before is unset again, not left behind as an empty string.
    ~DirectoryVariables() {
        for (int i = 0; i < 4; ++i)
            assign(names_[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }

  private:
    static void assign(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    const char* names_[4] = {"WARDEN_DOSVM", "XDG_RUNTIME_DIR", "XDG_STATE_HOME", "HOME"};
    // An empty optional stands for a variable that was not set, which differs from one set to an
    // empty value.
    std::optional<std::string> saved_[4];
};

// Keeps the permission bits together with the setuid, setgid and sticky bits. A path that cannot
// be read gives 0xFFFF, which no masked mode can equal since those end at 07777 (0xFFF), so a
// missing file fails the comparison instead of passing by chance. stat follows a symbolic link and
// reports its target.
unsigned mode_of(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0xFFFF;
}

// Without a runtime folder the machine lies under the user's home, where no other user can
// make it first, and the folders missing on the way are made.
TEST(MachineDirectory, IsChosenInOrderAndCreatedPrivate) {
    std::string base = fresh_directory();
    // The rows go down the order of choice: WARDEN_DOSVM is used as it is and wins over a runtime
    // folder, the runtime folder gets warden-dosvm appended, the state folder gets warden/dosvm,
    // and the last resort is .local/state under the home.
    struct Case {
        const char* warden_dosvm;
        const char* xdg_runtime_dir;
        const char* xdg_state_home; // under base; "" to clear it
        std::string expected;
    } cases[] = {
        {"/new", nullptr, nullptr, base + "/new"},
        {"/both", "/xdg", nullptr, base + "/both"},
        {nullptr, "/", nullptr, base + "/warden-dosvm"},
        {nullptr, "", "/state", base + "/state/warden/dosvm"},
        {nullptr, "", "", base + "/home/.local/state/warden/dosvm"},
    };
    for (const Case& c : cases) {
        std::string warden = c.warden_dosvm ? base + c.warden_dosvm : "";
        // Any non-empty value in the table stands for base itself, so "/xdg" and "/" both give
        // base; that is why the third case expects base + "/warden-dosvm". An empty value is
        // passed on as set but empty, and a null unsets the variable.
        std::string xdg = c.xdg_runtime_dir && *c.xdg_runtime_dir ? base : "";
        std::string state = c.xdg_state_home && *c.xdg_state_home ? base + c.xdg_state_home : "";
        std::string home = base + "/home";
        // Only the home folder itself is made here; .local and the folders below it are left for
        // machine_directory to make.
        std::filesystem::create_directories(home);
        DirectoryVariables variables(c.warden_dosvm ? warden.c_str() : nullptr,
                                     c.xdg_runtime_dir ? xdg.c_str() : nullptr,
                                     c.xdg_state_home ? state.c_str() : nullptr, home.c_str());
        std::string directory, error;
        EXPECT_TRUE(dosvm::machine_directory(directory, error)) << error;
        EXPECT_EQ(directory, c.expected);
        EXPECT_EQ(mode_of(directory), 0700u) << directory;
    }
}

TEST(MachineDirectory, CreatesModeSevenHundredWhateverTheUmask) {
    std::string path = fresh_directory() + "/machine";
    DirectoryVariables variables(path.c_str(), nullptr);
    // This umask strips all permission bits from whatever is created, so a directory made with
    // mode 0700 alone would end up with mode 0. Finding 0700 afterwards shows that the mode does
    // not depend on the umask.
    mode_t old = umask(0777);
    std::string directory, error;
    bool ok = dosvm::machine_directory(directory, error);
    // The umask belongs to the whole process, so it is put back straight after the call and before
    // the results are looked at.
    umask(old);
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(mode_of(path), 0700u);
}

// A directory that is not its user's private one is refused with a message naming it and the
// reason, and nothing is put into it.
TEST(MachineDirectory, RefusesOneThatIsNotPrivate) {
    struct Case {
        const char* what;
        // Receives the path of an empty directory with mode 0700 and gives it the one property
        // that must lead to the refusal.
        std::function<void(const std::string&)> prepare;
        std::string reason;
    } cases[] = {
        {"open to its group and others", [](const std::string& p) { chmod(p.c_str(), 0755); },
         "is open to other users (mode 755)"},
        {"writable by its group", [](const std::string& p) { chmod(p.c_str(), 0770); },
         "is open to other users (mode 770)"},
        {"owned by nobody",
         [](const std::string& p) { ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0); },
         "belongs to another user (uid 65534)"},
        {"a symbolic link",
         [](const std::string& p) {
             // The empty directory has to go first, since the link takes over its name.
             std::filesystem::remove(p);
             std::filesystem::create_directory_symlink("/tmp", p);
         },
         "is not a plain directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "owned by nobody" && geteuid() != 0)
            continue; // only root can give a directory away; the mode cases still run
        std::string path = fresh_directory() + "/machine";
        ASSERT_TRUE(std::filesystem::create_directory(path));
        // The mode after create_directory depends on the umask. Setting it here lets each case
        // start from a private directory, so the refusal can only come from what prepare changes.
        chmod(path.c_str(), 0700);
        c.prepare(path);
        {
            // The variables go back at the end of this block. The tool started below is told its
            // directory through its run options.
            DirectoryVariables variables(path.c_str(), nullptr);
            std::string directory, error;
            EXPECT_FALSE(dosvm::machine_directory(directory, error));
            EXPECT_EQ(error, "machine directory " + path + " " + c.reason + "; refusing to use it");
        }
        // A process of the machine refuses it too, with the same message, and leaves it empty.
        RunResult opened = run_tool(path, {"peek", "0"});
        EXPECT_EQ(opened.exit_status, 2);
        EXPECT_NE(opened.out.find(c.reason), std::string::npos) << opened.out;
        // The link leads to /tmp, whose contents belong to others and say nothing about this test,
        // so only real directories are checked for being empty.
        if (!std::filesystem::is_symlink(path)) {
            EXPECT_TRUE(std::filesystem::is_empty(path));
        }
    }
}

// The folders on the way to the machine directory: each may belong to root or its user and may
// be changed by nobody else, unless it is sticky; a link on the way must belong to them too.
TEST(MachineDirectory, RefusesOneInAFolderThatAnotherUserMayChange) {
    // The rows come in contrasting pairs. Modes 0777 and 01777 give the same write permission, but
    // in a sticky folder only an entry's owner, the folder's owner or root can rename or remove
    // the entry, so the second is accepted. Likewise a link is accepted or refused by who owns the
    // link itself, which lchown changes without touching its target.
    struct Case {
        const char* what;
        std::function<void(const std::string& folder)> prepare;
        std::string reason; // empty: the directory is used
    } cases[] = {
        {"a folder open to all", [](const std::string& f) { chmod(f.c_str(), 0777); },
         "which other users may change (mode 777)"},
        {"a folder a shared group may change",
         [](const std::string& f) {
             // uid_t(-1) leaves the owner as it is, so the folder differs from an accepted one
             // only in its group and mode.
             ASSERT_EQ(chown(f.c_str(), uid_t(-1), 65534), 0); // nobody's group
             chmod(f.c_str(), 0775);
         },
         "which other users may change (mode 775)"},
        {"a sticky folder open to all", [](const std::string& f) { chmod(f.c_str(), 01777); }, ""},
        {"a folder of another user",
         [](const std::string& f) { ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0); },
         "which belongs to another user (uid 65534)"},
        {"a link of its own user", [](const std::string&) {}, ""},
        {"a link of another user",
         [](const std::string& f) { ASSERT_EQ(lchown(f.c_str(), 65534, 65534), 0); },
         "which belongs to another user (uid 65534)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The words in what choose the cases that need root, so rewording a description can change
        // which cases run for an ordinary user.
        if (std::string(c.what).find("another user") != std::string::npos ||
            std::string(c.what).find("shared group") != std::string::npos) {
            if (geteuid() != 0)
                continue; // only root can give a folder away
        }
        std::string base = fresh_directory();
        std::string folder = base + "/folder";
        ASSERT_TRUE(std::filesystem::create_directory(base + "/real"));
        // The word "link" in what decides how folder is built: as a link to base/real, or as the
        // real directory moved to that name. Either way the path handed to machine_directory is
        // folder + "/machine".
        if (std::string(c.what).find("link") != std::string::npos)
            std::filesystem::create_directory_symlink(base + "/real", folder);
        else
            std::filesystem::rename(base + "/real", folder);
        // Runs only after folder exists, because chmod, chown and lchown act on the entry found at
        // that path.
        c.prepare(folder);
        std::string path = folder + "/machine";
        DirectoryVariables variables(path.c_str(), nullptr);
        std::string directory, error;
        bool used = dosvm::machine_directory(directory, error);
        if (c.reason.empty()) {
            EXPECT_TRUE(used) << error;
            continue;
        }
        EXPECT_FALSE(used);
        // The message carries both the directory asked for and the folder that caused the refusal.
        // For a link it names the link, not the directory it leads to.
        EXPECT_EQ(error, "machine directory " + path + " lies in " + folder + ", " + c.reason +
                             "; refusing to use it");
        EXPECT_FALSE(std::filesystem::exists(base + "/real/machine"));
    }
}

// Every folder on the way is checked where it lies, also one that a link of the user's own
// leads through, and a relative path is checked from the root, the working folder's own folders
// too. Links that lead to each other end the walk.
TEST(MachineDirectory, ChecksEveryFolderOnTheWayOfLinksAndOfARelativePath) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder away";
    std::string base = fresh_directory();
    std::string strangers = base + "/strangers";
    ASSERT_TRUE(std::filesystem::create_directories(strangers + "/real"));
    // Only the outer folder is given away; strangers/real below it and the link made next stay
    // with the test's user. A check of just the link and its final target would therefore find
    // nothing wrong.
    ASSERT_EQ(chown(strangers.c_str(), 65534, 65534), 0);
    std::filesystem::create_directory_symlink(strangers + "/real", base + "/link");
    std::string through_link = base + "/link/machine";
    {
        DirectoryVariables variables(through_link.c_str(), nullptr);
        std::string directory, error;
        EXPECT_FALSE(dosvm::machine_directory(directory, error));
        // The path is quoted as it was given, through the link, while the folder named is the one
        // that lies on the link's target path.
        EXPECT_EQ(error, "machine directory " + through_link + " lies in " + strangers +
                             ", which belongs to another user (uid 65534); refusing to use it");
    }
    std::string open_folder = base + "/open";
    ASSERT_TRUE(std::filesystem::create_directories(open_folder + "/work"));
    // The working folder open/work is not opened to others, only its parent is. The relative path
    // "machine" shows no trace of that parent, so it is found only by walking down from the root.
    chmod(open_folder.c_str(), 0777);
    std::filesystem::path was = std::filesystem::current_path();
    // The working folder is shared by the whole process, so the old one is kept in was and
    // restored once this check is done.
    std::filesystem::current_path(open_folder + "/work");
    {
        DirectoryVariables variables("machine", nullptr);
        std::string directory, error;
        EXPECT_FALSE(dosvm::machine_directory(directory, error));
        EXPECT_EQ(error, "machine directory machine lies in " + open_folder +
                             ", which other users may change (mode 777); refusing to use it");
    }
    std::filesystem::current_path(was);
    // A symbolic link may point to a name that does not exist yet, so loop-a can be made before
    // loop-b. With the second link in place, each leads to the other and following either never
    // reaches a directory.
    std::filesystem::create_directory_symlink(base + "/loop-b", base + "/loop-a");
    std::filesystem::create_directory_symlink(base + "/loop-a", base + "/loop-b");
    std::string looping = base + "/loop-a/machine";
    {
        DirectoryVariables variables(looping.c_str(), nullptr);
        std::string directory, error;
        EXPECT_FALSE(dosvm::machine_directory(directory, error));
        // rfind with position 0 matches only at the start of the string. The text stops at
        // "/loop-" because the walk may give up at either of the two links.
        EXPECT_EQ(error.rfind("machine directory " + looping + " lies in " + base + "/loop-", 0),
                  0u)
            << error;
        // The middle part is the system's own text for ELOOP, the error for a path with too many
        // links.
        EXPECT_NE(error.find(", which cannot be followed: Too many levels of symbolic links; "
                             "refusing to use it"),
                  std::string::npos)
            << error;
    }
    EXPECT_FALSE(std::filesystem::exists(strangers + "/real/machine"));
    EXPECT_FALSE(std::filesystem::exists(open_folder + "/work/machine"));
}

// 110000h bytes are 100000h for the first megabyte plus 10000h for 64 KB. That covers the highest
// address a far pointer can reach, FFFF:FFFF at 10FFEFh, with 16 bytes to spare.
TEST(MachineMemory, IsAPrivateFileOfOneMegabyteAndSixtyFourKilobytes) {
    open_test_machine();
    std::string path = process_machine() + "/memory";
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(std::filesystem::file_size(path), 0x110000u);
    EXPECT_EQ(mode_of(process_machine()), 0700u);
}

// Each case departs from a good file in one point only: the first has the right size but is
// readable by others, the second is private but 64 KB short. This way each reason is tied to its
// own check.
TEST(MachineMemory, RefusesAMemoryFileThatIsNotPrivateOrHasTheWrongSize) {
    struct Case {
        unsigned mode;
        std::uintmax_t size;
        std::string reason;
    } cases[] = {
        {0644, 0x110000, "is open to other users (mode 644)"},
        {0600, 0x100000, "has the wrong size"},
    };
    for (const Case& c : cases) {
        std::string machine = fresh_directory();
        std::string memory = machine + "/memory";
        std::ofstream(memory).close();
        // Growing the empty file fills it with zeros, so the size can be set without writing any
        // data.
        std::filesystem::resize_file(memory, c.size);
        chmod(memory.c_str(), c.mode);
        RunResult opened = run_tool(machine, {"peek", "0"});
        EXPECT_EQ(opened.exit_status, 2);
        EXPECT_NE(opened.out.find("machine memory " + memory + " " + c.reason), std::string::npos)
            << opened.out;
    }
}

TEST(MachineMemory, StartsAsAPlainDosWithEveryVectorAtItsOwnStub) {
    open_test_machine();
    // Collects linear addresses instead of far pointers, because different segment and offset
    // pairs can name the same byte. A count of 256 at the end proves that no two vectors share a
    // stub.
    std::set<uint32_t> stubs;
    for (unsigned number = 0; number < 256; ++number) {
        dosvm::FarPointer vector = dosvm::read_vector(uint8_t(number));
        EXPECT_EQ(vector, dosvm::dos_stub(uint8_t(number)));
        // dos_stub_number has to undo dos_stub for each of the 256 numbers, and gives -1 for an
        // address that is no stub, as checked after the loop.
        EXPECT_EQ(dosvm::dos_stub_number(vector), int(number));
        EXPECT_EQ(*dosvm::at(vector), 0xCF) << "an IRET at the stub of " << number;
        // The table itself: offset then segment, little-endian.
        const uint8_t* entry = dosvm::memory() + number * 4;
        // Vector 21h, for example, has its entry at 21h * 4 = 84h: the offset in bytes 84h and
        // 85h, the segment in 86h and 87h.
        EXPECT_EQ(entry[0] | entry[1] << 8, vector.offset);
        EXPECT_EQ(entry[2] | entry[3] << 8, vector.segment);
        stubs.insert(dosvm::linear(vector));
    }
    EXPECT_EQ(stubs.size(), 256u);
    EXPECT_EQ(dosvm::dos_stub_number({0x1234, 0x5678}), -1);
    EXPECT_EQ(dosvm::dos_stub_number({0, 0}), -1);
}

// For 1234:0010, 1234h * 10h is 12340h, and adding 10h gives 12350h. FFFF:0010 gives 100000h: the
// sum goes on past the first megabyte and does not wrap to 0 as on a machine with 20 address
// lines.
TEST(MachineMemory, LinearAddressIsSegmentTimesSixteenPlusOffset) {
    struct Case {
        uint16_t segment, offset;
        uint32_t linear;
    } cases[] = {
        {0x0000, 0x0000, 0x00000}, {0x0000, 0x0084, 0x00084},  {0x1234, 0x0010, 0x12350},
        {0xB800, 0x0000, 0xB8000}, {0xFFFF, 0x0010, 0x100000}, {0xFFFF, 0xFFFF, 0x10FFEF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dosvm::linear(c.segment, c.offset), c.linear);
    open_test_machine();
    // The highest address is inside the mapping.
    *dosvm::at({0xFFFF, 0xFFFF}) = 0x5A;
    // Reads the byte through the flat mapping, so that at() is checked against a plain index and
    // not against itself.
    EXPECT_EQ(dosvm::memory()[0x10FFEF], 0x5A);
    *dosvm::at({0xFFFF, 0xFFFF}) = 0;
}

TEST(MachineMemory, WriteVectorIsSeenByReadVectorAndExchangeOnlyReplacesTheExpected) {
    open_test_machine();
    const uint8_t number = 0x7F;
    dosvm::FarPointer stub = dosvm::dos_stub(number);
    dosvm::write_vector(number, {0x1234, 0x5678});
    EXPECT_EQ(dosvm::read_vector(number), (dosvm::FarPointer{0x1234, 0x5678}));
    // The entry holds 1234:5678 while the caller expects the stub, so the exchange reports false
    // and must leave the entry unchanged. This lets a caller replace a vector only if nobody has
    // changed it in the meantime.
    EXPECT_FALSE(dosvm::exchange_vector(number, stub, {0, 0}));
    EXPECT_EQ(dosvm::read_vector(number), (dosvm::FarPointer{0x1234, 0x5678}));
    // This exchange expects the right value and succeeds. It also puts the stub back, which the
    // test for a plain DOS relies on if it shares this machine.
    EXPECT_TRUE(dosvm::exchange_vector(number, {0x1234, 0x5678}, stub));
    EXPECT_EQ(dosvm::read_vector(number), stub);
}

// Each process writes, the other sees it while both keep the memory mapped: the pages are the
// same, not copies taken when the machine was opened.
TEST(MachineMemory, TwoProcessesSeeEachOthersWritesAtOnce) {
    open_test_machine();
    // Linear address 8000h lies below the arena, whose first paragraph is 1000h (address 10000h),
    // so the two bytes used here collide with no allocated block. The tool gets the same address
    // as hexadecimal text.
    const uint32_t address = 0x8000;
    std::atomic_ref<uint8_t> request(dosvm::memory()[address]);
    std::atomic_ref<uint8_t> answer(dosvm::memory()[address + 1]);
    // Both bytes are cleared before the child starts, so a value left from earlier cannot pass for
    // a request or an answer.
    request.store(0);
    answer.store(0);
    ChildProcess echo(tool({"echo", "8000"}), in_machine());
    // The request is stored only after the child has reported that it is ready, so the write
    // happens while both processes are running.
    ASSERT_EQ(echo.read_line(), "ready");
    request.store(0x41);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The deadline turns a missing answer into a failed comparison instead of a loop without end.
    // The expected 42h differs from the 41h sent, so the answer cannot be mistaken for the
    // request.
    while (answer.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(answer.load(), 0x42);
    EXPECT_EQ(echo.wait(), 0);
}

// Processes that open a new machine at the same moment all get the one memory, initialised
// once: no write of an early process is wiped by a late initialisation.
TEST(MachineMemory, IsCreatedOnceWhenManyProcessesOpenItAtOnce) {
    // Not even the directory exists yet, so the processes race to make it as well as the memory
    // file.
    std::string machine = fresh_directory() + "/machine";
    std::vector<std::unique_ptr<ChildProcess>> pokers;
    for (int i = 0; i < 8; ++i) {
        char address[8];
        // Each process writes one byte of its own, from 9000h to 9007h. If a late process
        // initialised the memory again, at least one of these bytes could be lost, and the reads
        // below would show which.
        snprintf(address, sizeof address, "%x", 0x9000 + i);
        pokers.push_back(
            std::make_unique<ChildProcess>(tool({"poke", address, "a5"}), in_machine(machine)));
    }
    // All eight are started before the first wait, so they can overlap; all have ended before the
    // first byte is read back.
    for (auto& poker : pokers)
        EXPECT_EQ(poker->wait(), 0);
    for (int i = 0; i < 8; ++i) {
        char address[8];
        snprintf(address, sizeof address, "%x", 0x9000 + i);
        EXPECT_EQ(run_tool(machine, {"peek", address}).out, "a5\n") << i;
    }
    std::vector<std::string> left;
    for (auto& entry : std::filesystem::directory_iterator(machine))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"memory"}) << "no temporary file is left behind";
}

TEST(Allocator, GivesZeroedParagraphsAndTheSameBlockAgainForTheSameOwnerAndTag) {
    open_test_machine();
    dosvm::FarPointer mailbox = dosvm::allocate("alloc-a", "mailbox", 16);
    dosvm::FarPointer name = dosvm::allocate("alloc-a", "name", 40);
    dosvm::FarPointer other = dosvm::allocate("alloc-b", "mailbox", 16);
    for (dosvm::FarPointer block : {mailbox, name, other}) {
        // Blocks begin on a paragraph, so the offset is 0 and the segment alone tells where a
        // block lies. Segments from 1000h up to but not including A000h are the arena, and segment
        // 0 would be the vector table.
        EXPECT_NE(block.segment, 0);
        EXPECT_EQ(block.offset, 0);
        EXPECT_GE(block.segment, 0x1000);
        EXPECT_LT(block.segment, 0xA000);
    }
    EXPECT_NE(mailbox, name);
    EXPECT_NE(mailbox, other);
    // A 16-byte block takes exactly one paragraph; 40 bytes are rounded up to 48.
    EXPECT_GE(std::abs(int(name.segment) - int(mailbox.segment)), 1);
    EXPECT_GE(std::abs(int(other.segment) - int(name.segment)), 3) << "40 bytes take 3 paragraphs";
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(dosvm::at(name)[i], 0);

    // The 7 marks the block: it must survive further requests for the same owner and tag,
    // including one for fewer bytes.
    dosvm::at(mailbox)[0] = 7;
    EXPECT_EQ(dosvm::allocate("alloc-a", "mailbox", 16), mailbox);
    EXPECT_EQ(dosvm::allocate("alloc-a", "mailbox", 8), mailbox);
    EXPECT_EQ(dosvm::at(mailbox)[0], 7) << "an existing block keeps its data";
    EXPECT_EQ(dosvm::find_block("alloc-a", "mailbox"), mailbox);
    EXPECT_EQ(dosvm::find_block("alloc-a", "nothing"), dosvm::FarPointer{});

    // 64 bytes do not fit the 16-byte block, so another one is handed out, and find_block must
    // answer with that one from then on. A pointer kept from before the growth no longer names the
    // current block.
    dosvm::FarPointer grown = dosvm::allocate("alloc-a", "mailbox", 64);
    EXPECT_NE(grown, mailbox) << "a block that grows moves";
    EXPECT_EQ(dosvm::find_block("alloc-a", "mailbox"), grown);
}

TEST(Allocator, RefusesBadNamesAndEmptyBlocks) {
    open_test_machine();
    // Each name is tried once as owner and once as tag, since both follow the same rule.
    // "sixteen-letters!" has 16 characters, while the 15 of "fifteen-letters" are accepted below.
    const char* bad[] = {"", "sixteen-letters!", "has space", "../up", "slash/in"};
    for (const char* name : bad) {
        EXPECT_EQ(dosvm::allocate(name, "tag", 16), dosvm::FarPointer{}) << name;
        EXPECT_EQ(dosvm::allocate("owner", name, 16), dosvm::FarPointer{}) << name;
    }
    EXPECT_EQ(dosvm::allocate("owner", "empty", 0), dosvm::FarPointer{});
    EXPECT_NE(dosvm::allocate("fifteen-letters", "tag", 1), dosvm::FarPointer{});
}

// Reads one hexadecimal segment per line, so "1fff" becomes 1FFFh. A line that does not begin with
// a number makes stoul throw, which fails the test.
std::vector<unsigned> segments_printed(const std::string& output) {
    std::vector<unsigned> segments;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        segments.push_back(unsigned(std::stoul(line, nullptr, 16)));
    return segments;
}

TEST(Allocator, EndsWithZeroWhenTheArenaIsExhausted) {
    std::string machine = fresh_directory() + "/machine";
    // The arena holds 9000h paragraphs: nine blocks of FFF0h bytes fill it.
    std::vector<unsigned> segments =
        segments_printed(run_tool(machine, {"allocate", "big", "b", "fff0", "a"}).out);
    // The count "a" is hexadecimal, so ten blocks are asked for. FFF0h bytes are FFFh paragraphs,
    // so the blocks start at 1000h, 1FFFh, 2FFEh and so on. Nine take 8FF7h of the 9000h
    // paragraphs; the 9 that remain are too few for the tenth, which is printed as 0, but enough
    // for a block of 10h bytes.
    ASSERT_EQ(segments.size(), 10u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(segments[i], 0x1000u + 0xFFFu * i);
    EXPECT_EQ(segments[9], 0u);
    // A small block still fits in what is left.
    EXPECT_NE(segments_printed(run_tool(machine, {"allocate", "big", "s", "10", "1"}).out),
              std::vector<unsigned>{0});
}

TEST(Allocator, ProcessesAllocatingAtOnceGetBlocksThatDoNotOverlap) {
    std::string machine = fresh_directory() + "/machine";
    std::vector<std::unique_ptr<ChildProcess>> allocators;
    for (int i = 0; i < 4; ++i)
        allocators.push_back(std::make_unique<ChildProcess>(
            tool({"allocate", "owner" + std::to_string(i), "t", "100", "c"}), in_machine(machine)));
    // One set takes the segments of all processes. A segment handed out twice would be stored
    // once, and the total would fall short of 4 * 12 = 48.
    std::set<unsigned> all;
    for (auto& process : allocators) {
        std::string output;
        // An empty line ends the loop, which is how the end of the output is recognised.
        for (std::string line; !(line = process->read_line()).empty();)
            output += line + "\n";
        EXPECT_EQ(process->wait(), 0);
        for (unsigned segment : segments_printed(output)) {
            EXPECT_NE(segment, 0u);
            all.insert(segment);
        }
    }
    ASSERT_EQ(all.size(), 48u);
    // The set is sorted, so comparing each segment with the one before it is enough to rule out an
    // overlap between any two blocks.
    for (auto it = std::next(all.begin()); it != all.end(); ++it)
        EXPECT_GE(*it - *std::prev(it), 0x10u) << "each block is 100h bytes, 10h paragraphs";
    // The directory has room for 64 blocks in all; the 65th is refused.
    std::vector<unsigned> more =
        segments_printed(run_tool(machine, {"allocate", "last", "t", "10", "11"}).out);
    // 11h is 17 requests. With 48 blocks already taken, 16 entries are free, so indexes 0 to 15
    // succeed and index 16 gets 0. The blocks are tiny, so it is the directory that runs out, not
    // the arena.
    ASSERT_EQ(more.size(), 17u);
    EXPECT_NE(more[15], 0u);
    EXPECT_EQ(more[16], 0u);
}

// The machine's own records as a damaged memory holds them. Each is refused with a message that
// names the fault, by a process that opens the machine and by one that has it open already, and
// nothing is written anywhere in the memory.
struct Damage {
    const char* what;
    // Changes a header that is otherwise sound, so that the fault named is the only one present.
    std::function<void(dosvm::MachineHeader&)> apply;
    std::string fault;
};

// The entries count on block 0 being a small block in use and block 5 being free, which both tests
// below arrange. With block 0 at 1000h and one paragraph long, a size of FFFFh bytes would end at
// 2000h, past the part handed out though still inside the arena. Filling the owner with letters
// removes its terminating zero.
const Damage damages[] = {
    {"a next free paragraph that wraps the bounds",
     [](dosvm::MachineHeader& h) { h.next_paragraph = 0xFFFFFFFF; },
     "the allocator's next free paragraph FFFFFFFFh lies outside the arena"},
    {"a next free paragraph below the arena",
     [](dosvm::MachineHeader& h) { h.next_paragraph = 0x0FFF; },
     "the allocator's next free paragraph FFFh lies outside the arena"},
    {"a next free paragraph beyond the arena",
     [](dosvm::MachineHeader& h) { h.next_paragraph = 0xA001; },
     "the allocator's next free paragraph A001h lies outside the arena"},
    {"a block of unknown state", [](dosvm::MachineHeader& h) { h.blocks[5].state = 0x80000002; },
     "block 5 of the directory has an unknown state 80000002h"},
    {"a block in the BIOS area", [](dosvm::MachineHeader& h) { h.blocks[0].segment = 0xF000; },
     "block 0 of the directory lies outside the taken part of the arena"},
    {"a block over the vector table", [](dosvm::MachineHeader& h) { h.blocks[0].segment = 0; },
     "block 0 of the directory lies outside the taken part of the arena"},
    {"a block that ends beyond the taken arena",
     [](dosvm::MachineHeader& h) { h.blocks[0].size = 0xFFFF; },
     "block 0 of the directory lies outside the taken part of the arena"},
    {"a block of no size", [](dosvm::MachineHeader& h) { h.blocks[0].size = 0; },
     "block 0 of the directory has no size"},
    {"a block whose owner has no end",
     [](dosvm::MachineHeader& h) { memset(h.blocks[0].owner, 'A', sizeof h.blocks[0].owner); },
     "block 0 of the directory has an unusable name"},
};

// The records lie at F000:0000, linear F0000h, above the arena. Taking the base as a parameter
// lets this serve both a mapping made by hand and the one dosvm holds.
dosvm::MachineHeader& header_in(uint8_t* memory) {
    return *reinterpret_cast<dosvm::MachineHeader*>(memory + dosvm::linear(0xF000, 0));
}

TEST(DamagedMachine, IsRefusedByAProcessThatOpensIt) {
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::string machine = fresh_directory();
        // The output 1000h shows that the victim got the first paragraph of a new arena, and so
        // that the machine was sound before the damage.
        ASSERT_EQ(run_tool(machine, {"allocate", "victim", "t", "10", "1"}).out, "1000\n");
        std::string path = machine + "/memory";
        int fd = open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        // MAP_SHARED carries the change into the file, where the next process finds it. The
        // mapping stays valid after the descriptor is closed.
        void* mapped = mmap(nullptr, dosvm::MEMORY_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        ASSERT_NE(mapped, MAP_FAILED);
        damage.apply(header_in(static_cast<uint8_t*>(mapped)));
        munmap(mapped, dosvm::MEMORY_SIZE);

        // A new tag would need a new directory entry, so the tool cannot succeed by merely finding
        // the old block.
        RunResult opened = run_tool(machine, {"allocate", "victim", "u", "10", "1"});
        EXPECT_EQ(opened.exit_status, 2);
        // The whole text is compared, so nothing else may be printed besides the refusal.
        EXPECT_EQ(opened.out + opened.err, "machine memory " + path + " is damaged (" +
                                               damage.fault + "); refusing to use it\n");
    }
}

TEST(DamagedMachine, IsRefusedByAProcessThatHasItOpenAndNothingIsWritten) {
    open_test_machine();
    ASSERT_NE(dosvm::allocate("victim", "kept", 16), dosvm::FarPointer{});
    dosvm::MachineHeader& header = header_in(dosvm::memory());
    // The cases name block 0 and block 5: make them the victim's block and a free one.
    std::swap(header.blocks[0], *std::find_if(std::begin(header.blocks), std::end(header.blocks),
                                              [](const dosvm::BlockEntry& entry) {
                                                  return strcmp(entry.owner, "victim") == 0;
                                              }));
    // Copied after the swap, so each restore brings back the order of blocks that the cases count
    // on.
    const dosvm::MachineHeader sound = header;
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        damage.apply(header);
        // Taken after the damage and before the calls, so the comparison below covers only what
        // the calls do, over the entire memory and not just the header.
        std::vector<uint8_t> before(dosvm::memory(), dosvm::memory() + dosvm::MEMORY_SIZE);
        EXPECT_EQ(dosvm::machine_damage(), damage.fault);
        EXPECT_EQ(dosvm::allocate("victim", "fresh", 16), dosvm::FarPointer{});
        // Even a block that exists and needs no change is withheld while the records are damaged,
        // and the lookup below gives nothing either.
        EXPECT_EQ(dosvm::allocate("victim", "kept", 16), dosvm::FarPointer{});
        EXPECT_EQ(dosvm::find_block("victim", "kept"), dosvm::FarPointer{});
        EXPECT_TRUE(std::equal(before.begin(), before.end(), dosvm::memory()));
        // Undoes the damage before the next case, which would otherwise report the fault of this
        // one or a mix of both.
        header = sound;
    }
    // With the records restored the same process works again, so a refusal depends on the present
    // state of the memory and is not remembered.
    EXPECT_EQ(dosvm::machine_damage(), "");
    EXPECT_NE(dosvm::find_block("victim", "kept"), dosvm::FarPointer{});
}

} // namespace
