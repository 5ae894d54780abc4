// SPDX-License-Identifier: MIT
// The one way on Linux to reach a folder that another user must not be able to redirect: the
// machine directory, and the folder of WARDEN.CFG. A path is walked one component at a time, each
// opened relative to the folder before it without following links, so that what is judged is
// what is used. Every folder on the way, the root among them, must belong to root or the user
// and be changed by nobody else, unless it is sticky (as /tmp is, where only an entry's owner
// may move it). A folder its group may write counts as one nobody else changes when that group
// is the user's own private group: no account but the user's is in it. A link on the way is
// followed only when root or the user made it, and its target is walked the same way; a bounded
// number of links in all.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace dosvm::platform {

// Why a path was not used: the errno of the failure (EPERM for a folder refused by the rules)
// and a message that names the folder and the reason, for instance
// "/home/ann/.config, which other users may change (mode 775)".
struct PathError {
    int number = 0;
    std::string message;
};

// An account of the password file.
struct Account {
    std::string name;
    uid_t uid;
    gid_t gid; // its primary group
};

// Where the walker learns who is in a group: the system's group and password files, or a table
// of the tests' own.
struct AccountBook {
    // The members the group file lists for `group`; false when it has no such group.
    bool (*group_members)(gid_t group, std::vector<std::string>& members);
    // Every account of the password file.
    std::vector<Account> (*accounts)();
};
const AccountBook& system_accounts();

// Whether `group` is private to `user`: the group file knows it, lists no member but the user,
// and no other account has it as its primary group.
bool private_group(gid_t group, uid_t user, const AccountBook& book);

class PathWalker {
  public:
    enum class Missing { refused, made_private };

    // `missing` says whether a folder missing on the way is refused (ENOENT) or made, mode 0700
    // whatever the umask. Every walk of one walker draws on the same budget of links.
    explicit PathWalker(Missing missing, const AccountBook& book = system_accounts());

    // The folder `path` names, as an O_PATH descriptor, or -1 with `error` set. A relative path
    // is taken from the working folder, whose own folders are checked too.
    int open_folder(const std::string& path, PathError& error);

    // The same from the checked folder `from`, whose name `from_name` messages use: where a link
    // found in it leads, for instance.
    int open_folder_from(int from, const std::string& from_name, const std::string& path,
                         PathError& error);

    // The target of the link `name` open as `link` (an O_PATH|O_NOFOLLOW descriptor, examined as
    // `status`), when it may be followed: made by the user or root, and within the budget.
    bool link_target(int link, const struct stat& status, const std::string& name,
                     std::string& target, PathError& error);

    // Whether nobody but root and the user may change the entries of the folder `name` (examined
    // as `status`); the reason in `error` when someone may.
    bool others_cannot_change(const struct stat& status, const std::string& name,
                              PathError& error) const;

  private:
    bool folder_on_the_way(const struct stat& status, const std::string& name,
                           PathError& error) const;
    int open_root(PathError& error) const;
    bool make_missing(int folder, const std::string& component, const std::string& name,
                      PathError& error) const;

    Missing missing_;
    const AccountBook& book_;
    int links_left_;
};

// A PathError from errno: the folder named and the system's reason.
PathError path_error(const std::string& name, const char* what);

} // namespace dosvm::platform
