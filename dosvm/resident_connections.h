// The connections of a resident program's callers (Linux). Another user of the computer can
// connect to the resident's port too, so the resident never lets connections decide how it
// spends its descriptors or its time: a connection that has not proved itself and sent a whole
// request soon after it opened (or after its last request) is closed, the number open at once is
// bounded, new ones are taken at a bounded rate, and when the process has no descriptor left
// the waiting connection is taken and closed instead of being left to wake the resident again
// and again.
#pragma once

#include "wire.h"

#include <poll.h>

#include <functional>
#include <string>
#include <vector>

namespace dosvm {

class ResidentConnections {
  public:
    // Serves one request of a caller that has proved itself.
    using Serve = std::function<wire::Reply(const wire::Request& request)>;

    // How long a connection may take to send a whole request, after it opened or after its
    // last one; the callers' own wait for a reply is shorter.
    static constexpr int request_wait_ms = 1000;
    // How many connections may be open at once. When one more comes, the one least likely to be
    // a caller of the owner's gives way: first one that has sent nothing, then one that is
    // still proving itself, the longest waiting first. (A connection whose hello is wrong is
    // closed at once.)
    static constexpr size_t most_open = 64;
    // How many new connections are taken per millisecond at most, in bursts of up to
    // most_open / 2: enough to reach a caller queued behind a thousand strangers that greet
    // within the callers' timeout, and a bounded share of a core however fast they connect.
    static constexpr int accepts_per_ms = 8;
    // How long the listener rests when the system has no descriptor or buffer left at all.
    static constexpr int rest_ms = 100;

    // How long the system keeps a new connection that has sent nothing away from the resident:
    // a caller sends its hello at once, so one that stays silent this long is not one.
    static constexpr int silent_hold_s = 30;

    // Makes the bound `listener` listen: with a queue as long as the system allows, and with
    // connections that have sent nothing kept out of it, so that connections merely held open
    // cost the resident neither a descriptor nor a turn of its loop.
    static bool listen_on(int listener);

    ResidentConnections(int listener, const uint8_t (&key)[wire::key_size], Serve serve);
    ~ResidentConnections();
    ResidentConnections(const ResidentConnections&) = delete;
    ResidentConnections& operator=(const ResidentConnections&) = delete;

    // Appends to `watched` what poll() is to watch, and returns its timeout (-1: none).
    int watch(std::vector<pollfd>& watched, long long now_ms);
    // Acts on the results of poll() for the entries watch() appended, which begin at `results`.
    void act(const pollfd* results, long long now_ms);

  private:
    enum class Phase { greeting, proving, proven }; // in the order they give way
    struct Connection {
        int socket;
        Phase phase;
        long long deadline_ms;
        std::string pending;
        uint8_t caller_nonce[wire::nonce_size];
        uint8_t resident_nonce[wire::nonce_size];
    };

    bool receive(Connection& connection, long long now_ms);
    bool advance(Connection& connection, long long now_ms);
    static size_t frame_size(Phase phase);
    bool greet(Connection& connection, const uint8_t* hello);
    bool check_proof(Connection& connection, const uint8_t* given);
    bool answer(Connection& connection, const uint8_t* frame, long long now_ms);
    void accept_waiting(long long now_ms);
    void take(int socket, long long now_ms);
    bool make_room();
    bool shed_waiting();
    void close_marked();

    int listener_;
    uint8_t key_[wire::key_size];
    Serve serve_;
    std::vector<Connection> open_;
    int spare_ = -1;
    double budget_ = most_open / 2;
    long long refilled_ms_ = 0;
    long long resting_until_ms_ = 0;
    bool listening_ = false;
    size_t watched_connections_ = 0;
};

} // namespace dosvm
