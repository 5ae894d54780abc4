// SPDX-License-Identifier: MIT
// The resident side's operating-system calls on Linux.
#include "platform_resident.h"

#include "platform_posix.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

namespace dosvm::platform {

namespace {

// Names given to the *at() calls with this descriptor are looked up in the directory that was
// opened, even if its path is renamed meanwhile.
int descriptor(const Directory& directory) {
    return int(directory.handle);
}

static_assert(sizeof(PeerAddress) >= sizeof(sockaddr_storage) &&
              alignof(PeerAddress) >= alignof(sockaddr_storage));

sockaddr_storage& storage(PeerAddress& address) {
    return *reinterpret_cast<sockaddr_storage*>(address.bytes);
}

const sockaddr_storage& storage(const PeerAddress& address) {
    return *reinterpret_cast<const sockaddr_storage*>(address.bytes);
}

// What accept() fails with when a connection went wrong in the queue, or the firewall refused
// it: the next one may be taken. Any other failure is the listener's own.
bool lost_in_queue(int error) {
    switch (error) {
    case ECONNABORTED:
    case EINTR:
    case EPERM:
    case EPROTO:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETDOWN:
    case ENETUNREACH:
    case ETIMEDOUT:
        return true;
    default:
        return false;
    }
}

constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};
// Filled by catch_stop_signals() at the same index as stop_signals, so previous_actions[1] is the
// earlier SIGINT action. The contents mean something only while `catching` is true.
struct sigaction previous_actions[3];
bool catching = false;
volatile sig_atomic_t signal_wake_fd = -1;

// May interrupt the program between any two instructions, so it keeps to write(), which is
// async-signal-safe, and puts errno back: otherwise a call interrupted just before its errno is
// tested would seem to have failed for another reason.
void wake_on_signal(int) {
    int saved = errno;
    char byte = 's';
    if (signal_wake_fd >= 0)
        (void)!write(signal_wake_fd, &byte, 1);
    errno = saved;
}

} // namespace

intptr_t take_file_lock(const Directory& directory, const char* name, bool& busy) {
    busy = false;
    // O_CLOEXEC matters for the lock's life: a program started with exec would otherwise inherit
    // the descriptor and go on holding the lock.
    int fd = openat(descriptor(directory), name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // l_start and l_len stay zero, which locks the whole file however long it grows; l_pid must be
    // zero for the F_OFD commands.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        // Tested before close(), which may change errno. Any other error leaves `busy` false, so
        // the caller can tell a running holder from a plain failure.
        busy = errno == EAGAIN || errno == EACCES;
        close(fd);
        return -1;
    }
    return fd;
}

bool write_private_file(const Directory& directory, const std::string& name,
                        const std::string& contents) {
    int at = descriptor(directory);
    // In the same directory and so on the same file system, which renameat() needs to swap the
    // file in as one step: a reader finds the old contents or the new, not a mixture.
    std::string temporary = name + ".new";
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(at, temporary.c_str(), flags, 0600);
    // One retry only: if the name is taken again between the unlink and this open, O_EXCL fails
    // once more and the function gives up.
    if (fd < 0 && errno == EEXIST && unlinkat(at, temporary.c_str(), 0) == 0)
        fd = openat(at, temporary.c_str(), flags, 0600);
    if (fd < 0)
        return false;
    // A short write counts as a failure, so a truncated file is not renamed into place.
    bool written = write(fd, contents.data(), contents.size()) == ssize_t(contents.size());
    close(fd);
    if (written && renameat(at, temporary.c_str(), at, name.c_str()) == 0)
        return true;
    int saved = errno;
    unlinkat(at, temporary.c_str(), 0);
    errno = saved;
    return false;
}

void remove_file(const Directory& directory, const char* name) {
    unlinkat(descriptor(directory), name, 0);
}

void close_handle(intptr_t handle) {
    if (handle >= 0)
        close(int(handle));
}

Socket listen_loopback(int SILENT_HOLD_S, uint16_t& port, std::string& error) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // sin_port stays zero, which lets bind() choose a free port; getsockname() then writes the
    // choice back into this same structure.
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd >= 0)
        setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &SILENT_HOLD_S, sizeof SILENT_HOLD_S);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fd, SOMAXCONN) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = std::string("cannot listen on the loopback interface: ") + strerror(errno);
        if (fd >= 0)
            close(fd);
        return NO_SOCKET;
    }
    // The port is held in network byte order: 5000 (0x1388) would read as 0x8813, or 34835, on a
    // little-endian machine without ntohs().
    port = ntohs(address.sin_port);
    return fd;
}

Socket listen_private(const Directory& directory, const char* name, std::string& error) {
    sockaddr_un address;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // One left by a copy that died is in the way; the live copy's lock is held by now.
    unlinkat(descriptor(directory), name, 0);
    // bind() makes the socket file with a mode that depends on the umask, so the mode is narrowed
    // before listen(). Until listen() has run the kernel refuses connections, and nobody gets in
    // between the two steps.
    if (fd < 0 || !unix_socket_address(directory, name, address) ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        fchmodat(descriptor(directory), name, 0600, 0) != 0 || listen(fd, SOMAXCONN) != 0) {
        error = "cannot listen on " + join(directory, name) + ": " + strerror(errno);
        if (fd >= 0)
            close(fd);
        return NO_SOCKET;
    }
    return fd;
}

Accepted accept_connection(Socket listener, Socket& connection, PeerAddress& peer) {
    sockaddr_storage& address = storage(peer);
    socklen_t length = sizeof address;
    address.ss_family = AF_UNSPEC;
    int fd = accept4(int(listener), reinterpret_cast<sockaddr*>(&address), &length,
                     SOCK_NONBLOCK | SOCK_CLOEXEC);
    connection = fd;
    if (fd >= 0)
        return Accepted::connection;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return Accepted::none_waiting;
    if (errno == EMFILE || errno == ENFILE)
        return Accepted::out_of_descriptors;
    if (errno == ENOBUFS || errno == ENOMEM)
        return Accepted::out_of_memory;
    return lost_in_queue(errno) ? Accepted::lost_one : Accepted::failed;
}

bool connection_waiting(Socket listener) {
    struct pollfd entry = {int(listener), POLLIN, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN);
}

intptr_t open_spare() {
    return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool shed_waiting(Socket listener, intptr_t& spare) {
    if (spare < 0)
        return false;
    // The descriptor freed here is the one accept4() can use. At a limit of 1024 with all in use,
    // the count goes 1023, 1024, 1023 and back to 1024 with the new spare. If reopening fails,
    // `spare` is -1 and the next call returns false straight away.
    close(int(spare));
    int fd = accept4(int(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        close(fd);
    spare = open_spare();
    return fd >= 0;
}

PeerCheck::PeerCheck(Socket loopback_listener) {
    sockaddr_storage& loopback = storage(loopback_);
    socklen_t length = sizeof loopback;
    if (getsockname(int(loopback_listener), reinterpret_cast<sockaddr*>(&loopback), &length) != 0)
        loopback.ss_family = AF_UNSPEC;
    diagnostics_ = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    // The kernel answers at once; should it not, the connection counts as a stranger's rather
    // than the resident waiting.
    struct timeval limit = {0, 100000};
    if (diagnostics_ >= 0)
        setsockopt(diagnostics_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

PeerCheck::~PeerCheck() {
    if (diagnostics_ >= 0)
        close(diagnostics_);
}

bool PeerCheck::peer_is_owner(Socket connection, const PeerAddress& peer) {
    int fd = int(connection);
    const sockaddr_storage& address = storage(peer);
    const sockaddr_storage& loopback = storage(loopback_);
    if (address.ss_family == AF_UNIX) {
        struct ucred credentials;
        socklen_t length = sizeof credentials;
        return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
               credentials.uid == geteuid();
    }
    if (address.ss_family != AF_INET || loopback.ss_family != AF_INET || diagnostics_ < 0)
        return false;
    // The peer's own socket is the one whose source is the peer's address and whose
    // destination is ours.
    const auto& ours = reinterpret_cast<const sockaddr_in&>(loopback);
    const auto& theirs = reinterpret_cast<const sockaddr_in&>(address);
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } question = {};
    question.header.nlmsg_len = sizeof question;
    question.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    question.header.nlmsg_flags = NLM_F_REQUEST;
    question.header.nlmsg_seq = ++sequence_;
    question.request.sdiag_family = AF_INET;
    question.request.sdiag_protocol = IPPROTO_TCP;
    question.request.idiag_states = ~0u;
    question.request.id.idiag_sport = theirs.sin_port;
    question.request.id.idiag_dport = ours.sin_port;
    question.request.id.idiag_src[0] = theirs.sin_addr.s_addr;
    question.request.id.idiag_dst[0] = ours.sin_addr.s_addr;
    question.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    question.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    if (sendto(diagnostics_, &question, sizeof question, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != ssize_t(sizeof question))
        return false;
    // The answer to this question, skipping any late one to an earlier question.
    for (;;) {
        alignas(nlmsghdr) char answer[1024];
        ssize_t count = recv(diagnostics_, answer, sizeof answer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < ssize_t(sizeof(nlmsghdr)))
            return false;
        const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
        if (!NLMSG_OK(header, size_t(count)))
            return false;
        if (header->nlmsg_seq != sequence_)
            continue;
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return false; // an error: no such socket (it is gone already), or none to tell
        const auto* message = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        return message->id.idiag_sport == theirs.sin_port &&
               message->id.idiag_src[0] == theirs.sin_addr.s_addr &&
               message->idiag_uid == geteuid();
    }
}

Read receive_some(Socket socket, void* data, size_t size, size_t& count) {
    ssize_t got = recv(int(socket), data, size, 0);
    count = got > 0 ? size_t(got) : 0;
    if (got > 0)
        return Read::data;
    // An interrupted read is no fault of the connection, so it is reported like an empty one and
    // can be tried after the next wait.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return Read::nothing_yet;
    // Zero bytes mean that the peer closed in good order; errors such as a reset end here too. A
    // `size` of zero would also look like an end, so it must be positive.
    return Read::ended;
}

bool send_now(Socket socket, const void* data, size_t size) {
    // MSG_NOSIGNAL turns the SIGPIPE of a closed peer into an error result. After a partial send,
    // say 5 bytes of 12, those 5 are already on their way, so sending the whole frame again would
    // garble the stream.
    return send(int(socket), data, size, MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(size);
}

void set_no_delay(Socket socket) {
    int one = 1;
    setsockopt(int(socket), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool wait_for(std::vector<Watched>& watched, int timeout_ms) {
    thread_local std::vector<pollfd> polled;
    polled.clear();
    for (const Watched& entry : watched)
        polled.push_back({int(entry.handle), POLLIN, 0});
    if (poll(polled.data(), polled.size(), timeout_ms) < 0) {
        for (Watched& entry : watched)
            entry.ready = entry.broken = false;
        return errno == EINTR;
    }
    for (size_t i = 0; i < watched.size(); ++i) {
        short events = polled[i].revents;
        watched[i].ready = events != 0;
        watched[i].broken = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return true;
}

bool open_wake_pipe(intptr_t (&ends)[2]) {
    int fds[2];
    // Non-blocking, so that a write to a full pipe fails instead of stalling the loop or the
    // signal handler; the bytes already in it still wake the reader.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    ends[0] = fds[0];
    ends[1] = fds[1];
    return true;
}

void wake(intptr_t writing_end) {
    char byte = 's';
    if (writing_end >= 0)
        (void)!write(int(writing_end), &byte, 1);
}

void catch_stop_signals(intptr_t writing_end) {
    struct sigaction action = {};
    action.sa_handler = wake_on_signal;
    sigemptyset(&action.sa_mask);
    // Set before the handlers are installed: a signal arriving in between would find -1 here and
    // be lost, its earlier action being replaced already.
    signal_wake_fd = int(writing_end);
    for (int i = 0; i < 3; ++i)
        sigaction(stop_signals[i], &action, &previous_actions[i]);
    catching = true;
}

void release_stop_signals() {
    if (!catching)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(stop_signals[i], &previous_actions[i], nullptr);
    signal_wake_fd = -1;
    catching = false;
}

Detached detach_process(const std::function<bool()>& take_over) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return Detached::cannot_fork;
    // Output still buffered would be copied by fork() and could be written twice, once by each
    // process.
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        close(ready[0]);
        close(ready[1]);
        return Detached::cannot_fork;
    }
    if (child > 0) {
        // The background copy now owns what this process set up; it leaves without undoing it.
        close(ready[1]);
        char byte;
        // One byte means success. If the background copy fails or dies, its writing end closes and
        // read() returns 0, giving status 1. This works only because the writing end here was
        // closed first; otherwise the read would never end.
        bool took_over = read(ready[0], &byte, 1) == 1;
        _exit(took_over ? 0 : 1);
    }
    close(ready[0]);
    // Succeeds because a newly forked child does not lead a process group.
    setsid();
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        close(null);
    }
    // Runs after the standard streams are redirected and before the byte is sent, so the
    // foreground process keeps waiting until it has finished.
    bool taken = take_over();
    if (taken)
        (void)!write(ready[1], "r", 1);
    close(ready[1]);
    return taken ? Detached::in_background : Detached::take_over_failed;
}

void exit_now(int status) {
    // Runs no atexit handlers or static destructors and flushes no stdio buffers.
    _exit(status);
}

void report_stop(const char* program, const std::string& message) {
    fprintf(stderr, "%s: %s\n", program, message.c_str());
    openlog(program, LOG_PID, LOG_DAEMON);
    syslog(LOG_ERR, "%s", message.c_str());
    closelog();
}

long process_id() {
    return long(getpid());
}

void terminate_process(long pid) {
    // kill() gives other meanings to the rest: 0 signals the whole process group and -1 every
    // process it may reach.
    if (pid > 0)
        kill(pid_t(pid), SIGTERM);
}

void sleep_ms(int milliseconds) {
    sleep_ns(milliseconds * 1000000LL);
}

long long nanoseconds_now() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

void sleep_ns(long long nanoseconds) {
    struct timespec pause = {time_t(nanoseconds / 1000000000), long(nanoseconds % 1000000000)};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

FileStart read_file_start(const char* path, void* data, size_t size, size_t& count) {
    count = 0;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FileStart::cannot_open;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return FileStart::not_plain;
    }
    ssize_t got = read(fd, data, size);
    close(fd);
    count = got > 0 ? size_t(got) : 0;
    return FileStart::read;
}

} // namespace dosvm::platform
