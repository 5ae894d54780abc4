// SPDX-License-Identifier: MIT
// Opening WARDEN.CFG on Linux, where the folders on the way may belong to another user and the
// name may be anything. The name is walked one component at a time, each opened relative to
// the folder before it without following, so what is judged is what is used: a folder on the
// way must be one that no other user can change, a link is followed only when the user or root
// made it (its target walked the same way), and the file must be the user's own regular file in
// a folder of the user's own, with no second name. A FIFO or a device is refused before it is
// opened, and nothing is written to a file that is refused. The folders are walked by the
// machine's path walker, which holds the rules for every path the programs use.
#include "config_open.h"

#include "path_walker.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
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

using dosvm::platform::path_error;
using dosvm::platform::PathError;
using dosvm::platform::PathWalker;

PathError refused(int number, const std::string& name, const std::string& reason) {
    return {number, name + ", " + reason};
}

// The folder that holds WARDEN.CFG is the user's own, and no other user may change it.
bool own_config_folder(const PathWalker& walker, int folder, const std::string& name,
                       PathError& error) {
    struct stat status;
    if (fstat(folder, &status) != 0) {
        error = path_error(name, "which cannot be examined");
        return false;
    }
    if (status.st_uid != geteuid()) {
        error = refused(EPERM, name,
                        "which is not your own folder (uid " + std::to_string(status.st_uid) + ")");
        return false;
    }
    return walker.others_cannot_change(status, name, error);
}

// Only a regular file of the user's own with no other name is the user's WARDEN.CFG. A second
// name may have been made by another user for a file of the user's that is no record at all
// (where hard links to others' files are allowed), and writing the record would overwrite it.
bool own_record_file(const struct stat& status, const std::string& name, PathError& error) {
    if (!S_ISREG(status.st_mode)) {
        error = refused(EINVAL, name, "which is not a regular file");
    } else if (status.st_uid != geteuid()) {
        error =
            refused(EPERM, name,
                    "which belongs to another user (uid " + std::to_string(status.st_uid) + ")");
    } else if (status.st_nlink != 1) {
        error = refused(EMLINK, name,
                        "which has " + std::to_string(status.st_nlink) +
                            " names (hard links): it may stand for another file");
    } else {
        return true;
    }
    return false;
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

std::string joined(const std::string& folder, const std::string& name) {
    if (name.empty() || name.front() == '/') {
        return name;
    }
    return folder + (folder.back() == '/' ? "" : "/") + name;
}

int open_flags(const char* mode) {
    int access = mode[0] == 'r' ? O_RDWR : O_WRONLY;
    return access | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
}

// The file `name` in `folder` (named `folder_name`), which must be the user's own: an existing
// entry is judged before it is opened (a trusted link walked to the file it names, anything but
// the user's own regular file refused); a missing one is created for "wb" only, never through a
// link.
int open_in_folder(PathWalker& walker, int folder, const std::string& folder_name,
                   const std::string& name, const char* mode, PathError& error) {
    std::string here = joined(folder_name, name);
    if (!own_config_folder(walker, folder, folder_name, error)) {
        return -1;
    }
    Descriptor entry(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.fd < 0) {
        if (errno != ENOENT || mode[0] == 'r') {
            error = path_error(here, "which cannot be opened");
            return -1;
        }
        int created = openat(folder, name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (created < 0) {
            error = path_error(here, "which cannot be created");
        }
        return created;
    }
    struct stat status;
    if (fstat(entry.fd, &status) != 0) {
        error = path_error(here, "which cannot be examined");
        return -1;
    }
    if (S_ISLNK(status.st_mode)) {
        std::string target;
        if (!walker.link_target(entry.fd, status, here, target, error)) {
            return -1;
        }
        std::string target_folder_name = joined(folder_name, folder_part(target));
        Descriptor target_folder(
            walker.open_folder_from(folder, folder_name, folder_part(target), error));
        if (target_folder.fd < 0) {
            return -1;
        }
        return open_in_folder(walker, target_folder.fd,
                              target_folder_name.empty() ? folder_name : target_folder_name,
                              last_part(target), mode, error);
    }
    if (!own_record_file(status, here, error)) {
        return -1;
    }
    Descriptor file(openat(folder, name.c_str(), open_flags(mode)));
    struct stat opened;
    if (file.fd < 0 || fstat(file.fd, &opened) != 0) {
        error = path_error(here, "which cannot be opened");
        return -1;
    }
    if (opened.st_dev != status.st_dev || opened.st_ino != status.st_ino) {
        // The entry changed under the user's own hands; nothing is used.
        error = refused(EAGAIN, here, "which changed while it was opened");
        return -1;
    }
    if (mode[0] == 'w' && ftruncate(file.fd, 0) != 0) { // truncated only once judged
        error = path_error(here, "which cannot be emptied");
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

int open_config_descriptor(const char* name, const char* mode, PathError& error) {
    std::string path = absolute_name(name);
    if (path.empty()) {
        error = path_error("the working folder", "which cannot be found");
        return -1;
    }
    PathWalker walker(PathWalker::Missing::refused);
    std::string folder_name = folder_part(path);
    Descriptor folder(walker.open_folder(folder_name, error));
    if (folder.fd < 0) {
        return -1;
    }
    return open_in_folder(walker, folder.fd, folder_name, last_part(path), mode, error);
}

} // namespace

FILE* open_config_file(const char* name, const char* mode) {
    PathError error;
    Descriptor file(open_config_descriptor(name, mode, error));
    FILE* stream = file.fd < 0 ? nullptr : fdopen(file.fd, mode);
    if (stream != nullptr) {
        file.release();
    } else if (mode[0] == 'w') {
        // A record that cannot be made ends the run: its cause goes on a line of its own.
        if (file.fd >= 0) {
            error = path_error(name, "which cannot be used");
        }
        fprintf(stderr, "wdset: cannot use %s\n", error.message.c_str());
    }
    return stream;
}
