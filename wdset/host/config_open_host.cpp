// Opening WARDEN.CFG on Linux, where the folders on the way may belong to another user and the
// name may be anything. The name is walked one component at a time, each opened relative to
// the folder before it without following, so what is judged is what is used: a folder on the
// way must be one that no other user can change, a link is followed only when the user or root
// made it (its target walked the same way), and the file must be the user's own regular file in
// a folder of the user's own. A FIFO or a device is refused before it is opened, and nothing is
// written to a file that is refused.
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
    void reset(int value) {
        if (fd >= 0) {
            close(fd);
        }
        fd = value;
    }
    int release() {
        int value = fd;
        fd = -1;
        return value;
    }
    int fd;
};

// As many links as the kernel follows in one name before it gives up with ELOOP.
const int LINKS_FOLLOWED_AT_MOST = 40;

bool made_by_user_or_root(const struct stat& status) {
    return status.st_uid == geteuid() || status.st_uid == 0;
}

// Others may not rename or replace entries of a folder that only its owner may write, nor of a
// sticky folder, where each entry's owner alone may.
bool others_cannot_replace_entries(const struct stat& folder) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (folder.st_mode & S_ISVTX) != 0;
}

// A folder on the way to WARDEN.CFG: no other user may swap what lies below it.
bool safe_folder_on_the_way(const struct stat& folder) {
    return S_ISDIR(folder.st_mode) && made_by_user_or_root(folder) &&
           others_cannot_replace_entries(folder);
}

// The folder that holds WARDEN.CFG is the user's own.
bool own_config_folder(int folder) {
    struct stat status;
    if (fstat(folder, &status) != 0) {
        return false;
    }
    return S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           others_cannot_replace_entries(status);
}

bool failed(int error) {
    errno = error;
    return false;
}

// The text of a link the user may follow, read through its own descriptor; each link followed
// counts against the name's limit.
bool link_to_follow(int link, const struct stat& status, int& links_left, std::string& target) {
    if (--links_left < 0) {
        return failed(ELOOP);
    }
    if (!made_by_user_or_root(status)) {
        return failed(EPERM);
    }
    char buffer[PATH_MAX];
    ssize_t length = readlinkat(link, "", buffer, sizeof buffer);
    if (length < 0) {
        return false;
    }
    if ((size_t)length == sizeof buffer) { // cut short: not the name the link holds
        return failed(ENAMETOOLONG);
    }
    target.assign(buffer, (size_t)length);
    return true;
}

std::string folder_part(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return "";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string last_part(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a walk of `path` starts: the root for an absolute path, else `folder` itself.
int walk_start(int folder, const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    return fcntl(folder, F_DUPFD_CLOEXEC, 0);
}

int walk_to_folder(int folder, const std::string& path, int& links_left);

// One component of a folder path, relative to `folder`: a folder is checked, a trusted link is
// walked to the folder it names.
int step_into(int folder, const std::string& component, int& links_left) {
    Descriptor entry(openat(folder, component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (entry.fd < 0 || fstat(entry.fd, &status) != 0) {
        return -1;
    }
    if (S_ISLNK(status.st_mode)) {
        std::string target;
        if (!link_to_follow(entry.fd, status, links_left, target)) {
            return -1;
        }
        return walk_to_folder(folder, target, links_left);
    }
    if (!safe_folder_on_the_way(status)) {
        errno = S_ISDIR(status.st_mode) ? EPERM : ENOTDIR;
        return -1;
    }
    return entry.release();
}

// The folder `path` names, walked from `folder` (or from the root when absolute), every folder
// on the way checked, the root among them.
int walk_to_folder(int folder, const std::string& path, int& links_left) {
    Descriptor current(walk_start(folder, path));
    if (current.fd < 0) {
        return -1;
    }
    if (!path.empty() && path.front() == '/') {
        struct stat root;
        if (fstat(current.fd, &root) != 0 || !safe_folder_on_the_way(root)) {
            errno = EPERM;
            return -1;
        }
    }
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string component = path.substr(start, end - start);
        if (!component.empty() && component != ".") {
            current.reset(step_into(current.fd, component, links_left));
            if (current.fd < 0) {
                return -1;
            }
        }
        start = end + 1;
    }
    return current.release();
}

int open_flags(const char* mode) {
    int access = mode[0] == 'r' ? O_RDWR : O_WRONLY;
    return access | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
}

// The file `name` in `folder`, which must be the user's own: an existing entry is judged before
// it is opened (a trusted link walked to the file it names, anything but the user's own regular
// file refused); a missing one is created for "wb" only, never through a link.
int open_in_folder(int folder, const std::string& name, const char* mode, int& links_left) {
    if (!own_config_folder(folder)) {
        errno = EPERM;
        return -1;
    }
    Descriptor entry(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.fd < 0) {
        if (errno != ENOENT || mode[0] == 'r') {
            return -1;
        }
        return openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
    }
    struct stat status;
    if (fstat(entry.fd, &status) != 0) {
        return -1;
    }
    if (S_ISLNK(status.st_mode)) {
        std::string target;
        if (!link_to_follow(entry.fd, status, links_left, target)) {
            return -1;
        }
        Descriptor target_folder(walk_to_folder(folder, folder_part(target), links_left));
        if (target_folder.fd < 0) {
            return -1;
        }
        return open_in_folder(target_folder.fd, last_part(target), mode, links_left);
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
        errno = S_ISREG(status.st_mode) ? EPERM : EINVAL;
        return -1;
    }
    Descriptor file(openat(folder, name.c_str(), open_flags(mode)));
    struct stat opened;
    if (file.fd < 0 || fstat(file.fd, &opened) != 0) {
        return -1;
    }
    if (opened.st_dev != status.st_dev || opened.st_ino != status.st_ino) {
        errno = EAGAIN; // the entry changed under the user's own hands; nothing is used
        return -1;
    }
    if (mode[0] == 'w' && ftruncate(file.fd, 0) != 0) { // truncated only once judged
        return -1;
    }
    return file.release();
}

// The whole name from the root: a relative one is taken from the working folder, whose folders
// are then checked like any others.
std::string absolute_name(const char* name) {
    if (name[0] == '/') {
        return name;
    }
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) {
        return "";
    }
    return std::string(buffer) + "/" + name;
}

} // namespace

FILE* open_config_file(const char* name, const char* mode) {
    std::string path = absolute_name(name);
    if (path.empty()) {
        return nullptr;
    }
    int links_left = LINKS_FOLLOWED_AT_MOST;
    Descriptor folder(walk_to_folder(-1, folder_part(path), links_left));
    if (folder.fd < 0) {
        return nullptr;
    }
    Descriptor file(open_in_folder(folder.fd, last_part(path), mode, links_left));
    if (file.fd < 0) {
        return nullptr;
    }
    FILE* stream = fdopen(file.fd, mode);
    if (stream != nullptr) {
        file.release();
    }
    return stream;
}
