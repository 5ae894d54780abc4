// SPDX-License-Identifier: MIT
// The connections of a resident's callers.
#include "resident_connections.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

namespace dosvm {

namespace {

bool send_reply(platform::Socket socket, const wire::Reply& reply) {
    uint8_t frame[wire::REPLY_SIZE];
    wire::encode(reply, frame);
    return platform::send_now(socket, frame, sizeof frame);
}

} // namespace

ResidentConnections::ResidentConnections(platform::Socket private_listener,
                                         platform::Socket loopback_listener,
                                         const uint8_t (&key)[wire::KEY_SIZE], Serve serve)
    : listeners_{private_listener, loopback_listener}, serve_(std::move(serve)),
      peers_(loopback_listener) {
    memcpy(key_, key, sizeof key_);
    spare_ = platform::open_spare();
}

ResidentConnections::~ResidentConnections() {
    for (Connection& connection : open_)
        platform::close_socket(connection.socket);
    platform::close_handle(spare_);
}

int ResidentConnections::watch(std::vector<platform::Watched>& watched, long long now_ms) {
    long long wake_ms = -1;
    auto wake_by = [&](long long when) { wake_ms = wake_ms < 0 ? when : std::min(wake_ms, when); };
    listening_ = now_ms >= resting_until_ms_;
    if (listening_) {
        for (platform::Socket listener : listeners_)
            watched.push_back({listener});
    } else {
        wake_by(resting_until_ms_);
    }
    for (const Connection& connection : open_) {
        watched.push_back({connection.socket});
        wake_by(connection.deadline_ms);
    }
    watched_connections_ = open_.size();
    return wake_ms < 0 ? -1 : int(std::max(0LL, wake_ms - now_ms));
}

bool ResidentConnections::act(const platform::Watched* results, long long now_ms) {
    size_t listeners = listening_ ? 2 : 0;
    const platform::Watched* of_connections = results + listeners;
    for (size_t i = 0; i < watched_connections_; ++i) {
        Connection& connection = open_[i];
        bool keep = of_connections[i].ready ? receive(connection, now_ms) : true;
        if (!keep || connection.deadline_ms <= now_ms) {
            platform::close_socket(connection.socket);
            connection.socket = platform::NO_SOCKET;
        }
    }
    close_marked();
    for (size_t i = 0; i < listeners; ++i) {
        if (results[i].broken)
            return fail(i, "it was shut down");
        if (results[i].ready && !accept_waiting(i, now_ms))
            return false;
    }
    return true;
}

// Reads what the caller sent and acts on every whole frame; false when the connection ends.
bool ResidentConnections::receive(Connection& connection, long long now_ms) {
    char buffer[512];
    size_t count = 0;
    switch (platform::receive_some(connection.socket, buffer, sizeof buffer, count)) {
    case platform::Read::nothing_yet:
        return true;
    case platform::Read::ended:
        return false;
    case platform::Read::data:
        break;
    }
    connection.pending.append(buffer, count);
    return advance(connection, now_ms);
}

// Acts on every whole frame that has come; false when the connection is to end.
bool ResidentConnections::advance(Connection& connection, long long now_ms) {
    std::string& pending = connection.pending;
    size_t used = 0;
    for (;;) {
        const auto* frame = reinterpret_cast<const uint8_t*>(pending.data()) + used;
        size_t size = frame_size(connection.phase);
        if (pending.size() - used < size)
            break;
        used += size;
        bool open = connection.phase == Phase::greeting  ? greet(connection, frame)
                    : connection.phase == Phase::proving ? check_proof(connection, frame)
                                                         : answer(connection, frame, now_ms);
        if (!open)
            return false;
    }
    pending.erase(0, used);
    return true;
}

size_t ResidentConnections::frame_size(Phase phase) {
    return phase == Phase::greeting  ? wire::HELLO_SIZE
           : phase == Phase::proving ? wire::PROOF_SIZE
                                     : wire::REQUEST_SIZE;
}

// A hello: one whose proof is wrong is closed on its first bytes; a caller's gets the challenge.
bool ResidentConnections::greet(Connection& connection, const uint8_t* hello) {
    memcpy(connection.caller_nonce, hello, wire::NONCE_SIZE);
    uint8_t proof[wire::PROOF_SIZE];
    wire::prove(key_, wire::Prover::greeting_caller, connection.caller_nonce, nullptr, proof);
    if (!wire::same_proof(proof, hello + wire::NONCE_SIZE) ||
        !platform::random_bytes(connection.resident_nonce, wire::NONCE_SIZE))
        return false;
    platform::set_no_delay(connection.socket);
    wire::prove(key_, wire::Prover::resident, connection.caller_nonce, connection.resident_nonce,
                proof);
    uint8_t challenge[wire::CHALLENGE_SIZE];
    memcpy(challenge, connection.resident_nonce, wire::NONCE_SIZE);
    memcpy(challenge + wire::NONCE_SIZE, proof, sizeof proof);
    connection.phase = Phase::proving;
    return platform::send_now(connection.socket, challenge, sizeof challenge);
}

// The caller's last proof: a caller that cannot give it is refused and not heard again.
bool ResidentConnections::check_proof(Connection& connection, const uint8_t* given) {
    uint8_t proof[wire::PROOF_SIZE];
    wire::prove(key_, wire::Prover::caller, connection.caller_nonce, connection.resident_nonce,
                proof);
    if (!wire::same_proof(proof, given)) {
        send_reply(connection.socket, wire::Reply{wire::Outcome::refused, Registers{}});
        return false;
    }
    connection.phase = Phase::proven;
    return true;
}

bool ResidentConnections::answer(Connection& connection, const uint8_t* frame, long long now_ms) {
    wire::Request request;
    wire::decode(*reinterpret_cast<const uint8_t(*)[wire::REQUEST_SIZE]>(frame), request);
    connection.deadline_ms = now_ms + REQUEST_WAIT_MS;
    return send_reply(connection.socket, serve_(request));
}

// Takes at most a turn's worth of the connections waiting on `listener`; one of another user's
// is closed unread. False when the listener can take none any more.
bool ResidentConnections::accept_waiting(size_t listener, long long now_ms) {
    for (int taken = 0; taken < taken_per_turn; ++taken) {
        platform::Socket socket;
        platform::PeerAddress peer;
        switch (platform::accept_connection(listeners_[listener], socket, peer)) {
        case platform::Accepted::connection:
            if (peers_.peer_is_owner(socket, peer))
                take(socket, first_phase_[listener], now_ms);
            else
                platform::close_socket(socket);
            continue;
        case platform::Accepted::none_waiting:
            return true;
        case platform::Accepted::lost_one:
            continue;
        case platform::Accepted::failed:
            return fail(listener, strerror(errno));
        case platform::Accepted::out_of_descriptors:
            // The system says so before it looks at the queue: only a connection that waits
            // is worth a place. One of ours gives way, or the waiting connection is taken with
            // the spare descriptor and closed, so that the listener is not left ready for ever.
            if (!platform::connection_waiting(listeners_[listener]))
                return true;
            if (make_room() || platform::shed_waiting(listeners_[listener], spare_))
                continue;
            [[fallthrough]];
        case platform::Accepted::out_of_memory:
            resting_until_ms_ = now_ms + REST_MS;
            return true;
        }
    }
    return true;
}

bool ResidentConnections::fail(size_t listener, const std::string& reason) {
    failure_ = std::string("cannot take connections on its ") +
               (listener == 0 ? "Unix socket" : "loopback port") + ": " + reason;
    return false;
}

void ResidentConnections::take(platform::Socket socket, Phase first, long long now_ms) {
    open_.push_back({socket, first, now_ms + REQUEST_WAIT_MS, {}, {}, {}});
    // A caller sends at once: answering it now saves it a turn of the loop.
    if (!receive(open_.back(), now_ms)) {
        platform::close_socket(socket);
        open_.pop_back();
    }
}

// Closes the connection least far on and waiting longest; false when none is open.
bool ResidentConnections::make_room() {
    if (open_.empty())
        return false;
    auto least =
        std::min_element(open_.begin(), open_.end(), [](const Connection& a, const Connection& b) {
            return a.phase != b.phase ? a.phase < b.phase : a.deadline_ms < b.deadline_ms;
        });
    platform::close_socket(least->socket);
    open_.erase(least);
    return true;
}

void ResidentConnections::close_marked() {
    std::erase_if(open_, [](const Connection& connection) {
        return connection.socket == platform::NO_SOCKET;
    });
}

} // namespace dosvm
