// SPDX-License-Identifier: MIT
// Opening WARDEN.CFG on Linux, in process: which files and folders are taken, and that what
// was judged is what is written even while the name is switched to another file.
#include "config_open.h"

#include "files.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

const std::string RECORD(274, 'r');
const std::string SECRET = "another file's bytes, not a record";

// Writes a record through a file open_config_file gave; false when it gave none.
bool write_record(const std::string& path, const char* mode) {
    FILE* file = open_config_file(path.c_str(), mode);
    if (file == nullptr) {
        return false;
    }
    fwrite(RECORD.data(), 1, RECORD.size(), file);
    fclose(file);
    return true;
}

// A record file with a second name may be a file that another user linked into the folder (a
// file of the user's that is no record): it is written in neither mode, and keeps its bytes.
// A folder group-writable by the user's own private group is the user's; by a group with other
// accounts in it, it is not.
TEST(ConfigOpen, TakesOnlyTheUsersOwnFileInTheUsersOwnFolder) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder, const std::string& secret)> lay_out;
        bool taken;
        bool needs_root;
    };
    const Case cases[] = {
        {"a file with one name", [](const std::string&, const std::string&) {}, true, false},
        {"a second name of another file",
         [](const std::string& folder, const std::string& secret) {
             ASSERT_EQ(link(secret.c_str(), (folder + "/WARDEN.CFG").c_str()), 0);
         },
         false, false},
        {"a file with a second name elsewhere",
         [](const std::string& folder, const std::string& secret) {
             write_file(folder + "/WARDEN.CFG", SECRET);
             ASSERT_EQ(unlink(secret.c_str()), 0);
             ASSERT_EQ(link((folder + "/WARDEN.CFG").c_str(), secret.c_str()), 0);
         },
         false, false},
        {"a folder its private group may write",
         [](const std::string& folder, const std::string&) {
             // root's group has no member but root
             ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
             ASSERT_EQ(chmod(folder.c_str(), 0770), 0);
         },
         true, true},
        {"a folder a shared group may write",
         [](const std::string& folder, const std::string&) {
             ASSERT_EQ(chown(folder.c_str(), 0, 65534), 0); // nobody's group
             ASSERT_EQ(chmod(folder.c_str(), 0770), 0);
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && geteuid() != 0) {
            continue;
        }
        for (const char* mode : {"r+b", "wb"}) {
            SCOPED_TRACE(mode);
            TempDirectory top;
            std::string folder = top.file("config");
            std::string secret = top.file("secret");
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
            write_file(secret, SECRET);
            c.lay_out(folder, secret);
            std::string path = folder + "/WARDEN.CFG";
            if (!file_exists(path) && mode[0] == 'r') {
                write_file(path, "");
            }
            bool existed = file_exists(path);
            std::string before = existed ? read_file(path) : "";
            EXPECT_EQ(write_record(path, mode), c.taken);
            EXPECT_EQ(read_file(secret), SECRET);
            if (c.taken) {
                EXPECT_EQ(read_file(path), RECORD);
            } else {
                EXPECT_EQ(file_exists(path), existed);
                EXPECT_EQ(existed ? read_file(path) : "", before);
            }
        }
    }
}

// The name is switched, as fast as it goes, between a file of the user's own and a third name
// of another file (which keeps two names elsewhere, so that it is never taken for the user's),
// while WARDEN.CFG is opened and written again and again: a file is judged before it is opened,
// and the one opened must be the one judged, so the other file never receives a record.
TEST(ConfigOpen, WritesOnlyTheFileItJudgedWhileTheNameIsSwitched) {
    TempDirectory top;
    std::string folder = top.file("config");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string path = folder + "/WARDEN.CFG";
    std::string secret = top.file("secret");
    write_file(secret, SECRET);
    ASSERT_EQ(link(secret.c_str(), top.file("secret's other name").c_str()), 0);
    write_file(path, RECORD);
    std::atomic<bool> done{false};
    std::thread switcher([&] {
        std::string own = folder + "/own.new", other = folder + "/other.new";
        while (!done) {
            write_file(own, RECORD);
            rename(own.c_str(), path.c_str());
            link(secret.c_str(), other.c_str());
            rename(other.c_str(), path.c_str());
        }
    });
    int written = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end && read_file(secret) == SECRET) {
        written += write_record(path, "r+b");
    }
    done = true;
    switcher.join();
    EXPECT_EQ(read_file(secret), SECRET) << "after " << written << " records written";
    EXPECT_GT(written, 0) << "the user's own file was never taken";
}

} // namespace
