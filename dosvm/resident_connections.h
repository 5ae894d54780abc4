// SPDX-License-Identifier: MIT
// The connections of a resident program's callers (Linux). The resident listens where only the
// owner's processes can reach it (a Unix socket in the machine directory) and on a loopback
// port for the owner's Windows programs under Wine, which anyone on the computer can reach. A
// connection to the port from a process of another user is closed as it is taken, before a
// byte of it is read. The waiting connections are taken in turns: at most `taken_per_turn` from
// a listener before the other listener and the open connections are looked at again, so that
// however many connections another user keeps opening, a caller on the Unix socket waits for no
// more than one turn of them, and they never hold the resident's descriptors.
#pragma once

#include "platform_resident.h"
#include "wire.h"

#include <functional>
#include <string>
#include <vector>

namespace dosvm {

class ResidentConnections {
  public:
    // Serves one request of a caller of the owner's.
    using Serve = std::function<wire::Reply(const wire::Request& request)>;

    // How long a connection may take to send a whole request, after it opened or after its
    // last one; the callers' own wait for a reply is shorter.
    static constexpr int REQUEST_WAIT_MS = 1000;
    // How many connections are taken from one listener before the others are looked at again:
    // however fast another user connects to the port, a caller on the Unix socket waits for at
    // most this many of its connections to be closed.
    static constexpr int taken_per_turn = 64;
    // How long the listener rests when the system has no descriptor or buffer left at all.
    static constexpr int REST_MS = 100;
    // How long the system keeps a new connection to the port that has sent nothing away from
    // the resident: a caller sends its hello at once, so one that stays silent this long is not
    // one.
    static constexpr int SILENT_HOLD_S = 30;

    // `private_listener` is the Unix socket, `loopback_listener` the port; `key` the one of the
    // contact, which a caller on the port hears proved.
    ResidentConnections(platform::Socket private_listener, platform::Socket loopback_listener,
                        const uint8_t (&key)[wire::KEY_SIZE], Serve serve);
    ~ResidentConnections();
    ResidentConnections(const ResidentConnections&) = delete;
    ResidentConnections& operator=(const ResidentConnections&) = delete;

    // Appends to `watched` what is to be waited for, and returns how long to wait (-1: no limit).
    int watch(std::vector<platform::Watched>& watched, long long now_ms);
    // Acts on the outcome of the wait for the entries watch() appended, which begin at
    // `results`. False when a listener can take no connection any more: failure() says why.
    bool act(const platform::Watched* results, long long now_ms);
    const std::string& failure() const { return failure_; }

  private:
    // On the port a caller first proves that it knows the key and hears the resident prove it
    // too (see wire.h); on the Unix socket it sends requests at once.
    enum class Phase { greeting, proving, proven }; // in the order they give way
    struct Connection {
        platform::Socket socket;
        Phase phase;
        long long deadline_ms;
        std::string pending;
        uint8_t caller_nonce[wire::NONCE_SIZE];
        uint8_t resident_nonce[wire::NONCE_SIZE];
    };

    bool receive(Connection& connection, long long now_ms);
    bool advance(Connection& connection, long long now_ms);
    static size_t frame_size(Phase phase);
    bool greet(Connection& connection, const uint8_t* hello);
    bool check_proof(Connection& connection, const uint8_t* given);
    bool answer(Connection& connection, const uint8_t* frame, long long now_ms);
    bool accept_waiting(size_t listener, long long now_ms);
    bool fail(size_t listener, const std::string& reason);
    void take(platform::Socket socket, Phase first, long long now_ms);
    bool make_room();
    void close_marked();

    platform::Socket listeners_[2];
    Phase first_phase_[2] = {Phase::proven, Phase::greeting};
    uint8_t key_[wire::KEY_SIZE];
    Serve serve_;
    platform::PeerCheck peers_;
    std::vector<Connection> open_;
    intptr_t spare_ = -1;
    long long resting_until_ms_ = 0;
    bool listening_ = false;
    size_t watched_connections_ = 0;
    std::string failure_;
};

} // namespace dosvm
