// SPDX-License-Identifier: MIT
// A resident program of the machine.
#include "resident.h"

#include "machine_files.h"
#include "memory_layout.h"
#include "platform_resident.h"
#include "resident_connections.h"
#include "resident_link.h"
#include "wire.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace dosvm {

namespace {

const platform::Directory& folder() {
    return opened_machine_directory();
}

// Drops the message of a failed open: the outside queries that use this answer only yes or no, so
// a machine that cannot be opened counts as one where nothing runs.
bool machine_ready() {
    std::string ignored;
    return open_machine(ignored);
}

HandlerBlock& block_of(FarPointer address) {
    return *reinterpret_cast<HandlerBlock*>(at(address));
}

// The callback returns false as soon as the address turns up, which ends the walk early.
bool in_chain(uint8_t number, FarPointer address) {
    bool found = false;
    walk_chain(number, [&](FarPointer handler, HandlerBlock*) {
        found = handler == address;
        return !found;
    });
    return found;
}

} // namespace

Resident::Resident(std::string name) : name_(std::move(name)) {}

Resident::~Resident() {
    uninstall();
}

// A lock held by another copy adds no message to error_, and install() relies on that to tell
// "already installed" from a real failure.
bool Resident::take_name() {
    bool busy = false;
    lock_ = platform::take_file_lock(folder(), lock_file(name_.c_str()).c_str(), busy);
    if (lock_ < 0 && !busy)
        error_ = "cannot take the lock of resident " + name_ + ": " + strerror(errno);
    return lock_ >= 0;
}

bool Resident::open_listeners() {
    // The loopback listener is opened only once the private one stands, so the final test of
    // loopback_ covers both steps.
    private_ = platform::listen_private(folder(), socket_file(name_.c_str()).c_str(), error_);
    if (private_ != platform::NO_SOCKET)
        loopback_ = platform::listen_loopback(ResidentConnections::SILENT_HOLD_S, port_, error_);
    return loopback_ != platform::NO_SOCKET;
}

bool Resident::publish_contact() {
    // Each call draws a fresh key into key_. ResidentConnections copies the key when serve()
    // creates it, so a contact published after that point would announce a key the connections do
    // not know.
    if (!platform::random_bytes(key_, sizeof key_)) {
        error_ = "cannot draw a key";
        return false;
    }
    wire::Contact contact;
    contact.port = port_;
    memcpy(contact.key, key_, sizeof key_);
    contact.pid = platform::process_id();
    std::string line = wire::format_contact(contact);
    if (!platform::write_private_file(folder(), contact_file(name_.c_str()), line)) {
        error_ = "cannot publish the contact of resident " + name_ + " in " +
                 contact_path(name_.c_str()) + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool Resident::hook(uint8_t number) {
    char tag[8];
    snprintf(tag, sizeof tag, "int%02x", number);
    FarPointer address = allocate(name_.c_str(), tag, sizeof(HandlerBlock));
    if (address == FarPointer{}) {
        std::string damage = machine_damage();
        error_ = damage.empty() ? "no conventional memory left for the handler of resident " + name_
                                : "the machine's memory is damaged (" + damage + ")";
        return false;
    }
    HandlerBlock& block = block_of(address);
    memcpy(block.magic, HANDLER_MAGIC, sizeof HANDLER_MAGIC);
    store_name(block.owner, name_.c_str());
    block.interrupt = number;
    // Recorded before the vector changes, so that uninstall() also covers this handler.
    hooks_.push_back({number, address});
    if (in_chain(number, address))
        return true; // left in place by a copy that died; its replaced vector still holds
    for (;;) {
        // The old vector is stored in the block before the block becomes reachable, so a call that
        // enters through the new vector finds where to pass on. If the vector moves from A to B
        // between the read and the exchange, the exchange fails and the next round stores B
        // instead of the stale A.
        FarPointer old = read_vector(number);
        shared_word(block.replaced).store(pack(old));
        if (exchange_vector(number, old, address))
            return true;
    }
}

void Resident::unhook(uint8_t number, FarPointer address) {
    uint32_t own = pack(address);
    for (;;) {
        // Read again on each round, because a resident below us in the chain may unhook meanwhile
        // and rewrite this word, as the end of this function does to the handler above it.
        uint32_t replaced = shared_word(block_of(address).replaced).load();
        FarPointer top = read_vector(number);
        if (top != address)
            break;
        if (exchange_vector(number, address, unpack(replaced)))
            return;
    }
    // Another program hooked the vector after us: take our handler out of its chain by giving
    // the handler that passes on to us the vector we replaced.
    uint32_t replaced = shared_word(block_of(address).replaced).load();
    walk_chain(number, [&](FarPointer, HandlerBlock* later) {
        // Set anew for each handler, since a failed compare_exchange_strong overwrites it with the
        // value found. With a chain C, B, A and B leaving, C's replaced word changes from B to A
        // and the walk stops. It also stops at a handler without a block, which has no word to
        // change.
        uint32_t next = own;
        return later && !shared_word(later->replaced).compare_exchange_strong(next, replaced);
    });
}

Resident::Installed Resident::install(const std::vector<uint8_t>& vectors, Handler handler) {
    // A second call changes nothing: the first handler and vectors stay in force.
    if (installed_)
        return Installed::installed;
    if (!valid_name(name_.c_str())) {
        error_ = "not a usable resident name: \"" + name_ + "\"";
        return Installed::failed;
    }
    if (!open_machine(error_))
        return Installed::failed;
    if (!take_name()) {
        if (error_.empty()) {
            error_ = "resident " + name_ + " is already installed";
            return Installed::already_installed;
        }
        return Installed::failed;
    }
    handler_ = std::move(handler);
    installed_ = true; // from here on uninstall() undoes whatever was done
    if (!platform::open_wake_pipe(wake_) || !open_listeners() || !publish_contact()) {
        if (error_.empty())
            error_ = "cannot create the wake-up pipe";
        uninstall();
        return Installed::failed;
    }
    // From the moment the vectors are hooked, a stop signal wakes serve() (even before it
    // runs), so that the resident always unhooks before it ends.
    platform::catch_stop_signals(wake_[1]);
    // Hooking comes last, when the listeners are open and the contact is published, so a call that
    // reaches a new handler can already find the resident. If one vector fails, uninstall() also
    // puts back those hooked before it.
    for (uint8_t number : vectors) {
        if (!hook(number)) {
            uninstall();
            return Installed::failed;
        }
    }
    return Installed::installed;
}

bool Resident::detach() {
    // The background copy publishes the contact again, with its own process id and a new key.
    switch (platform::detach_process([this] { return publish_contact(); })) {
    case platform::Detached::in_background:
        return true;
    case platform::Detached::cannot_fork:
        return false;
    case platform::Detached::take_over_failed:
        break;
    }
    // Reached only when the take-over failed: the vectors and the contact are withdrawn before the
    // process ends, and the caller never gets control back.
    uninstall();
    platform::exit_now(1);
}

void Resident::request_stop() {
    // Only wakes the pipe and leaves stopping_ alone; serve() ends because it finds its first
    // watched entry ready.
    platform::wake(wake_[1]);
}

wire::Reply Resident::answer(const wire::Request& request) {
    wire::Reply reply{wire::Outcome::refused, request.registers};
    if (request.command == wire::Command::stop) {
        // serve() looks at this flag only after the current round of act(), so the reply to the
        // stop request is still sent.
        stopping_ = true;
        reply.outcome = wire::Outcome::stopping;
    } else if (request.command == wire::Command::interrupt) {
        bool hooked = false;
        for (auto& [number, address] : hooks_)
            hooked = hooked || number == request.number;
        // The handler runs only for a hooked number: with just 0x21 hooked, a request for 0x10 is
        // passed on with its registers unchanged. When the handler itself declines, its register
        // changes still go back in the reply.
        bool answered = hooked && handler_(request.number, reply.registers);
        reply.outcome = answered ? wire::Outcome::answered : wire::Outcome::passed_on;
    }
    return reply;
}

bool Resident::serve() {
    if (!installed_)
        return true;
    bool served = true;
    {
        ResidentConnections connections(
            private_, loopback_, key_,
            [this](const wire::Request& request) { return answer(request); });
        while (!stopping_) {
            std::vector<platform::Watched> watched = {{wake_[0]}};
            int timeout_ms = connections.watch(watched, platform::milliseconds_now());
            if (!platform::wait_for(watched, timeout_ms)) {
                error_ = "resident " + name_ + " cannot wait for its callers: " + strerror(errno);
                served = false;
                break;
            }
            if (watched[0].ready)
                break;
            if (!connections.act(watched.data() + 1, platform::milliseconds_now())) {
                error_ = "resident " + name_ + " " + connections.failure();
                served = false;
                break;
            }
        }
    }
    uninstall();
    return served;
}

void Resident::uninstall() {
    if (!installed_)
        return;
    // Cleared first, so that a later call, such as the destructor's after serve(), does nothing.
    installed_ = false;
    for (auto it = hooks_.rbegin(); it != hooks_.rend(); ++it)
        unhook(it->first, it->second);
    hooks_.clear();
    // Must come before the pipe is closed below, because the stop signals write to its end.
    platform::release_stop_signals();
    platform::remove_file(folder(), contact_file(name_.c_str()).c_str());
    if (private_ != platform::NO_SOCKET)
        platform::remove_file(folder(), socket_file(name_.c_str()).c_str());
    // The lock is closed last: until then no new copy can take the name, so the files removed
    // above cannot be those of a successor.
    for (intptr_t* handle : {&private_, &loopback_, &wake_[0], &wake_[1], &lock_}) {
        platform::close_handle(*handle);
        *handle = -1;
    }
}

FarPointer Resident::handler_address(uint8_t number) const {
    for (auto& [hooked, address] : hooks_) {
        if (hooked == number)
            return address;
    }
    // A vector this resident has not hooked gives the null far pointer.
    return {};
}

Serving take_foreground_option(int& argc, char** argv) {
    Serving serving = Serving::background;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i >= 2 && strcmp(argv[i], "--foreground") == 0)
            serving = Serving::foreground;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return serving;
}

int run_resident(Resident& resident, const char* program, const std::vector<uint8_t>& vectors,
                 Resident::Handler handler, const char* already_installed,
                 const std::function<bool()>& set_up, Serving serving) {
    switch (resident.install(vectors, std::move(handler))) {
    case Resident::Installed::installed:
        break;
    case Resident::Installed::already_installed:
        fprintf(stderr, "%s: %s\n", program, already_installed);
        return 1;
    case Resident::Installed::failed:
        fprintf(stderr, "%s: %s\n", program, resident.error().c_str());
        return 1;
    }
    if (!set_up())
        return 1;
    fflush(stdout);
    if (serving == Serving::background && !resident.detach())
        fprintf(stderr, "%s: cannot go into the background; staying in the foreground\n", program);
    if (!resident.serve()) {
        platform::report_stop(program, resident.error() + "; stopped");
        return 1;
    }
    return 0;
}

bool resident_running(const char* name) {
    if (!valid_name(name) || !machine_ready())
        return false;
    // The held lock decides, not the contact file, which a killed copy leaves behind.
    return platform::lock_held(opened_machine_directory(), lock_file(name).c_str());
}

long resident_pid(const char* name) {
    wire::Contact contact;
    // The lock is checked first, so a leftover contact does not yield the id of a dead process.
    return resident_running(name) && read_contact(name, contact) ? contact.pid : 0;
}

bool stop_resident(const char* name, int timeout_ms) {
    if (!resident_running(name))
        return true;
    // Read before asking, since a copy that stops removes its contact.
    long pid = resident_pid(name);
    wire::Reply reply;
    bool asked = ask_resident(name, wire::Command::stop, 0, timeout_ms / 2, reply) &&
                 reply.outcome == wire::Outcome::stopping;
    const int step_ms = 10;
    for (int waited = 0; waited < timeout_ms; waited += step_ms) {
        if (!resident_running(name))
            return true;
        // With the default 2000 ms the request may take 1000; if it was not acknowledged, the
        // process is terminated once the wait counter reaches 1000. Setting asked keeps this to a
        // single attempt, and a pid of 0 is never signalled.
        if (!asked && waited >= timeout_ms / 2 && pid > 0) {
            platform::terminate_process(pid);
            asked = true;
        }
        platform::sleep_ms(step_ms);
    }
    // Catches a copy that went away during the last sleep.
    return !resident_running(name);
}

} // namespace dosvm
