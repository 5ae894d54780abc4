// SPDX-License-Identifier: MIT
// The path walker over real folders, with the group and password files it consults replaced by a
// small table of the test's own (and, as root, once with real accounts made for the test).
#include "path_walker.h"

#include "files.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using dosvm::platform::Account;
using dosvm::platform::AccountBook;
using dosvm::platform::PathError;
using dosvm::platform::PathWalker;

const uid_t STRANGER = 4242;

// The group and password files the walker sees in a case: the group `group` with its listed
// members, and the accounts.
struct FakeFiles {
    bool group_known = true;
    gid_t group = 0;
    std::vector<std::string> members;
    std::vector<Account> accounts;
};
FakeFiles fake;

bool fake_members(gid_t group, std::vector<std::string>& members) {
    if (!fake.group_known || group != fake.group)
        return false;
    members = fake.members;
    return true;
}
std::vector<Account> fake_accounts() {
    return fake.accounts;
}
const AccountBook FAKE_BOOK = {fake_members, fake_accounts};

// Who may be in the group of a folder the test made (the group of the test's own process).
enum class Group {
    user_alone,       // private: the user's primary group, nobody listed
    user_listed,      // private: the user listed, and nobody has it as a primary group
    stranger_listed,  // a second member in the group file
    stranger_primary, // another account's primary group
    unknown_member,   // a listed name that no account has
    unknown_group,    // not in the group file
};

void set_group(Group group, gid_t gid) {
    Account user = {"ann", geteuid(), gid};
    Account stranger = {"bob", STRANGER, gid + 1};
    fake = {};
    fake.group = gid;
    fake.accounts = {user, stranger};
    switch (group) {
    case Group::user_alone:
        break;
    case Group::user_listed:
        fake.accounts[0].gid = gid + 1;
        fake.members = {"ann"};
        break;
    case Group::stranger_listed:
        fake.members = {"ann", "bob"};
        break;
    case Group::stranger_primary:
        fake.accounts[1].gid = gid;
        break;
    case Group::unknown_member:
        fake.members = {"carol"};
        break;
    case Group::unknown_group:
        fake.group_known = false;
        break;
    }
}

gid_t group_of(const std::string& path) {
    struct stat status;
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_gid;
}

mode_t mode_of(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Every rule of the walk, one row each: a tree laid out under a fresh folder `base`, the path
// walked, and what must come of it (the errno and the message, or the folder reached).
TEST(PathWalker, AcceptsOnlyFoldersNobodyElseMayChange) {
    struct Case {
        const char* name;
        // Lays out the tree; returns the path to walk.
        std::function<std::string(const std::string& base)> lay_out;
        PathWalker::Missing missing;
        int number;          // 0: the walk reaches the path
        std::string message; // with "BASE" for the fresh folder
        bool needs_root;
    };
    auto folder = [](const std::string& path, mode_t mode) {
        std::filesystem::create_directories(path);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
    };
    auto grouped = [folder](Group group, mode_t mode) {
        return [folder, group, mode](const std::string& base) {
            folder(base + "/shared", mode);
            folder(base + "/shared/inner", 0700);
            set_group(group, group_of(base + "/shared"));
            return base + "/shared/inner";
        };
    };
    const PathWalker::Missing refused = PathWalker::Missing::refused;
    const PathWalker::Missing made = PathWalker::Missing::made_private;
    const std::string changed_by_others = "BASE/shared, which other users may change (mode ";
    const Case cases[] = {
        {"own folders", grouped(Group::stranger_listed, 0755), refused, 0, "", false},
        {"a folder all may write", grouped(Group::user_alone, 0777), refused, EPERM,
         changed_by_others + "777)", false},
        {"a sticky folder all may write", grouped(Group::stranger_listed, 01777), refused, 0, "",
         false},
        {"group-writable, the user's primary group", grouped(Group::user_alone, 0775), refused, 0,
         "", false},
        {"group-writable, the user its one member", grouped(Group::user_listed, 0775), refused, 0,
         "", false},
        {"group-writable, a second member listed", grouped(Group::stranger_listed, 0775), refused,
         EPERM, changed_by_others + "775)", false},
        {"group-writable, another account's primary group", grouped(Group::stranger_primary, 0770),
         refused, EPERM, changed_by_others + "770)", false},
        {"group-writable, a member no account has", grouped(Group::unknown_member, 0775), refused,
         EPERM, changed_by_others + "775)", false},
        {"group-writable, a group the group file lacks", grouped(Group::unknown_group, 0775),
         refused, EPERM, changed_by_others + "775)", false},
        {"private group, yet all may write", grouped(Group::user_alone, 0777), refused, EPERM,
         changed_by_others + "777)", false},
        {"another user's folder",
         [folder](const std::string& base) {
             folder(base + "/theirs", 0755);
             EXPECT_EQ(chown((base + "/theirs").c_str(), STRANGER, STRANGER), 0);
             return base + "/theirs";
         },
         refused, EPERM, "BASE/theirs, which belongs to another user (uid 4242)", true},
        {"a file on the way",
         [](const std::string& base) {
             write_file(base + "/file", "");
             return base + "/file/inner";
         },
         refused, ENOTDIR, "BASE/file, which is not a folder", false},
        {"the user's link, followed and its target checked",
         [folder](const std::string& base) {
             folder(base + "/open", 0777);
             folder(base + "/open/target", 0700);
             std::filesystem::create_directory_symlink("open/target", base + "/link");
             return base + "/link";
         },
         refused, EPERM, "BASE/open, which other users may change (mode 777)", false},
        {"another user's link",
         [folder](const std::string& base) {
             folder(base + "/target", 0700);
             std::filesystem::create_directory_symlink(base + "/target", base + "/link");
             EXPECT_EQ(lchown((base + "/link").c_str(), STRANGER, STRANGER), 0);
             return base + "/link";
         },
         refused, EPERM, "BASE/link, which belongs to another user (uid 4242)", true},
        {"links that lead to each other",
         [](const std::string& base) {
             std::filesystem::create_directory_symlink("b", base + "/a");
             std::filesystem::create_directory_symlink("a", base + "/b");
             return base + "/a";
         },
         refused, ELOOP, "", false},
        {"a missing folder, not made",
         [](const std::string& base) { return base + "/missing/inner"; }, refused, ENOENT,
         "BASE/missing, which cannot be opened: No such file or directory", false},
        {"a missing folder, made", [](const std::string& base) { return base + "/made/inner"; },
         made, 0, "", false},
        {"a relative path, from the working folder",
         [folder](const std::string& base) {
             folder(base + "/open/work", 0700);
             EXPECT_EQ(chmod((base + "/open").c_str(), 0777), 0);
             std::filesystem::current_path(base + "/open/work");
             return std::string("./here/..");
         },
         made, EPERM, "BASE/open, which other users may change (mode 777)", false},
    };
    std::filesystem::path working = std::filesystem::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && geteuid() != 0)
            continue; // only root can give a folder or a link away
        TempDirectory top;
        std::string base = std::filesystem::canonical(top.path);
        std::string path = c.lay_out(base);
        mode_t old_umask = umask(0);
        PathWalker walker(c.missing, FAKE_BOOK);
        PathError error;
        int fd = walker.open_folder(path, error);
        umask(old_umask);
        std::filesystem::current_path(working);
        if (c.number == 0) {
            ASSERT_GE(fd, 0) << error.message;
            struct stat reached, expected;
            ASSERT_EQ(fstat(fd, &reached), 0);
            ASSERT_EQ(stat(path.c_str(), &expected), 0);
            EXPECT_EQ(reached.st_ino, expected.st_ino);
            if (c.missing == made) {
                EXPECT_EQ(mode_of(path), 0700u);
                EXPECT_EQ(mode_of(base + "/made"), 0700u);
            }
            close(fd);
            continue;
        }
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(error.number, c.number) << error.message;
        if (!c.message.empty()) {
            std::string expected = c.message;
            expected.replace(0, 4, base);
            EXPECT_EQ(error.message, expected);
        }
        EXPECT_FALSE(std::filesystem::exists(base + "/open/work/here"));
    }
}

// Every walk of one walker draws on one budget of links, as one name's lookup in the kernel does:
// forty links are followed, the forty-first is not.
TEST(PathWalker, FollowsAtMostFortyLinksInAll) {
    TempDirectory top;
    std::string base = std::filesystem::canonical(top.path);
    std::filesystem::create_directory(base + "/end");
    std::string previous = "end";
    for (int number = 1; number <= 41; ++number) {
        std::string name = "link" + std::to_string(number);
        std::filesystem::create_directory_symlink(previous, base + "/" + name);
        previous = name;
    }
    PathWalker walker(PathWalker::Missing::refused, FAKE_BOOK);
    PathError error;
    int fd = walker.open_folder(base + "/link40", error);
    EXPECT_GE(fd, 0) << error.message;
    close(fd);
    EXPECT_EQ(walker.open_folder(base + "/link1", error), -1) << "the budget is spent";
    EXPECT_EQ(error.number, ELOOP);
    PathWalker fresh(PathWalker::Missing::refused, FAKE_BOOK);
    EXPECT_EQ(fresh.open_folder(base + "/link41", error), -1);
    EXPECT_EQ(error.number, ELOOP);
}

// The system's own files, as root: a group made for the test is private to root while it has
// no member, and stops being so once an account of the test's own is listed in it or has it as
// its primary group. Everything made is removed again.
class RealAccounts : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0 || system("command -v groupadd useradd >/dev/null") != 0)
            GTEST_SKIP() << "needs root and the shadow tools to make accounts";
        suffix = std::to_string(getpid());
        group = "wwalk" + suffix;
        ASSERT_EQ(system(("groupadd " + group).c_str()), 0);
        made_group = true;
        struct group* entry = getgrnam(group.c_str());
        ASSERT_NE(entry, nullptr);
        gid = entry->gr_gid;
    }
    void TearDown() override {
        for (const std::string& user : users) {
            EXPECT_EQ(system(("userdel " + user).c_str()), 0);
        }
        if (made_group) {
            EXPECT_EQ(system(("groupdel " + group).c_str()), 0);
        }
    }
    void add_user(const std::string& options) {
        std::string user = "wwalk" + std::to_string(users.size()) + "u" + suffix;
        ASSERT_EQ(system(("useradd -M -N -s /usr/sbin/nologin " + options + " " + user).c_str()),
                  0);
        users.push_back(user);
    }
    bool group_private_to_root() const {
        return dosvm::platform::private_group(gid, 0, dosvm::platform::system_accounts());
    }
    std::string suffix, group;
    gid_t gid = 0;
    bool made_group = false;
    std::vector<std::string> users;
};

TEST_F(RealAccounts, GroupIsPrivateUntilSomeoneElseIsInIt) {
    EXPECT_TRUE(group_private_to_root());
    add_user("-G " + group);
    EXPECT_FALSE(group_private_to_root()) << "a listed member";
    ASSERT_EQ(system(("gpasswd -d " + users[0] + " " + group + " >/dev/null").c_str()), 0);
    EXPECT_TRUE(group_private_to_root());
    add_user("-g " + group);
    EXPECT_FALSE(group_private_to_root()) << "another account's primary group";
}

} // namespace
