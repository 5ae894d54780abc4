// SPDX-License-Identifier: MIT
// The round trip of the sensor link through a live wardsensor, against a bare loopback TCP
// request and answer of the same size (the machine's 30-byte request and 14-byte reply) served
// by a process of its own. apply_to_sensor makes two interrupt calls, so it is set against two
// bare round trips. A user's `wdset /1+` is a process of its own (the contact, the lock check, a
// fresh connection and the call), so it is also timed as a whole process, against a bare
// process start (/bin/true) and a bare connect, request and reply. Prints the ratios of the
// medians at the end of the one run.
#include "loopback_echo.h"
#include "sensor_link.h"
#include "wire.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

LoopbackEcho bare;
int kept = -1; // the bare server's connection that the kept-connection benchmarks use

void bare_round_trips(benchmark::State& state, int trips) {
    for (auto _ : state) {
        for (int i = 0; i < trips; ++i) {
            if (!echo_round_trip(kept)) {
                state.SkipWithError("the bare server went away");
                return;
            }
        }
    }
}

void BM_BareRoundTrip(benchmark::State& state) {
    bare_round_trips(state, 1);
}
void BM_BareTwoRoundTrips(benchmark::State& state) {
    bare_round_trips(state, 2);
}

void BM_QuerySensor(benchmark::State& state) {
    ConfigFlags word = 0;
    for (auto _ : state) {
        if (query_sensor(&word) != 0) {
            state.SkipWithError("no sensor answered");
            return;
        }
        benchmark::DoNotOptimize(word);
    }
}

void BM_ApplyToSensor(benchmark::State& state) {
    ConfigFlags word = 0;
    if (query_sensor(&word) != 0) {
        state.SkipWithError("no sensor answered");
        return;
    }
    for (auto _ : state) {
        apply_to_sensor(word);
    }
}

std::string wdset_path;

// Runs a program to its end with its output thrown away.
bool run_quietly(const std::vector<const char*>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child;
    std::vector<char*> argv;
    for (const char* argument : arguments) {
        argv.push_back(const_cast<char*>(argument));
    }
    argv.push_back(nullptr);
    int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return failed == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status);
}

void BM_WdsetProcess(benchmark::State& state) {
    for (auto _ : state) {
        if (!run_quietly({wdset_path.c_str(), "/1+"})) {
            state.SkipWithError("wdset did not run");
            return;
        }
    }
}

void BM_BareProcess(benchmark::State& state) {
    for (auto _ : state) {
        run_quietly({"/bin/true"});
    }
}

void BM_BareConnectAndRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        if (!connect_and_round_trip(bare)) {
            state.SkipWithError("the bare server went away");
            return;
        }
    }
}

BENCHMARK(BM_BareRoundTrip);
BENCHMARK(BM_QuerySensor);
BENCHMARK(BM_BareTwoRoundTrips);
BENCHMARK(BM_ApplyToSensor);
BENCHMARK(BM_BareProcess);
BENCHMARK(BM_BareConnectAndRoundTrip);
BENCHMARK(BM_WdsetProcess);

// Keeps the median real time of each benchmark while the console shows everything.
class MedianCollector : public benchmark::ConsoleReporter {
  public:
    MedianCollector() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

void print_ratio(const MedianCollector& collector, const char* link, const char* bare_name) {
    auto a = collector.medians.find(link), b = collector.medians.find(bare_name);
    if (a == collector.medians.end() || b == collector.medians.end() || b->second <= 0) {
        printf("ratio %s / %s: not measured\n", link, bare_name);
        return;
    }
    printf("ratio %s / %s: %.2fx (%.0f ns against %.0f ns)\n", link, bare_name,
           a->second / b->second, a->second, b->second);
}

} // namespace

int main(int argc, char** argv) {
    std::string self = argv[0];
    wdset_path = self.substr(0, self.rfind('/') + 1) + "wdset";
    bare = start_loopback_echo();
    kept = bare.pid > 0 ? connect_to(bare) : -1;
    if (kept < 0) {
        fprintf(stderr, "core_link_bench: cannot set up the bare loopback server\n");
        return 1;
    }
    ConfigFlags word;
    if (query_sensor(&word) != 0) {
        fprintf(stderr, "core_link_bench: no wardsensor answers in this machine "
                        "(start one, or use bench/core_bench.sh)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    print_ratio(collector, "BM_QuerySensor", "BM_BareRoundTrip");
    print_ratio(collector, "BM_ApplyToSensor", "BM_BareTwoRoundTrips");
    print_ratio(collector, "BM_ApplyToSensor", "BM_BareRoundTrip");
    print_ratio(collector, "BM_WdsetProcess", "BM_BareProcess");
    print_ratio(collector, "BM_WdsetProcess", "BM_BareConnectAndRoundTrip");
    close(kept);
    kill(bare.pid, SIGTERM);
    waitpid(bare.pid, nullptr, 0);
    benchmark::Shutdown();
    return 0;
}
