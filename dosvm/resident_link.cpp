// SPDX-License-Identifier: MIT
// Kept connections to resident programs.
#include "resident_link.h"

#include "machine.h"
#include "machine_files.h"
#include "memory_layout.h"
#include "platform.h"

#include <string.h>

#include <algorithm>
#include <map>

namespace dosvm {

namespace {

struct Link {
    platform::Socket socket = platform::NO_SOCKET;
    wire::Contact contact;
};

struct Links {
    platform::Mutex guard;
    std::map<std::string, Link> by_name;
};

Links& links() {
    static Links kept;
    return kept;
}

void drop(Link& link) {
    if (link.socket != platform::NO_SOCKET)
        platform::close_socket(link.socket);
    link.socket = platform::NO_SOCKET;
}

// How long a caller on the port keeps trying to open its connection. Another user may keep the
// port's queue full, so that a new connection waits behind theirs or is dropped before the
// resident takes it, or the resident closes it to make room: each try is a fresh connection,
// with a fresh place in the queue, until the resident has proved itself or this time is up.
constexpr int PORT_OPENING_MS = 2000;

enum class Opening { proven, broken, false_proof };

// The opening of a connection (see wire.h). A stranger listening on the port learns a nonce and
// a proof of it that no copy of the resident will take in place of the last proof.
Opening prove_each_other(Link& link, int timeout_ms) {
    uint8_t hello[wire::HELLO_SIZE];
    uint8_t challenge[wire::CHALLENGE_SIZE];
    if (!platform::random_bytes(hello, wire::NONCE_SIZE))
        return Opening::broken;
    uint8_t(&greeting_proof)[wire::PROOF_SIZE] =
        *reinterpret_cast<uint8_t(*)[wire::PROOF_SIZE]>(hello + wire::NONCE_SIZE);
    wire::prove(link.contact.key, wire::Prover::greeting_caller, hello, nullptr, greeting_proof);
    if (!platform::send_all(link.socket, hello, sizeof hello, timeout_ms) ||
        platform::receive_all(link.socket, challenge, sizeof challenge, timeout_ms) !=
            platform::Received::complete)
        return Opening::broken;
    const uint8_t* resident_nonce = challenge;
    uint8_t proof[wire::PROOF_SIZE];
    wire::prove(link.contact.key, wire::Prover::resident, hello, resident_nonce, proof);
    if (!wire::same_proof(proof, challenge + wire::NONCE_SIZE))
        return Opening::false_proof;
    wire::prove(link.contact.key, wire::Prover::caller, hello, resident_nonce, proof);
    return platform::send_all(link.socket, proof, sizeof proof, timeout_ms) ? Opening::proven
                                                                            : Opening::broken;
}

// Connects over the contact's port, trying afresh while connections are not taken in time or
// break before the resident has proved itself; not when nobody listens or a false proof comes.
bool connect_over_port(const char* name, Link& link, int timeout_ms) {
    long long deadline = platform::milliseconds_now() + std::max(timeout_ms, PORT_OPENING_MS);
    for (;;) {
        long long left = deadline - platform::milliseconds_now();
        // The contact is read again each time: a new copy of the resident publishes its own.
        if (left <= 0 || !read_contact(name, link.contact))
            return false;
        int step_ms = int(std::min<long long>(left, timeout_ms));
        bool refused = false;
        link.socket = platform::connect_loopback(link.contact.port, step_ms, &refused);
        if (link.socket == platform::NO_SOCKET) {
            if (refused)
                return false;
            continue;
        }
        Opening opening = prove_each_other(link, step_ms);
        if (opening == Opening::proven)
            return true;
        drop(link);
        if (opening == Opening::false_proof)
            return false;
    }
}

// Connects to the live copy of the resident the owner started. Its lock must be held (a dead
// copy's is free). Where the platform has Unix sockets, the resident's own in the machine
// directory leads to it: only the owner can reach it, and the kernel tells that the owner's
// process listens there, so no proof is needed. Elsewhere the contact's port leads to it, where
// anyone may listen, so the resident must prove that it knows the key of the contact.
bool connect_link(const char* name, Link& link, int timeout_ms) {
    const platform::Directory& directory = opened_machine_directory();
    if (!platform::lock_held(directory, lock_file(name).c_str()))
        return false;
    if (platform::private_sockets()) {
        link.socket = platform::connect_private(directory, socket_file(name).c_str(), timeout_ms);
        return link.socket != platform::NO_SOCKET;
    }
    return connect_over_port(name, link, timeout_ms);
}

enum class Exchange { replied, unreachable, lost };

// One request and its reply over the link. `lost` means the connection broke before a reply,
// the sign of a kept connection to a copy that is gone.
Exchange exchange(Link& link, const wire::Request& request, int timeout_ms, wire::Reply& reply) {
    uint8_t out[wire::REQUEST_SIZE];
    wire::encode(request, out);
    if (!platform::send_all(link.socket, out, sizeof out, timeout_ms)) {
        drop(link);
        return Exchange::lost;
    }
    uint8_t in[wire::REPLY_SIZE];
    platform::Received received = platform::receive_all(link.socket, in, sizeof in, timeout_ms);
    if (received != platform::Received::complete) {
        // A late reply would be taken for the next request's: the connection is given up.
        drop(link);
        return received == platform::Received::failed ? Exchange::lost : Exchange::unreachable;
    }
    wire::decode(in, reply);
    return Exchange::replied;
}

} // namespace

std::string contact_file(const char* name) {
    return std::string(name) + ".contact";
}

std::string lock_file(const char* name) {
    return std::string(name) + ".lock";
}

std::string socket_file(const char* name) {
    return std::string(name) + ".socket";
}

std::string contact_path(const char* name) {
    return platform::join(opened_machine_directory(), contact_file(name).c_str());
}

bool read_contact(const char* name, wire::Contact& contact) {
    std::string text;
    return valid_name(name) &&
           platform::read_small_file(opened_machine_directory(), contact_file(name).c_str(),
                                     text) &&
           wire::parse_contact(text, contact);
}

bool ask_resident(const char* name, wire::Command command, uint8_t number, int timeout_ms,
                  wire::Reply& reply, const Registers& registers) {
    if (!valid_name(name))
        return false;
    Links& all = links();
    platform::Locked lock(all.guard);
    Link& link = all.by_name[name];
    bool kept = link.socket != platform::NO_SOCKET;
    for (;;) {
        if (!kept && !connect_link(name, link, timeout_ms))
            return false;
        wire::Request request;
        request.command = command;
        request.number = number;
        request.registers = registers;
        Exchange result = exchange(link, request, timeout_ms, reply);
        if (result == Exchange::replied)
            return true;
        if (result == Exchange::unreachable || !kept)
            return false;
        kept = false; // try once more, afresh
    }
}

void forget_residents() {
    Links& all = links();
    platform::Locked lock(all.guard);
    for (auto& [name, link] : all.by_name)
        drop(link);
    all.by_name.clear();
}

} // namespace dosvm
