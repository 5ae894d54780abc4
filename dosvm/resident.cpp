// A resident program of the machine.
#include "resident.h"

#include "machine_files.h"
#include "memory_layout.h"
#include "resident_connections.h"
#include "resident_link.h"
#include "wire.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace dosvm {

namespace {

constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t signal_wake_fd = -1;

void wake_on_signal(int) {
    int saved = errno;
    char byte = 's';
    if (signal_wake_fd >= 0)
        (void)!write(signal_wake_fd, &byte, 1);
    errno = saved;
}

// The machine directory's descriptor: the resident's files are opened relative to it.
int machine_folder() {
    return int(opened_machine_directory().handle);
}

// A lock on the open file itself (not on the process), so that a detached copy keeps it after
// the fork and the kernel drops it when the last holder dies, however it dies.
struct flock whole_file_lock() {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return lock;
}

// Opens the resident's lock file and takes it; the descriptor, or -1 with `busy` telling
// whether a live copy holds it.
int take_lock(const char* name, bool& busy) {
    busy = false;
    int fd = openat(machine_folder(), lock_file(name).c_str(),
                    O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct flock lock = whole_file_lock();
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        busy = errno == EAGAIN || errno == EACCES;
        close(fd);
        return -1;
    }
    return fd;
}

bool machine_ready() {
    std::string ignored;
    return open_machine(ignored);
}

HandlerBlock& block_of(FarPointer address) {
    return *reinterpret_cast<HandlerBlock*>(at(address));
}

bool in_chain(uint8_t number, FarPointer address) {
    FarPointer handler = read_vector(number);
    for (int step = 0; step < longest_chain; ++step) {
        if (handler == address)
            return true;
        HandlerBlock* block = handler_block_at(handler);
        if (!block)
            return false;
        handler = unpack(shared_word(block->replaced).load());
    }
    return false;
}

// Puts `contents` in place as the machine's file `name` at once, through a new file of its own
// beside it: one left behind by a copy that died is removed first, and nothing that stands
// there (a link to another file, say) is ever opened.
bool write_private_file(const std::string& name, const std::string& contents) {
    std::string temporary = name + ".new";
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(machine_folder(), temporary.c_str(), flags, 0600);
    if (fd < 0 && errno == EEXIST && unlinkat(machine_folder(), temporary.c_str(), 0) == 0)
        fd = openat(machine_folder(), temporary.c_str(), flags, 0600);
    if (fd < 0)
        return false;
    bool written = write(fd, contents.data(), contents.size()) == ssize_t(contents.size());
    close(fd);
    if (written &&
        renameat(machine_folder(), temporary.c_str(), machine_folder(), name.c_str()) == 0)
        return true;
    int saved = errno;
    unlinkat(machine_folder(), temporary.c_str(), 0);
    errno = saved;
    return false;
}

long long milliseconds_now() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

} // namespace

Resident::Resident(std::string name) : name_(std::move(name)) {}

Resident::~Resident() {
    uninstall();
}

bool Resident::take_name() {
    bool busy = false;
    lock_ = take_lock(name_.c_str(), busy);
    if (lock_ < 0 && !busy)
        error_ = "cannot take the lock of resident " + name_ + ": " + strerror(errno);
    return lock_ >= 0;
}

bool Resident::open_listener() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        !ResidentConnections::listen_on(listener_) ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error_ = std::string("cannot listen on the loopback interface: ") + strerror(errno);
        return false;
    }
    port_ = ntohs(address.sin_port);
    return true;
}

bool Resident::publish_contact() {
    if (getrandom(key_, sizeof key_, 0) != ssize_t(sizeof key_)) {
        error_ = "cannot draw a key";
        return false;
    }
    wire::Contact contact;
    contact.port = port_;
    memcpy(contact.key, key_, sizeof key_);
    contact.pid = getpid();
    std::string line = wire::format_contact(contact);
    if (!write_private_file(contact_file(name_.c_str()), line)) {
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
    memcpy(block.magic, handler_magic, sizeof handler_magic);
    store_name(block.owner, name_.c_str());
    block.interrupt = number;
    hooks_.push_back({number, address});
    if (in_chain(number, address))
        return true; // left in place by a copy that died; its replaced vector still holds
    for (;;) {
        FarPointer old = read_vector(number);
        shared_word(block.replaced).store(pack(old));
        if (exchange_vector(number, old, address))
            return true;
    }
}

void Resident::unhook(uint8_t number, FarPointer address) {
    uint32_t own = pack(address);
    for (;;) {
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
    HandlerBlock* later = handler_block_at(read_vector(number));
    for (int step = 0; later && step < longest_chain; ++step) {
        uint32_t next = own;
        if (shared_word(later->replaced).compare_exchange_strong(next, replaced))
            return;
        later = handler_block_at(unpack(next));
    }
}

Resident::Installed Resident::install(const std::vector<uint8_t>& vectors, Handler handler) {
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
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0 || !open_listener() || !publish_contact()) {
        if (error_.empty())
            error_ = "cannot create the wake-up pipe";
        uninstall();
        return Installed::failed;
    }
    catch_stop_signals();
    for (uint8_t number : vectors) {
        if (!hook(number)) {
            uninstall();
            return Installed::failed;
        }
    }
    return Installed::installed;
}

bool Resident::detach() {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return false;
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        close(ready[0]);
        close(ready[1]);
        return false;
    }
    if (child > 0) {
        // The background copy now owns the hooks; this process leaves without undoing them.
        close(ready[1]);
        char byte;
        bool took_over = read(ready[0], &byte, 1) == 1;
        _exit(took_over ? 0 : 1);
    }
    close(ready[0]);
    setsid();
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        close(null);
    }
    bool published = publish_contact(); // with this process's id and a fresh token
    if (published)
        (void)!write(ready[1], "r", 1);
    close(ready[1]);
    if (!published) {
        uninstall();
        _exit(1);
    }
    return true;
}

// From the moment the vectors are hooked, a stop signal wakes serve() (even before it runs), so
// that the resident always unhooks before it ends.
void Resident::catch_stop_signals() {
    struct sigaction wake = {};
    wake.sa_handler = wake_on_signal;
    sigemptyset(&wake.sa_mask);
    signal_wake_fd = wake_[1];
    for (int i = 0; i < 3; ++i)
        sigaction(stop_signals[i], &wake, &previous_actions_[i]);
    catching_signals_ = true;
}

void Resident::release_stop_signals() {
    if (!catching_signals_)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(stop_signals[i], &previous_actions_[i], nullptr);
    signal_wake_fd = -1;
    catching_signals_ = false;
}

void Resident::request_stop() {
    char byte = 's';
    if (wake_[1] >= 0)
        (void)!write(wake_[1], &byte, 1);
}

wire::Reply Resident::answer(const wire::Request& request) {
    wire::Reply reply{wire::Outcome::refused, request.registers};
    if (request.command == wire::Command::stop) {
        stopping_ = true;
        reply.outcome = wire::Outcome::stopping;
    } else if (request.command == wire::Command::interrupt) {
        bool hooked = false;
        for (auto& [number, address] : hooks_)
            hooked = hooked || number == request.number;
        bool answered = hooked && handler_(request.number, reply.registers);
        reply.outcome = answered ? wire::Outcome::answered : wire::Outcome::passed_on;
    }
    return reply;
}

void Resident::serve() {
    if (!installed_)
        return;
    {
        ResidentConnections connections(
            listener_, key_, [this](const wire::Request& request) { return answer(request); });
        while (!stopping_) {
            std::vector<pollfd> watched = {{wake_[0], POLLIN, 0}};
            int timeout_ms = connections.watch(watched, milliseconds_now());
            if (poll(watched.data(), watched.size(), timeout_ms) < 0 && errno != EINTR)
                break;
            if (watched[0].revents)
                break;
            connections.act(watched.data() + 1, milliseconds_now());
        }
    }
    uninstall();
}

void Resident::uninstall() {
    if (!installed_)
        return;
    installed_ = false;
    for (auto it = hooks_.rbegin(); it != hooks_.rend(); ++it)
        unhook(it->first, it->second);
    hooks_.clear();
    release_stop_signals();
    unlinkat(machine_folder(), contact_file(name_.c_str()).c_str(), 0);
    for (int* fd : {&listener_, &wake_[0], &wake_[1], &lock_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

FarPointer Resident::handler_address(uint8_t number) const {
    for (auto& [hooked, address] : hooks_) {
        if (hooked == number)
            return address;
    }
    return {};
}

bool resident_running(const char* name) {
    if (!valid_name(name) || !machine_ready())
        return false;
    return platform::lock_held(opened_machine_directory(), lock_file(name).c_str());
}

long resident_pid(const char* name) {
    wire::Contact contact;
    return resident_running(name) && read_contact(name, contact) ? contact.pid : 0;
}

bool stop_resident(const char* name, int timeout_ms) {
    if (!resident_running(name))
        return true;
    long pid = resident_pid(name);
    wire::Reply reply;
    bool asked = ask_resident(name, wire::Command::stop, 0, timeout_ms / 2, reply) &&
                 reply.outcome == wire::Outcome::stopping;
    const int step_ms = 10;
    for (int waited = 0; waited < timeout_ms; waited += step_ms) {
        if (!resident_running(name))
            return true;
        if (!asked && waited >= timeout_ms / 2 && pid > 0) {
            kill(pid_t(pid), SIGTERM);
            asked = true;
        }
        usleep(step_ms * 1000);
    }
    return !resident_running(name);
}

} // namespace dosvm
