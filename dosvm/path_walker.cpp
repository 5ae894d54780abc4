// SPDX-License-Identifier: MIT
// The walker of the paths the programs open or make on Linux (see path_walker.h).
#include "path_walker.h"

#include "platform.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <deque>

namespace dosvm::platform {

namespace {

// As many links as the kernel follows in one name before it gives up with ELOOP.
constexpr int LINKS_FOLLOWED_AT_MOST = 40;

std::string octal(mode_t mode) {
    // The mask leaves at most three octal digits, so eight bytes are enough: a folder of mode
    // 040775 gives "775".
    char text[8];
    snprintf(text, sizeof text, "%03o", unsigned(mode & 0777));
    return text;
}

PathError refused(int number, const std::string& name, const std::string& reason) {
    return {number, name + ", " + reason};
}

// Only the user and root may own a folder on the way or a link that is followed.
bool owned_by_user_or_root(const struct stat& status, const std::string& name, PathError& error) {
    if (status.st_uid == 0 || status.st_uid == geteuid())
        return true;
    error = refused(EPERM, name,
                    "which belongs to another user (uid " + std::to_string(status.st_uid) + ")");
    return false;
}

// The components of a path, in order; empty ones and "." say nothing.
std::deque<std::string> components_of(const std::string& path) {
    std::deque<std::string> components;
    size_t begin = 0;
    // The comparison is `<=` so that a path ending in '/' still gets its last, empty piece, which
    // is then dropped. "a//b/./c" gives a, b, c. A ".." stays in the list and is opened like a
    // name, so the kernel resolves it from the folder reached by then.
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

std::string joined(const std::string& folder, const std::string& component) {
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + component;
}

bool system_group_members(gid_t group, std::vector<std::string>& members) {
    std::vector<char> buffer(4096);
    struct group entry;
    struct group* found = nullptr;
    int failure;
    // ERANGE means that the entry did not fit; the buffer doubles until it does. The entry's
    // strings point into this buffer, so the names are copied out before it goes.
    while ((failure = getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    // A group without an entry is no error to getgrgid_r: it returns 0 and leaves `found` null.
    // Both cases report false, and private_group then treats the group as shared.
    if (failure != 0 || found == nullptr)
        return false;
    for (char** member = entry.gr_mem; *member != nullptr; ++member)
        members.push_back(*member);
    return true;
}

// getpwent keeps its place in one hidden stream: one scan at a time.
Mutex account_scan;

std::vector<Account> system_account_list() {
    Locked locked(account_scan);
    std::vector<Account> accounts;
    setpwent();
    // Each getpwent call may overwrite the entry before it, so the fields are copied at once.
    while (struct passwd* entry = getpwent())
        accounts.push_back({entry->pw_name ? entry->pw_name : "", entry->pw_uid, entry->pw_gid});
    endpwent();
    return accounts;
}

} // namespace

const AccountBook& system_accounts() {
    static const AccountBook book = {system_group_members, system_account_list};
    return book;
}

// True only when nobody but `user` can be found in `group`. Both sources are needed: the group's
// own member list usually leaves out accounts that have it as their primary group, and those show
// only in the account list.
bool private_group(gid_t group, uid_t user, const AccountBook& book) {
    std::vector<std::string> members;
    if (!book.group_members(group, members))
        return false;
    std::vector<Account> accounts = book.accounts();
    for (const std::string& member : members) {
        bool the_user = false;
        for (const Account& account : accounts)
            the_user = the_user || (account.name == member && account.uid == user);
        if (!the_user) // another account, or a name no account has: someone else may be it
            return false;
    }
    for (const Account& account : accounts) {
        if (account.gid == group && account.uid != user)
            return false;
    }
    return true;
}

PathError path_error(const std::string& name, const char* what) {
    // errno is saved first, because building the strings below may change it.
    int number = errno;
    return {number, name + ", " + what + ": " + strerror(number)};
}

PathWalker::PathWalker(Missing missing, const AccountBook& book)
    : missing_(missing), book_(book), links_left_(LINKS_FOLLOWED_AT_MOST) {}

bool PathWalker::others_cannot_change(const struct stat& status, const std::string& name,
                                      PathError& error) const {
    // In a sticky folder only root, the folder's owner or an entry's owner may rename or remove
    // that entry, so one of mode 1777 such as /tmp passes in spite of its write bits.
    if (status.st_mode & S_ISVTX)
        return true;
    bool others_write = (status.st_mode & S_IWOTH) != 0;
    // The group and account databases are read only when the group write bit is set.
    bool strangers_in_group =
        (status.st_mode & S_IWGRP) != 0 && !private_group(status.st_gid, geteuid(), book_);
    if (others_write || strangers_in_group) {
        error = refused(EPERM, name,
                        "which other users may change (mode " + octal(status.st_mode) + ")");
        return false;
    }
    return true;
}

bool PathWalker::folder_on_the_way(const struct stat& status, const std::string& name,
                                   PathError& error) const {
    if (!S_ISDIR(status.st_mode)) {
        error = refused(ENOTDIR, name, "which is not a folder");
        return false;
    }
    if (!owned_by_user_or_root(status, name, error))
        return false;
    return others_cannot_change(status, name, error);
}

bool PathWalker::link_target(int link, const struct stat& status, const std::string& name,
                             std::string& target, PathError& error) {
    // The count belongs to the walker and is not refilled between paths: 40 links are followed,
    // and the 41st brings it to -1 and fails.
    if (--links_left_ < 0) {
        errno = ELOOP;
        error = path_error(name, "which cannot be followed");
        return false;
    }
    if (!owned_by_user_or_root(status, name, error))
        return false;
    char buffer[PATH_MAX];
    // The empty name makes readlinkat read the link that the descriptor itself stands for, so the
    // link whose owner was checked is the one read, even if its name has since been given to
    // another.
    ssize_t length = readlinkat(link, "", buffer, sizeof buffer);
    // readlinkat cuts a long target without an error, so a full buffer counts as cut. An empty
    // target is refused below as well, which lets the caller look at target[0].
    if (length >= ssize_t(sizeof buffer))
        errno = ENAMETOOLONG; // cut short: not the name the link holds
    if (length <= 0 || length >= ssize_t(sizeof buffer)) {
        error = path_error(name, "which cannot be followed");
        return false;
    }
    target.assign(buffer, size_t(length));
    return true;
}

int PathWalker::open_root(PathError& error) const {
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        error = path_error("/", "which cannot be opened");
    } else if (folder_on_the_way(status, "/", error)) {
        return fd;
    }
    if (fd >= 0)
        close(fd);
    return -1;
}

// A folder made here is private whatever the umask; one that is there already is left as it is.
bool PathWalker::make_missing(int folder, const std::string& component, const std::string& name,
                              PathError& error) const {
    // A failing mkdirat is not reported here: usually the folder exists already, and otherwise the
    // openat that follows in open_folder_from fails and gives the reason.
    if (missing_ == Missing::made_private && mkdirat(folder, component.c_str(), 0700) == 0 &&
        fchmodat(folder, component.c_str(), 0700, 0) != 0) {
        error = path_error(name, "which cannot be made private");
        return false;
    }
    return true;
}

int PathWalker::open_folder(const std::string& path, PathError& error) {
    if (!path.empty() && path[0] == '/')
        return open_folder_from(-1, "", path, error);
    // A relative path is put behind the working folder's full name, so the folders above the
    // working folder are checked too.
    char working[PATH_MAX];
    if (!getcwd(working, sizeof working)) {
        error = path_error("the working folder", "which cannot be found");
        return -1;
    }
    return open_folder_from(-1, "", joined(working, path), error);
}

// Walks one component at a time, holding a descriptor of the folder reached, and checks each entry
// through its own descriptor rather than by name again. Returns a descriptor the caller must
// close, or -1 with `error` set. `from` is used only for a relative path and stays open.
int PathWalker::open_folder_from(int from, const std::string& from_name, const std::string& path,
                                 PathError& error) {
    bool absolute = !path.empty() && path[0] == '/';
    // A duplicate, because the loop closes `fd` at every step.
    int fd = absolute ? open_root(error) : fcntl(from, F_DUPFD_CLOEXEC, 0);
    if (fd < 0 && !absolute)
        error = path_error(from_name, "which cannot be opened");
    std::string walked = absolute ? "/" : from_name;
    std::deque<std::string> rest = components_of(path);
    while (fd >= 0 && !rest.empty()) {
        std::string component = rest.front();
        rest.pop_front();
        std::string here = joined(walked, component);
        if (!make_missing(fd, component, here, error)) {
            close(fd);
            return -1;
        }
        // O_PATH with O_NOFOLLOW opens a link itself instead of failing on it, so links reach the
        // branch below.
        int entry = openat(fd, component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat status;
        if (entry < 0 || fstat(entry, &status) != 0) {
            error = path_error(here, "which cannot be opened");
            if (entry >= 0)
                close(entry);
            close(fd);
            return -1;
        }
        if (S_ISLNK(status.st_mode)) {
            std::string target;
            bool followed = link_target(entry, status, here, target, error);
            close(entry);
            if (!followed) {
                close(fd);
                return -1;
            }
            std::deque<std::string> more = components_of(target);
            // The target's components go before what is left. With /a/l/c and l pointing to ../x,
            // `rest` becomes "..", x, c while `fd` still stands at /a, the folder that holds the
            // link.
            rest.insert(rest.begin(), more.begin(), more.end());
            // An absolute target starts again from the root. If that cannot be opened, `fd` is -1,
            // the loop ends and -1 is returned.
            if (target[0] == '/') {
                close(fd);
                fd = open_root(error);
                walked = "/";
            }
            continue;
        }
        close(fd);
        fd = -1;
        if (!folder_on_the_way(status, here, error)) {
            close(entry);
            return -1;
        }
        fd = entry;
        // `walked` serves only the names in messages; the lookup goes by `fd`.
        walked = here;
    }
    return fd;
}

} // namespace dosvm::platform
