// Kept connections to resident programs.
#include "resident_link.h"

#include "machine.h"
#include "machine_files.h"
#include "memory_layout.h"
#include "platform.h"

#include <string.h>

#include <map>

namespace dosvm {

namespace {

struct Link {
    platform::Socket socket = platform::no_socket;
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
    if (link.socket != platform::no_socket)
        platform::close_socket(link.socket);
    link.socket = platform::no_socket;
}

bool connect_link(const char* name, Link& link, int timeout_ms) {
    if (!read_contact(name, link.contact))
        return false;
    link.socket = platform::connect_loopback(link.contact.port, timeout_ms);
    return link.socket != platform::no_socket;
}

enum class Exchange { replied, unreachable, lost };

// One request and its reply over the link. `lost` means the connection broke before a reply,
// the sign of a kept connection to a copy that is gone.
Exchange exchange(Link& link, const wire::Request& request, int timeout_ms, wire::Reply& reply) {
    uint8_t out[wire::request_size];
    wire::encode(request, out);
    if (!platform::send_all(link.socket, out, sizeof out, timeout_ms)) {
        drop(link);
        return Exchange::lost;
    }
    uint8_t in[wire::reply_size];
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
    bool kept = link.socket != platform::no_socket;
    for (;;) {
        if (!kept && !connect_link(name, link, timeout_ms))
            return false;
        wire::Request request;
        memcpy(request.token, link.contact.token, wire::token_size);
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
