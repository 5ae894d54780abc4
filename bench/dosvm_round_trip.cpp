// SPDX-License-Identifier: MIT
// How much an interrupt call through a resident costs next to a bare loopback request. The
// residents and the bare echo server run as child processes of their own, as they do in use.
// The kept-connection benchmarks keep one connection open, as a long-lived client does; the
// fresh ones open a new connection for every call, as every `wdset /1+` process does (its lock
// check and connect included), against a bare connect, request and reply.
//   dosvm_bench [benchmark options]
#include "interrupt_call.h"
#include "loopback_echo.h"
#include "machine.h"
#include "private_machine.h"
#include "resident.h"
#include "resident_link.h"
#include "wire.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::vector<pid_t> children;

// Starts a resident in a child process and returns once it has hooked its vector.
void start_resident(const char* name, uint8_t number, bool answers) {
    int ready[2];
    if (pipe(ready) != 0)
        exit(1);
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        dosvm::Resident resident(name);
        auto handler = [answers](uint8_t, Registers& registers) {
            registers.bx = uint16_t(registers.ax + 1);
            return answers;
        };
        bool installed =
            resident.install({number}, handler) == dosvm::Resident::Installed::installed;
        (void)!write(ready[1], installed ? "y" : "n", 1);
        close(ready[1]);
        _exit(installed && resident.serve() ? 0 : 1);
    }
    close(ready[1]);
    char answer = 'n';
    if (read(ready[0], &answer, 1) != 1 || answer != 'y') {
        fprintf(stderr, "resident %s did not install\n", name);
        exit(1);
    }
    close(ready[0]);
    children.push_back(child);
}

LoopbackEcho echo;

void interrupt_call(benchmark::State& state, uint8_t number, uint16_t expected_bx,
                    bool fresh = false) {
    Registers registers{};
    for (auto _ : state) {
        if (fresh)
            dosvm::forget_residents();
        registers.ax = 0x1000;
        registers.bx = 0;
        dosvm::call_interrupt(number, registers);
        benchmark::DoNotOptimize(registers);
    }
    if (registers.bx != expected_bx)
        state.SkipWithError("the call did not end where it should");
}

void BM_InterruptAtDosStub(benchmark::State& state) {
    interrupt_call(state, 0x62, 0);
}
void BM_InterruptThroughResident(benchmark::State& state) {
    interrupt_call(state, 0x60, 0x1001);
}
void BM_InterruptThroughTwoResidents(benchmark::State& state) {
    interrupt_call(state, 0x61, 0x1001);
}

void BM_FreshCallThroughResident(benchmark::State& state) {
    interrupt_call(state, 0x60, 0x1001, true);
}
void BM_FreshCallThroughTwoResidents(benchmark::State& state) {
    interrupt_call(state, 0x61, 0x1001, true);
}

void BM_BareLoopbackRequest(benchmark::State& state) {
    int connection = connect_to(echo);
    for (auto _ : state) {
        if (connection < 0 || !echo_round_trip(connection)) {
            state.SkipWithError("the echo server went away");
            break;
        }
    }
    close(connection);
}

void BM_BareConnectAndRequest(benchmark::State& state) {
    for (auto _ : state) {
        if (!connect_and_round_trip(echo)) {
            state.SkipWithError("the echo server went away");
            break;
        }
    }
}

BENCHMARK(BM_InterruptAtDosStub);
BENCHMARK(BM_BareLoopbackRequest);
BENCHMARK(BM_InterruptThroughResident);
BENCHMARK(BM_InterruptThroughTwoResidents);
BENCHMARK(BM_BareConnectAndRequest);
BENCHMARK(BM_FreshCallThroughResident);
BENCHMARK(BM_FreshCallThroughTwoResidents);

} // namespace

int main(int argc, char** argv) {
    // A machine of its own, so the figures meet no other program's residents.
    process_machine();
    std::string error;
    if (!dosvm::open_machine(error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    start_resident("bench-answer", 0x60, true);
    start_resident("bench-lower", 0x61, true);
    start_resident("bench-upper", 0x61, false);
    echo = start_loopback_echo();
    if (echo.pid > 0)
        children.push_back(echo.pid);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (pid_t child : children)
        kill(child, SIGTERM);
    for (pid_t child : children)
        waitpid(child, nullptr, 0);
    return 0;
}
