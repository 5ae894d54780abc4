// The machine's operating-system calls on Linux that both sides use.
#include "platform.h"

#include "platform_posix.h"

#include "machine.h"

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

#include <deque>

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

// A folder on the way to the machine directory may belong to root or to this user, and others
// may not change it, unless it is sticky (as /tmp is), where they cannot move our entries.
bool check_ancestor(const struct stat& status, const std::string& directory,
                    const std::string& ancestor, std::string& error) {
    if (status.st_uid != 0 && status.st_uid != geteuid()) {
        error = "machine directory " + directory + " lies in " + ancestor +
                ", which belongs to another user (uid " + std::to_string(status.st_uid) +
                "); refusing to use it";
        return false;
    }
    // A link's own mode means nothing; what it leads to is checked in full.
    if (!S_ISLNK(status.st_mode) && (status.st_mode & 022) && !(status.st_mode & S_ISVTX)) {
        error = "machine directory " + directory + " lies in " + ancestor +
                ", which other users may change (mode " + octal(status.st_mode) +
                "); refusing to use it";
        return false;
    }
    return true;
}

// The components of a path, in order.
std::deque<std::string> components_of(const std::string& path) {
    std::deque<std::string> components;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(begin, end - begin);
        if (!component.empty() && component != ".")
            components.push_back(component);
        begin = end + 1;
    }
    return components;
}

// The root folder, checked as every folder on the way is.
int open_root(const std::string& directory, std::string& error) {
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    if (fd >= 0 && fstat(fd, &status) == 0 && check_ancestor(status, directory, "/", error))
        return fd;
    if (error.empty())
        error = describe_errno("cannot open the folders of machine directory", directory);
    if (fd >= 0)
        close(fd);
    return -1;
}

// A symbolic link in the folders of a machine directory may be followed any number of times
// along the way, but not without end.
constexpr int most_links = 40;

// Opens the last folder of `path`, walking every folder on the way from the root (a relative
// path from the working folder's own path) one at a time, relative to the one before it, and
// checking each one. A symbolic link on the way is followed only when it belongs to root or this
// user, and its target is walked the same way, folder by folder. Folders missing on the way are
// made, private to the user. The last folder's name goes to `last`.
int open_parent(const std::string& path, std::string& last, std::string& error) {
    std::string absolute = path;
    if (path[0] != '/') {
        char working[4096];
        if (!getcwd(working, sizeof working)) {
            error = describe_errno("cannot find the working folder of machine directory", path);
            return -1;
        }
        absolute = std::string(working) + "/" + path;
    }
    std::deque<std::string> rest = components_of(absolute);
    last = rest.back();
    rest.pop_back();
    int fd = open_root(path, error);
    std::string walked = "/";
    int links = 0;
    while (fd >= 0 && !rest.empty()) {
        std::string component = rest.front();
        rest.pop_front();
        std::string here = walked + (walked.back() == '/' ? "" : "/") + component;
        // A folder made here is private whatever the umask.
        if (mkdirat(fd, component.c_str(), 0700) == 0 &&
            fchmodat(fd, component.c_str(), 0700, 0) != 0) {
            error = describe_errno("cannot make the folders of machine directory private", path);
            close(fd);
            return -1;
        }
        struct stat status;
        if (fstatat(fd, component.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            error = describe_errno("cannot open the folders of machine directory", path);
            close(fd);
            return -1;
        }
        if (S_ISLNK(status.st_mode)) {
            char target[4096];
            ssize_t length = -1;
            if (++links > most_links)
                errno = ELOOP;
            else if (check_ancestor(status, path, here, error))
                length = readlinkat(fd, component.c_str(), target, sizeof target - 1);
            if (length <= 0) {
                if (error.empty())
                    error = describe_errno("cannot follow the folders of machine directory", path);
                close(fd);
                return -1;
            }
            std::string destination(target, size_t(length));
            std::deque<std::string> more = components_of(destination);
            rest.insert(rest.begin(), more.begin(), more.end());
            if (destination[0] == '/') {
                close(fd);
                fd = open_root(path, error);
                walked = "/";
            }
            continue;
        }
        int next = openat(fd, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = -1;
        if (next < 0 || fstat(next, &status) != 0 ||
            !check_ancestor(status, path, component == ".." ? walked + "/.." : here, error)) {
            if (error.empty())
                error = describe_errno("cannot open the folders of machine directory", path);
            if (next >= 0)
                close(next);
            return -1;
        }
        fd = next;
        walked = here;
    }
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
        wait_ready(fd, POLLOUT, milliseconds_now() + timeout_ms)) {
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
