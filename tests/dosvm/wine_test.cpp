// SPDX-License-Identifier: MIT
// The machine's client built with MinGW and run under Wine: it shares the very pages of the
// machine's memory with Linux processes and calls Linux residents.
#include "machine.h"
#include "machine_fixture.h"
#include "resident.h"
#include "resident_link.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// Runs the Windows machine tool under Wine in the Wine suites' prefix.
std::vector<std::string> windows_tool(std::vector<std::string> arguments,
                                      const std::string& machine = process_machine()) {
    std::vector<std::string> command = {
        "/usr/bin/env",   "WINEPREFIX=" WINE_PREFIX, "WINEARCH=win64", "WINELOADER=" WINE64_PATH,
        "WINEDEBUG=-all", "WARDEN_DOSVM=" + machine, WINE64_PATH,      MACHINE_TOOL_EXE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::vector<std::string> wineserver(const char* option) {
    return {"/usr/bin/env", "WINEPREFIX=" WINE_PREFIX, WINESERVER_PATH, option};
}

// A run to its end within the timeout, its standard error in its output and a Windows
// program's line ends made Linux ones.
RunResult run_to_end(const std::vector<std::string>& command, int timeout_ms) {
    RunOptions options;
    options.merge_error = true;
    options.timeout_ms = timeout_ms;
    RunResult run = run_program(command, options);
    std::erase(run.out, '\r');
    return run;
}

class UnderWine : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        process_machine();
        std::string error;
        ASSERT_TRUE(dosvm::open_machine(error)) << error;
        // The prefix is made, whole, by the fixture of the Wine suites before any suite runs;
        // the wineserver then stays for the suite, so that the runs of the cases start quickly.
        ASSERT_TRUE(std::filesystem::exists(WINE_PREFIX "/.warden-ready"))
            << "no finished Wine prefix in " WINE_PREFIX " (made by the wine_prefix_setup test)";
        RunResult server = run_to_end(wineserver("-p"), 10000);
        ASSERT_EQ(server.exit_status, 0) << server.out;
    }
    static void TearDownTestSuite() { run_to_end(wineserver("-k"), 10000); }
};

RunResult under_wine(std::vector<std::string> arguments) {
    return run_to_end(windows_tool(std::move(arguments)), 60000);
}

TEST_F(UnderWine, SeesWhatLinuxWroteAndLinuxSeesWhatItWrote) {
    dosvm::memory()[0x9100] = 0x77;
    EXPECT_EQ(under_wine({"peek", "9100"}).out, "77\n");
    ASSERT_EQ(under_wine({"poke", "9101", "55"}).exit_status, 0);
    EXPECT_EQ(dosvm::memory()[0x9101], 0x55);
    // The vector table as Linux initialised it, read through Windows.
    EXPECT_EQ(under_wine({"peek", "48"}).out, "12\n") << "INT 12h: offset FF12h, low byte";
}

// Both keep the memory mapped while the other writes: the pages are shared, not copied.
TEST_F(UnderWine, AndLinuxSeeEachOthersWritesWhileBothRun) {
    std::atomic_ref<uint8_t> request(dosvm::memory()[0x9200]);
    std::atomic_ref<uint8_t> answer(dosvm::memory()[0x9201]);
    ChildProcess echo(windows_tool({"echo", "9200"}));
    ASSERT_EQ(echo.read_line(60000), "ready");
    request.store(0x41);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (answer.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(answer.load(), 0x42);
    EXPECT_EQ(echo.wait(10000), 0);
}

TEST_F(UnderWine, CallsFollowTheVectorsToLinuxResidentsAndTheDosStubs) {
    StartedResident answerer = start_resident("wine-answer", "answer", {"2a"});
    ASSERT_EQ(answerer.first_line, "installed");
    StartedResident hung = start_resident("wine-hang", "hang", {"12"});
    ASSERT_EQ(hung.first_line, "installed");
    StartedResident killed = start_resident("wine-killed", "answer", {"21"});
    ASSERT_EQ(killed.first_line, "installed");
    killed.process->signal(SIGKILL);
    ASSERT_EQ(killed.process->wait(), 128 + SIGKILL);
    // Wine cannot ask whether a resident's lock is held: the resident's proof alone tells a
    // stranger on a dead resident's port from it.
    StartedResident squatted = start_resident("wine-squatted", "answer", {"2f"});
    ASSERT_EQ(squatted.first_line, "installed");
    dosvm::wire::Contact contact;
    ASSERT_TRUE(dosvm::read_contact("wine-squatted", contact));
    squatted.process->signal(SIGKILL);
    ASSERT_EQ(squatted.process->wait(), 128 + SIGKILL);
    RunOptions as_nobody;
    as_nobody.as_nobody = true;
    ChildProcess stranger(
        {program_for_nobody(HOSTILE_PEER_PATH), "squat", std::to_string(contact.port)}, as_nobody);
    ASSERT_EQ(stranger.read_line(), "listening " + std::to_string(contact.port));

    struct Case {
        const char* what;
        std::vector<std::string> call;
        std::string registers;
    } cases[] = {
        {"a live resident answers",
         {"call", "2a", "1234", "0", "3", "4", "5", "6"},
         "1234 1235 002a 0004 0005 0006\n"},
        {"a hung resident passes on to the BIOS",
         {"call", "12", "0", "1", "2", "3", "4", "5"},
         "0280 0001 0002 0003 0004 0005\n"},
        {"a killed resident passes on to DOS",
         {"call", "21", "3300", "1", "2", "ffff", "4", "5"},
         "3300 0001 0002 ff00 0004 0005\n"},
        {"a stranger on a killed resident's port is not believed",
         {"call", "2f", "1234", "1", "2", "3", "4", "5"},
         "1234 0001 0002 0003 0004 0005\n"},
    };
    for (const Case& c : cases) {
        RunResult run = under_wine(c.call);
        EXPECT_EQ(run.exit_status, 0) << c.what;
        EXPECT_EQ(run.out, c.registers) << c.what;
    }
    hung.process->signal(SIGKILL);
    EXPECT_EQ(stranger.read_line().rfind("heard ", 0), 0u) << "the Windows caller met the stranger";
    stranger.signal(SIGKILL);
    dosvm::write_vector(0x2f, dosvm::dos_stub(0x2f));
}

// Several processes of another user keep the port's queue full, each reopening every connection
// the resident closes. The Windows client's calls, each on a connection of its own as every run
// of the link tool makes one, are still answered, every one: a connection that is not taken in
// time is tried afresh.
TEST_F(UnderWine, CallsAreAnsweredWhileSeveralStrangersFloodThePort) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can start a process as another user";
    StartedResident resident = start_resident("wine-besieged", "answer", {"6e"});
    ASSERT_EQ(resident.first_line, "installed");
    dosvm::wire::Contact contact;
    ASSERT_TRUE(dosvm::read_contact("wine-besieged", contact));
    RunOptions as_nobody;
    as_nobody.as_nobody = true;
    std::vector<std::unique_ptr<ChildProcess>> strangers;
    for (int i = 0; i < 4; ++i)
        strangers.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{program_for_nobody(HOSTILE_PEER_PATH), "flood",
                                     std::to_string(contact.port), "4000", "120", "trickle",
                                     "127.0.0." + std::to_string(10 + i)},
            as_nobody));
    for (auto& stranger : strangers) {
        std::string made = stranger->read_line(20000);
        ASSERT_EQ(made.rfind("made ", 0), 0u) << made;
    }

    RunResult run = under_wine({"series", "6e", "2000", "20", "20"});
    EXPECT_EQ(run.exit_status, 0);
    size_t answered = 0;
    for (size_t at = 0; (at = run.out.find(" answered\n", at)) != std::string::npos; ++at)
        ++answered;
    EXPECT_EQ(answered, 20u) << run.out;
    for (auto& stranger : strangers)
        stranger->signal(SIGKILL);
    EXPECT_TRUE(dosvm::stop_resident("wine-besieged"));
}

// The Windows client refuses a machine that is not its user's own by itself, as the Linux
// client does: another user could have put a sensor of its own there.
TEST_F(UnderWine, RefusesAMachineDirectoryThatIsNotItsUsersOwn) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder away";
    struct Case {
        const char* what;
        bool given_away; // to nobody; else open to others
        const char* reason;
    } cases[] = {
        {"another user's", true, "belongs to another user"},
        {"open to others", false, "is open to other users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string machine = fresh_directory() + "/machine";
        ASSERT_TRUE(std::filesystem::create_directory(machine));
        std::ofstream(machine + "/memory").close();
        std::filesystem::resize_file(machine + "/memory", dosvm::MEMORY_SIZE);
        chmod((machine + "/memory").c_str(), 0600);
        if (c.given_away) {
            chmod(machine.c_str(), 0700);
            ASSERT_EQ(chown(machine.c_str(), 65534, 65534), 0);
            ASSERT_EQ(chown((machine + "/memory").c_str(), 65534, 65534), 0);
        } else {
            chmod(machine.c_str(), 0755);
        }
        RunResult run = run_to_end(windows_tool({"peek", "0"}, machine), 60000);
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_NE(run.out.find(c.reason), std::string::npos) << run.out;
    }
}

TEST_F(UnderWine, RefusesAMachineDirectoryThatDoesNotExist) {
    std::string missing = fresh_directory() + "/missing";
    RunResult run = run_to_end(windows_tool({"peek", "0"}, missing), 60000);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.out.find("does not exist"), std::string::npos) << run.out;
}

} // namespace
