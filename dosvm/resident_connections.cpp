// The connections of a resident's callers.
#include "resident_connections.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace dosvm {

namespace {

bool send_frame(int socket, const void* frame, size_t size) {
    return send(socket, frame, size, MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(size);
}

bool send_reply(int socket, const wire::Reply& reply) {
    uint8_t frame[wire::reply_size];
    wire::encode(reply, frame);
    return send_frame(socket, frame, sizeof frame);
}

} // namespace

bool ResidentConnections::listen_on(int listener) {
    int seconds = silent_hold_s;
    setsockopt(listener, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
    return listen(listener, SOMAXCONN) == 0;
}

ResidentConnections::ResidentConnections(int listener, const uint8_t (&key)[wire::key_size],
                                         Serve serve)
    : listener_(listener), serve_(std::move(serve)) {
    memcpy(key_, key, sizeof key_);
    spare_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

ResidentConnections::~ResidentConnections() {
    for (Connection& connection : open_)
        close(connection.socket);
    if (spare_ >= 0)
        close(spare_);
}

int ResidentConnections::watch(std::vector<pollfd>& watched, long long now_ms) {
    if (refilled_ms_ == 0)
        refilled_ms_ = now_ms;
    budget_ =
        std::min(double(most_open / 2), budget_ + double(now_ms - refilled_ms_) * accepts_per_ms);
    refilled_ms_ = now_ms;
    long long wake_ms = -1;
    auto wake_by = [&](long long when) { wake_ms = wake_ms < 0 ? when : std::min(wake_ms, when); };
    listening_ = now_ms >= resting_until_ms_ && budget_ >= 1;
    if (listening_)
        watched.push_back({listener_, POLLIN, 0});
    else
        wake_by(std::max(resting_until_ms_, now_ms + 1));
    for (const Connection& connection : open_) {
        watched.push_back({connection.socket, POLLIN, 0});
        wake_by(connection.deadline_ms);
    }
    watched_connections_ = open_.size();
    return wake_ms < 0 ? -1 : int(std::max(0LL, wake_ms - now_ms));
}

void ResidentConnections::act(const pollfd* results, long long now_ms) {
    const pollfd* of_connections = results + (listening_ ? 1 : 0);
    for (size_t i = 0; i < watched_connections_; ++i) {
        Connection& connection = open_[i];
        bool keep = of_connections[i].revents ? receive(connection, now_ms) : true;
        if (!keep || connection.deadline_ms <= now_ms) {
            close(connection.socket);
            connection.socket = -1;
        }
    }
    close_marked();
    if (listening_ && results[0].revents)
        accept_waiting(now_ms);
}

// Reads what the caller sent and acts on every whole frame; false when the connection ends.
bool ResidentConnections::receive(Connection& connection, long long now_ms) {
    char buffer[512];
    ssize_t count = recv(connection.socket, buffer, sizeof buffer, 0);
    if (count < 0)
        return errno == EAGAIN || errno == EINTR;
    if (count == 0)
        return false;
    connection.pending.append(buffer, size_t(count));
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
    return phase == Phase::greeting  ? wire::hello_size
           : phase == Phase::proving ? wire::proof_size
                                     : wire::request_size;
}

// A hello: a stranger's is closed on its first bytes, at the least cost; a caller's gets the
// challenge.
bool ResidentConnections::greet(Connection& connection, const uint8_t* hello) {
    memcpy(connection.caller_nonce, hello, wire::nonce_size);
    uint8_t proof[wire::proof_size];
    wire::prove(key_, wire::Prover::greeting_caller, connection.caller_nonce, nullptr, proof);
    if (!wire::same_proof(proof, hello + wire::nonce_size) ||
        getrandom(connection.resident_nonce, wire::nonce_size, 0) != ssize_t(wire::nonce_size))
        return false;
    int one = 1;
    setsockopt(connection.socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    wire::prove(key_, wire::Prover::resident, connection.caller_nonce, connection.resident_nonce,
                proof);
    uint8_t challenge[wire::challenge_size];
    memcpy(challenge, connection.resident_nonce, wire::nonce_size);
    memcpy(challenge + wire::nonce_size, proof, sizeof proof);
    connection.phase = Phase::proving;
    return send_frame(connection.socket, challenge, sizeof challenge);
}

// The caller's last proof: a caller that cannot give it is refused and not heard again.
bool ResidentConnections::check_proof(Connection& connection, const uint8_t* given) {
    uint8_t proof[wire::proof_size];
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
    wire::decode(*reinterpret_cast<const uint8_t(*)[wire::request_size]>(frame), request);
    connection.deadline_ms = now_ms + request_wait_ms;
    return send_reply(connection.socket, serve_(request));
}

void ResidentConnections::accept_waiting(long long now_ms) {
    while (budget_ >= 1) {
        budget_ -= 1;
        int socket = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket >= 0) {
            take(socket, now_ms);
            if (open_.size() > most_open)
                make_room();
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        if (errno == EMFILE || errno == ENFILE) {
            // No descriptor left: one of ours gives way, or the waiting connection is taken with
            // the spare one and closed, so that the listener is not left ready for ever.
            if (make_room() || shed_waiting())
                continue;
        }
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            resting_until_ms_ = now_ms + rest_ms;
            return;
        }
        // Anything else (a connection reset while it waited, say) concerns that one alone.
    }
}

void ResidentConnections::take(int socket, long long now_ms) {
    open_.push_back({socket, Phase::greeting, now_ms + request_wait_ms, {}, {}, {}});
    // A caller sends its hello at once: answering it now saves it a turn of the loop.
    if (!receive(open_.back(), now_ms)) {
        close(socket);
        open_.pop_back();
    }
}

// Closes the connection least likely to be a caller of the owner's; false when none is open.
bool ResidentConnections::make_room() {
    if (open_.empty())
        return false;
    auto least =
        std::min_element(open_.begin(), open_.end(), [](const Connection& a, const Connection& b) {
            return a.phase != b.phase ? a.phase < b.phase : a.deadline_ms < b.deadline_ms;
        });
    close(least->socket);
    open_.erase(least);
    return true;
}

bool ResidentConnections::shed_waiting() {
    if (spare_ < 0)
        return false;
    close(spare_);
    int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket >= 0)
        close(socket);
    spare_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    return socket >= 0;
}

void ResidentConnections::close_marked() {
    std::erase_if(open_, [](const Connection& connection) { return connection.socket < 0; });
}

} // namespace dosvm
