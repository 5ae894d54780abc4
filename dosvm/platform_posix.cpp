// SPDX-License-Identifier: MIT
// The machine's operating-system calls on Linux that both sides use.
#include "platform.h"

#include "platform_posix.h"

#include "machine.h"
#include "path_walker.h"
#include "socket_transfer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace dosvm::platform {

namespace {

std::string describe_errno(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + strerror(errno);
}

std::string octal(unsigned mode) {
    char text[8];
    snprintf(text, sizeof text, "%03o", mode & 0777);
    return text;
}

// Refuses anything but a regular file or directory (as asked) that belongs to this user and that
// nobody else may use.
bool check_private(const struct stat& status, bool directory, const std::string& path,
                   std::string& error) {
    const char* kind = directory ? "machine directory " : "machine memory ";
    if (directory ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode)) {
        error = kind + path + " is not a plain " + (directory ? "directory" : "file") +
                "; refusing to use it";
        return false;
    }
    if (status.st_uid != geteuid()) {
        error = kind + path + " belongs to another user (uid " + std::to_string(status.st_uid) +
                "); refusing to use it";
        return false;
    }
    if (status.st_mode & 077) {
        error = kind + path + " is open to other users (mode " + octal(status.st_mode) +
                "); refusing to use it";
        return false;
    }
    return true;
}

uint8_t* map_shared(int fd) {
    void* mapped = mmap(nullptr, MEMORY_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
}

int descriptor(const Directory& directory) {
    return int(directory.handle);
}

// Creates and initialises the memory under a temporary name, then links it into place; the
// link fails harmlessly when another process was first.
void create_memory_file(const Directory& directory, const char* name,
                        void (*initialise)(uint8_t*)) {
    int at = descriptor(directory);
    std::string temporary = std::string(name) + ".new." + std::to_string(getpid());
    unlinkat(at, temporary.c_str(), 0); // left by an earlier process of the same id that died
    int fd =
        openat(at, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    uint8_t* memory = ftruncate(fd, MEMORY_SIZE) == 0 ? map_shared(fd) : nullptr;
    if (memory) {
        initialise(memory);
        msync(memory, MEMORY_SIZE, MS_SYNC);
        munmap(memory, MEMORY_SIZE);
        int linked = linkat(at, temporary.c_str(), at, name, 0);
        (void)linked; // fails harmlessly when another process was first (above)
    }
    close(fd);
    unlinkat(at, temporary.c_str(), 0);
}

// The folder that holds the machine directory `path`, every folder on the way checked and the
// missing ones made private; the directory's own name goes to `last`.
int open_parent(const std::string& path, std::string& last, std::string& error) {
    size_t end = path.find_last_not_of('/');
    size_t slash = path.rfind('/', end);
    size_t begin = slash == std::string::npos ? 0 : slash + 1;
    last = path.substr(begin, end + 1 - begin);
    std::string parent = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    PathWalker walker(PathWalker::Missing::made_private);
    PathError refusal;
    int fd = walker.open_folder(parent, refusal);
    if (fd < 0)
        error =
            "machine directory " + path + " lies in " + refusal.message + "; refusing to use it";
    return fd;
}

} // namespace

bool unix_socket_address(const Directory& directory, const char* name, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    int length = snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s",
                          descriptor(directory), name);
    return length > 0 && size_t(length) < sizeof address.sun_path;
}

long long milliseconds_now() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

void Mutex::lock() {
    pthread_mutex_lock(&state_);
}
void Mutex::unlock() {
    pthread_mutex_unlock(&state_);
}

std::string environment(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

// Under the user's home, which no other user can take, as the XDG state folder: a folder under
// /tmp of a name anyone can guess could be made first by another user.
std::string fallback_directory() {
    std::string state = environment("XDG_STATE_HOME");
    if (!state.empty() && state[0] == '/')
        return state + "/warden/dosvm";
    std::string home = environment("HOME");
    if (home.empty() || home[0] != '/') {
        struct passwd* user = getpwuid(geteuid());
        home = user && user->pw_dir ? user->pw_dir : "";
    }
    return home.empty() || home[0] != '/' ? "" : home + "/.local/state/warden/dosvm";
}

std::string native_path(const std::string& path) {
    return path;
}

std::string join(const Directory& directory, const char* name) {
    return directory.path + "/" + name;
}

bool open_private_directory(const std::string& path, Directory& directory, std::string& error) {
    if (path.empty() || path.find_first_not_of('/') == std::string::npos) {
        error = "machine directory \"" + path + "\" names no folder";
        return false;
    }
    std::string last;
    int parent = open_parent(path, last, error);
    if (parent < 0)
        return false;
    bool created = mkdirat(parent, last.c_str(), 0700) == 0;
    if (!created && errno != EEXIST) {
        error = describe_errno("cannot create machine directory", path);
        close(parent);
        return false;
    }
    int fd = openat(parent, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The umask may have taken bits the owner needs from a new directory; it never adds any.
    if (fd >= 0 && created)
        (void)fchmod(fd, 0700);
    struct stat status;
    bool examined = fd >= 0 ? fstat(fd, &status) == 0
                            : fstatat(parent, last.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    close(parent);
    if (!examined)
        error = describe_errno("cannot examine machine directory", path);
    if (!examined || !check_private(status, true, path, error) || fd < 0) {
        if (error.empty())
            error = describe_errno("cannot open machine directory", path);
        if (fd >= 0)
            close(fd);
        return false;
    }
    directory.path = path;
    directory.handle = fd;
    return true;
}

void close_directory(Directory& directory) {
    if (directory.handle >= 0)
        close(descriptor(directory));
    directory.handle = -1;
}

uint8_t* map_memory_file(const Directory& directory, const char* name, void (*initialise)(uint8_t*),
                         std::string& error) {
    int at = descriptor(directory);
    std::string path = join(directory, name);
    int fd = openat(at, name, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        create_memory_file(directory, name, initialise);
        fd = openat(at, name, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        error = describe_errno("cannot open machine memory", path);
        return nullptr;
    }
    struct stat status;
    uint8_t* memory = nullptr;
    if (fstat(fd, &status) != 0)
        error = describe_errno("cannot examine machine memory", path);
    else if (!check_private(status, false, path, error))
        ;
    else if (status.st_size != MEMORY_SIZE)
        error = "machine memory " + path + " has the wrong size; refusing to use it";
    else if (!(memory = map_shared(fd)))
        error = describe_errno("cannot map machine memory", path);
    close(fd);
    return memory;
}

bool read_small_file(const Directory& directory, const char* name, std::string& contents,
                     size_t limit) {
    int fd = openat(descriptor(directory), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    ssize_t count = -1;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        contents.resize(limit);
        count = read(fd, contents.data(), limit);
    }
    close(fd);
    if (count < 0)
        return false;
    contents.resize(size_t(count));
    return true;
}

bool lock_held(const Directory& directory, const char* name) {
    int fd = openat(descriptor(directory), name, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    close(fd);
    return held;
}

bool random_bytes(void* data, size_t size) {
    return getrandom(data, size, 0) == ssize_t(size);
}

Socket connect_loopback(uint16_t port, int timeout_ms, bool* refused) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return NO_SOCKET;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    int failure = connected ? 0 : errno;
    if (!connected && errno == EINPROGRESS &&
        wait_ready(fd, true, milliseconds_now() + timeout_ms) == Waited::ready) {
        socklen_t length = sizeof failure;
        connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0;
    }
    if (refused)
        *refused = failure == ECONNREFUSED;
    if (!connected) {
        close(fd);
        return NO_SOCKET;
    }
    return fd;
}

Waited wait_ready(Socket socket, bool for_writing, long long deadline) {
    for (;;) {
        long long left = deadline - milliseconds_now();
        if (left <= 0)
            return Waited::timed_out;
        struct pollfd entry = {int(socket), short(for_writing ? POLLOUT : POLLIN), 0};
        int ready = poll(&entry, 1, int(left));
        if (ready > 0)
            return Waited::ready; // an error shows in the next send or receive
        if (ready < 0 && errno != EINTR)
            return Waited::failed;
    }
}

Attempt try_send(Socket socket, const void* data, size_t size, size_t& moved) {
    ssize_t sent = send(int(socket), data, size, MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EINTR))
        return Attempt::again;
    if (sent <= 0)
        return Attempt::failed;
    moved = size_t(sent);
    return Attempt::moved;
}

Attempt try_receive(Socket socket, void* data, size_t size, size_t& moved) {
    ssize_t count = recv(int(socket), data, size, 0);
    if (count < 0 && (errno == EAGAIN || errno == EINTR))
        return Attempt::again;
    if (count <= 0)
        return Attempt::failed;
    moved = size_t(count);
    return Attempt::moved;
}

void close_socket(Socket socket) {
    close(int(socket));
}

bool private_sockets() {
    return true;
}

Socket connect_private(const Directory& directory, const char* name, int timeout_ms) {
    sockaddr_un address;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || !unix_socket_address(directory, name, address)) {
        if (fd >= 0)
            close(fd);
        return NO_SOCKET;
    }
    // A Unix socket's connection is made at once or not at all; a full queue is waited out.
    long long deadline = milliseconds_now() + timeout_ms;
    bool connected;
    while (!(connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) &&
           (errno == EAGAIN || errno == EINTR) && milliseconds_now() < deadline)
        poll(nullptr, 0, 1);
    struct ucred listener;
    socklen_t length = sizeof listener;
    if (!connected || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &listener, &length) != 0 ||
        listener.uid != geteuid()) {
        close(fd);
        return NO_SOCKET;
    }
    return fd;
}

} // namespace dosvm::platform
