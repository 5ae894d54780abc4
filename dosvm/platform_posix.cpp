// The client side's operating-system calls on Linux.
#include "platform.h"

#include "machine.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

long long milliseconds_now() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Waits until the socket is ready for `events` or the deadline passes.
bool wait_ready(int fd, short events, long long deadline) {
    for (;;) {
        long long left = deadline - milliseconds_now();
        if (left <= 0)
            return false;
        struct pollfd entry = {fd, events, 0};
        int ready = poll(&entry, 1, int(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

uint8_t* map_shared(int fd) {
    void* mapped = mmap(nullptr, memory_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
}

// Creates and initialises the memory under a temporary name, then links it into place; the
// link fails harmlessly when another process was first.
void create_memory_file(const std::string& path, void (*initialise)(uint8_t*)) {
    std::string temporary = path + ".new." + std::to_string(getpid());
    unlink(temporary.c_str()); // left by an earlier process of the same id that died here
    int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    uint8_t* memory = ftruncate(fd, memory_size) == 0 ? map_shared(fd) : nullptr;
    if (memory) {
        initialise(memory);
        msync(memory, memory_size, MS_SYNC);
        munmap(memory, memory_size);
        (void)link(temporary.c_str(), path.c_str());
    }
    close(fd);
    unlink(temporary.c_str());
}

} // namespace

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

std::string fallback_directory() {
    return "/tmp/warden-dosvm-" + std::to_string(geteuid());
}

std::string native_path(const std::string& path) {
    return path;
}

std::string join(const std::string& directory, const char* name) {
    return directory + "/" + name;
}

bool prepare_private_directory(const std::string& directory, std::string& error) {
    if (mkdir(directory.c_str(), 0700) == 0) {
        // The umask may have taken bits the owner needs; it never adds any.
        if (chmod(directory.c_str(), 0700) != 0) {
            error = describe_errno("cannot set the mode of machine directory", directory);
            return false;
        }
    } else if (errno != EEXIST) {
        error = describe_errno("cannot create machine directory", directory);
        return false;
    }
    struct stat status;
    if (lstat(directory.c_str(), &status) != 0) {
        error = describe_errno("cannot examine machine directory", directory);
        return false;
    }
    return check_private(status, true, directory, error);
}

uint8_t* map_memory_file(const std::string& path, void (*initialise)(uint8_t*),
                         std::string& error) {
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        create_memory_file(path, initialise);
        fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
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
    else if (status.st_size != memory_size)
        error = "machine memory " + path + " has the wrong size; refusing to use it";
    else if (!(memory = map_shared(fd)))
        error = describe_errno("cannot map machine memory", path);
    close(fd);
    return memory;
}

bool read_small_file(const std::string& path, std::string& contents, size_t limit) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    contents.resize(limit);
    ssize_t count = read(fd, contents.data(), limit);
    close(fd);
    if (count < 0)
        return false;
    contents.resize(size_t(count));
    return true;
}

Socket connect_loopback(uint16_t port, int timeout_ms) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return no_socket;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!connected && errno == EINPROGRESS &&
        wait_ready(fd, POLLOUT, milliseconds_now() + timeout_ms)) {
        int failure = 0;
        socklen_t length = sizeof failure;
        connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0;
    }
    if (!connected) {
        close(fd);
        return no_socket;
    }
    return fd;
}

bool send_all(Socket socket, const void* data, size_t size, int timeout_ms) {
    const char* bytes = static_cast<const char*>(data);
    long long deadline = milliseconds_now() + timeout_ms;
    while (size > 0) {
        ssize_t sent = send(int(socket), bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!wait_ready(int(socket), POLLOUT, deadline))
                return false;
            continue;
        }
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= size_t(sent);
    }
    return true;
}

Received receive_all(Socket socket, void* data, size_t size, int timeout_ms) {
    char* bytes = static_cast<char*>(data);
    long long deadline = milliseconds_now() + timeout_ms;
    while (size > 0) {
        ssize_t count = recv(int(socket), bytes, size, 0);
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!wait_ready(int(socket), POLLIN, deadline))
                return Received::timed_out;
            continue;
        }
        if (count <= 0)
            return Received::failed;
        bytes += count;
        size -= size_t(count);
    }
    return Received::complete;
}

void close_socket(Socket socket) {
    close(int(socket));
}

} // namespace dosvm::platform
