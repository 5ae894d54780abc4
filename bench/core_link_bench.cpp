// The round trip of the sensor link through a live wardsensor, against a bare loopback TCP
// request and answer of the same size (the machine's 30-byte request and 14-byte reply) served
// by a process of its own. apply_to_sensor makes two interrupt calls, so it is set against two
// bare round trips. Prints the ratios of the medians at the end of the one run.
#include "sensor_link.h"
#include "wire.h"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

namespace {

constexpr size_t REQUEST_SIZE = dosvm::wire::request_size;
constexpr size_t REPLY_SIZE = dosvm::wire::reply_size;

bool transfer(int socket, void* data, size_t size, bool sending) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        ssize_t done =
            sending ? send(socket, bytes, size, MSG_NOSIGNAL) : recv(socket, bytes, size, 0);
        if (done <= 0) {
            return false;
        }
        bytes += done;
        size -= (size_t)done;
    }
    return true;
}

void no_delay(int socket) {
    int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

struct BareServer {
    pid_t pid = -1;
    int client = -1;
};

// A process that answers every request on one connection with a reply, and nothing else.
BareServer start_bare_server() {
    BareServer server;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, (sockaddr*)&address, sizeof address) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, (sockaddr*)&address, &length) != 0) {
        return server;
    }
    server.pid = fork();
    if (server.pid == 0) {
        int connection = accept(listener, nullptr, nullptr);
        no_delay(connection);
        uint8_t request[REQUEST_SIZE], reply[REPLY_SIZE] = {1};
        while (transfer(connection, request, sizeof request, false) &&
               transfer(connection, reply, sizeof reply, true)) {
        }
        _exit(0);
    }
    close(listener);
    server.client = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(server.client, (sockaddr*)&address, sizeof address) != 0) {
        close(server.client);
        server.client = -1;
    }
    no_delay(server.client);
    return server;
}

BareServer bare;

void bare_round_trips(benchmark::State& state, int trips) {
    uint8_t request[REQUEST_SIZE] = {}, reply[REPLY_SIZE];
    for (auto _ : state) {
        for (int i = 0; i < trips; ++i) {
            if (!transfer(bare.client, request, sizeof request, true) ||
                !transfer(bare.client, reply, sizeof reply, false)) {
                state.SkipWithError("the bare server went away");
                return;
            }
        }
        benchmark::DoNotOptimize(reply);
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

BENCHMARK(BM_BareRoundTrip);
BENCHMARK(BM_QuerySensor);
BENCHMARK(BM_BareTwoRoundTrips);
BENCHMARK(BM_ApplyToSensor);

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
    bare = start_bare_server();
    if (bare.client < 0) {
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
    close(bare.client);
    waitpid(bare.pid, nullptr, 0);
    benchmark::Shutdown();
    return 0;
}
