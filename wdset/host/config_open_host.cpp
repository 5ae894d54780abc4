// Opening WARDEN.CFG on Linux, where the folder beside the program may belong to another user
// and the name may be anything. The last component is looked at once, through a descriptor of
// the folder, so the link that is judged is the link that is followed; a FIFO or a device is
// opened without blocking and then refused, and nothing is written to it.
#include "config_open.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

struct Descriptor {
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int release() {
        int value = fd;
        fd = -1;
        return value;
    }
    int fd;
};

int open_flags(const char* mode) {
    int access = mode[0] == 'r' ? O_RDWR : O_WRONLY | O_CREAT | O_TRUNC;
    return access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
}

// A link is followed only when the user running WDSET, or root, made it: another user's link in
// a folder of theirs could point WDSET at any file the user may write.
bool trusted_link(const struct stat& link) {
    return link.st_uid == geteuid() || link.st_uid == 0;
}

// The name's last component relative to an open descriptor of its folder: the link's own target
// when it is a link the user may follow, else the component itself opened without following.
int open_in_folder(int folder, const char* component, int flags) {
    Descriptor entry(openat(folder, component, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (entry.fd < 0 || fstat(entry.fd, &status) != 0 || !S_ISLNK(status.st_mode)) {
        return openat(folder, component, flags | O_NOFOLLOW, 0666);
    }
    if (!trusted_link(status)) {
        errno = EPERM;
        return -1;
    }
    char target[PATH_MAX];
    ssize_t length = readlinkat(entry.fd, "", target, sizeof target);
    if (length < 0) {
        return -1;
    }
    if ((size_t)length == sizeof target) { // cut short: not the name the link holds
        errno = ENAMETOOLONG;
        return -1;
    }
    target[length] = '\0';
    return openat(folder, target, flags, 0666);
}

// Only a regular file holds a record; anything else is left as it was.
bool regular_file(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

} // namespace

FILE* open_config_file(const char* name, const char* mode) {
    const char* separator = strrchr(name, '/');
    std::string folder_name = separator == nullptr ? "."
                              : separator == name  ? "/"
                                                   : std::string(name, separator - name);
    const char* component = separator == nullptr ? name : separator + 1;
    Descriptor folder(open(folder_name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) {
        return nullptr;
    }
    Descriptor file(open_in_folder(folder.fd, component, open_flags(mode)));
    if (file.fd < 0 || !regular_file(file.fd) ||
        fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        return nullptr;
    }
    FILE* stream = fdopen(file.fd, mode);
    if (stream != nullptr) {
        file.release();
    }
    return stream;
}
