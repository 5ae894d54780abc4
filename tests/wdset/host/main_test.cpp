// SPDX-License-Identifier: MIT
// The start-up of the interactive mode when WARDEN.CFG cannot be made: the real wdset binary,
// standard output to a pipe, the faults real (an unprivileged user, a file-size limit).
#include "default_record.h"
#include "sensor_machine.h"
#include "wdset_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace {

const char CREATE_ERROR[] = "\nCreate configuration file error.\n";

// Neither an unwritable directory (named by WARDEN_CONFIG_DIR, so that the run cannot turn to
// the user's own folder) nor a read-only file can be made into WARDEN.CFG; the run
// ends with the create error and exit status 1, and a file that was there keeps its bytes.
TEST(StartupFault, FileThatCannotBeCreated) {
    for (bool file_there : {false, true}) {
        SCOPED_TRACE(file_there ? "read-only file" : "no file");
        WdsetFolder program(WdsetFolder::Placed::copied);
        ASSERT_EQ(chmod(program.directory.path.c_str(), 0755), 0); // nobody may enter, not write
        std::string old_contents(274, 'R');
        if (file_there) {
            write_file(program.config, old_contents);
            ASSERT_EQ(chmod(program.config.c_str(), 0644), 0);
        }
        TempDirectory machine_parent;
        std::string machine = machine_parent.file("machine");
        ASSERT_EQ(chmod(machine_parent.path.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(machine.c_str(), 0700), 0);
        ASSERT_EQ(chown(machine.c_str(), nobody_uid(), nobody_gid()), 0);

        RunOptions options;
        options.machine_directory = machine;
        options.as_nobody = true;
        options.environment = {{"WARDEN_CONFIG_DIR", program.directory.path}};
        RunResult result = run_program({program.program}, options);
        EXPECT_EQ(result.exit_status, 1) << result.err;
        EXPECT_EQ(result.out, CREATE_ERROR);
        if (file_there) {
            EXPECT_EQ(read_file(program.config), old_contents);
        } else {
            EXPECT_FALSE(file_exists(program.config));
        }
    }
}

// A new file that takes fewer than 274 bytes ends in the write error and exit status 1; the
// part that was written remains.
TEST(StartupFault, WriteCutShort) {
    WdsetFolder program(WdsetFolder::Placed::copied);
    SensorMachine machine;
    RunOptions options = machine.options();
    options.file_size_limit = 100;
    RunResult result = run_program({program.program}, options);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.out, "\nWriting data to configuration file error.\n");
    std::string written = read_file(program.config);
    ASSERT_EQ(written.size(), 100u);
    EXPECT_EQ(written, default_record_bytes().substr(0, 100));
}

// WARDEN.CFG is looked for beside the program as it was invoked: by its full path, by a path
// relative to the working directory, or by a bare name found along PATH. The write cut short
// ends each run right after the file was made, which shows where it went.
TEST(StartupFault, FileGoesBesideTheProgramAsInvoked) {
    struct Case {
        const char* name;
        bool absolute;
        const char* invoked_as;
        bool through_path;
    };
    const Case cases[] = {
        {"full path", true, "", false},
        {"relative path", false, "sub/wdset", false},
        {"bare name", false, "wdset", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory folder;
        std::string sub = folder.file("sub");
        ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
        ASSERT_EQ(symlink(WDSET_BINARY, (sub + "/wdset").c_str()), 0);
        SensorMachine machine;
        RunOptions options = machine.options();
        options.file_size_limit = 100;
        options.working_directory = folder.path;
        options.invoked_as = c.invoked_as;
        if (c.through_path) {
            options.environment["PATH"] = folder.file("nowhere") + ":" + sub;
        }
        RunResult result = run_program({sub + "/wdset"}, options);
        EXPECT_EQ(result.exit_status, 1) << result.err;
        EXPECT_TRUE(file_exists(sub + "/WARDEN.CFG"));
        EXPECT_FALSE(file_exists(folder.file("WARDEN.CFG")));
    }
}

// wdset as an install lays it out, in bin/ beside share/warden/, in a prefix all may read.
struct InstalledWdset {
    explicit InstalledWdset(bool with_share = true) {
        EXPECT_EQ(chmod(prefix.path.c_str(), 0755), 0);
        std::filesystem::create_directories(prefix.file(with_share ? "share/warden" : "share"));
        std::filesystem::create_directory(prefix.file("bin"));
        std::filesystem::copy_file(WDSET_BINARY, program);
        std::filesystem::permissions(program, std::filesystem::perms(0755));
    }
    TempDirectory prefix;
    const std::string program = prefix.file("bin/wdset");
};

// The places of a path-through-hostile-hands case, all under one root-owned folder: `secret`,
// root's private file, and `private`, root's private folder, are what another user (nobody)
// aims the run at.
struct Places {
    Places() {
        EXPECT_EQ(chmod(top.path.c_str(), 0755), 0);
        write_file(secret, old_secret);
        EXPECT_EQ(chmod(secret.c_str(), 0600), 0);
        EXPECT_EQ(mkdir(private_folder.c_str(), 0700), 0);
    }
    // A folder with the mode given, nobody's when asked.
    std::string folder(const std::string& name, mode_t mode, bool nobodys) const {
        std::string path = top.file(name);
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        if (nobodys) {
            EXPECT_EQ(chown(path.c_str(), nobody_uid(), nobody_gid()), 0);
        }
        return path;
    }
    void link(const std::string& target, const std::string& at, bool nobodys) const {
        EXPECT_EQ(symlink(target.c_str(), top.file(at).c_str()), 0);
        if (nobodys) {
            EXPECT_EQ(lchown(top.file(at).c_str(), nobody_uid(), nobody_gid()), 0);
        }
    }
    TempDirectory top;
    const std::string secret = top.file("secret");
    const std::string private_folder = top.file("private");
    const std::string old_secret = "root:x:0:0:root:/root:/bin/bash\n";
};

// No link that another user made is followed at any depth of the path to WARDEN.CFG, and no
// folder or file another user holds or may change is used, even by root: each such run ends with
// the create error and status 1, root's file keeps its bytes and nothing is made in root's
// folder. Links of the user's own (or root's) are followed through folders of the user's own;
// there the write cut short shows that the file they name was made.
TEST(StartupFault, PathThroughAnotherUsersHandsIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant links and folders owned by another user";
    }
    struct Case {
        const char* name;
        // Lays out the case; returns the variable to set and its value.
        std::pair<const char*, std::string> (*lay_out)(const Places&);
        bool refused;
    };
    const Case cases[] = {
        {"nobody's link in nobody's folder",
         [](const Places& at) {
             std::string folder = at.folder("theirs", 0755, true);
             at.link(at.secret, "theirs/WARDEN.CFG", true);
             return std::pair{"WARDEN_CONFIG_DIR", folder};
         },
         true},
        {"nobody's dangling link in nobody's folder",
         [](const Places& at) {
             std::string folder = at.folder("theirs", 0755, true);
             at.link(at.private_folder + "/WARDEN.CFG", "theirs/WARDEN.CFG", true);
             return std::pair{"WARDEN_CONFIG_DIR", folder};
         },
         true},
        {"own link to nobody's link in a shared sticky folder",
         [](const Places& at) {
             std::string own = at.folder("own", 0700, false);
             at.folder("shared", 01777, false);
             at.link(at.secret, "shared/WARDEN.CFG", true);
             at.link("../shared/WARDEN.CFG", "own/WARDEN.CFG", false);
             return std::pair{"WARDEN_CONFIG_DIR", own};
         },
         true},
        {"own link into nobody's folder",
         [](const Places& at) {
             std::string own = at.folder("own", 0700, false);
             at.folder("theirs", 0755, true);
             at.link(at.top.file("theirs/WARDEN.CFG"), "own/WARDEN.CFG", false);
             return std::pair{"WARDEN_CONFIG_DIR", own};
         },
         true},
        {"WARDEN_CONFIG_DIR is nobody's link to root's folder",
         [](const Places& at) {
             at.folder("shared", 01777, false);
             at.link(at.private_folder, "shared/config", true);
             return std::pair{"WARDEN_CONFIG_DIR", at.top.file("shared/config")};
         },
         true},
        {"XDG_CONFIG_HOME/warden is nobody's link to root's folder",
         [](const Places& at) {
             std::string shared = at.folder("shared", 01777, false);
             at.link(at.private_folder, "shared/warden", true);
             return std::pair{"XDG_CONFIG_HOME", shared};
         },
         true},
        {"own folder inside nobody's folder",
         [](const Places& at) {
             at.folder("theirs", 0755, true);
             return std::pair{"WARDEN_CONFIG_DIR", at.folder("theirs/own", 0700, false)};
         },
         true},
        {"own folder inside a folder all may write",
         [](const Places& at) {
             at.folder("open", 0777, false);
             return std::pair{"WARDEN_CONFIG_DIR", at.folder("open/own", 0700, false)};
         },
         true},
        {"WARDEN.CFG is nobody's file",
         [](const Places& at) {
             std::string own = at.folder("own", 0755, false);
             write_file(own + "/WARDEN.CFG", std::string(100, 'N'));
             EXPECT_EQ(chown((own + "/WARDEN.CFG").c_str(), nobody_uid(), nobody_gid()), 0);
             EXPECT_EQ(chmod((own + "/WARDEN.CFG").c_str(), 0666), 0);
             return std::pair{"WARDEN_CONFIG_DIR", own};
         },
         true},
        {"XDG_CONFIG_HOME to be made inside a folder all may write",
         [](const Places& at) {
             at.folder("open", 0777, false);
             return std::pair{"XDG_CONFIG_HOME", at.top.file("open/config")};
         },
         true},
        {"own folder inside a folder a shared group may change",
         [](const Places& at) {
             std::string shared = at.folder("shared", 0775, false);
             EXPECT_EQ(chown(shared.c_str(), 0, nobody_gid()), 0);
             return std::pair{"WARDEN_CONFIG_DIR", at.folder("shared/own", 0700, false)};
         },
         true},
        {"own folder inside a folder its private group may change",
         [](const Places& at) {
             // root's group, with no member but root
             EXPECT_EQ(chmod(at.top.path.c_str(), 0775), 0);
             return std::pair{"WARDEN_CONFIG_DIR", at.private_folder};
         },
         false},
        {"WARDEN.CFG in a shared sticky folder is a second name of root's file",
         [](const Places& at) {
             std::string shared = at.folder("shared", 01777, false);
             EXPECT_EQ(link(at.secret.c_str(), (shared + "/WARDEN.CFG").c_str()), 0);
             return std::pair{"WARDEN_CONFIG_DIR", shared};
         },
         true},
        {"own link that names itself",
         [](const Places& at) {
             std::string own = at.folder("own", 0700, false);
             at.link("WARDEN.CFG", "own/WARDEN.CFG", false);
             return std::pair{"WARDEN_CONFIG_DIR", own};
         },
         true},
        {"own links through own folders",
         [](const Places& at) {
             std::string own = at.folder("own", 0700, false);
             at.folder("other", 0700, false);
             at.link("../other/middle", "own/WARDEN.CFG", false);
             at.link(at.private_folder + "/WARDEN.CFG", "other/middle", false);
             return std::pair{"WARDEN_CONFIG_DIR", own};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Places at;
        InstalledWdset installed; // so that XDG_CONFIG_HOME counts for root too
        auto [variable, value] = c.lay_out(at);
        SensorMachine machine;
        RunOptions options = machine.options();
        options.file_size_limit = 100;
        options.environment["WARDEN_CONFIG_DIR"] = std::nullopt;
        options.environment[variable] = value;
        RunResult result = run_program({installed.program}, options);
        EXPECT_EQ(result.exit_status, 1) << result.err;
        EXPECT_EQ(read_file(at.secret), at.old_secret);
        if (c.refused) {
            EXPECT_EQ(result.out, CREATE_ERROR);
            EXPECT_EQ(result.err.rfind("wdset: cannot use " + at.top.path + "/", 0), 0u)
                << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_FALSE(file_exists(at.private_folder + "/WARDEN.CFG"));
            EXPECT_FALSE(file_exists(at.top.file("open/config"))) << "made where all may write";
        } else {
            EXPECT_EQ(result.out, "\nWriting data to configuration file error.\n");
            EXPECT_EQ(read_file(at.private_folder + "/WARDEN.CFG").size(), 100u);
        }
    }
}

// A WARDEN.CFG that is no regular file (a FIFO no one writes to, a link of the user's own to a
// device) ends the start at once with the create error and status 1; the FIFO stays a FIFO.
TEST(StartupFault, FileThatIsNotRegularIsRefused) {
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link to /dev/null");
        WdsetFolder program;
        if (fifo) {
            ASSERT_EQ(mkfifo(program.config.c_str(), 0600), 0);
        } else {
            ASSERT_EQ(symlink("/dev/null", program.config.c_str()), 0);
        }
        SensorMachine machine;
        RunOptions options = machine.options();
        options.timeout_ms = 5000;
        RunResult result = run_program({program.program}, options);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, 1) << result.err;
        EXPECT_EQ(result.out, CREATE_ERROR);
        struct stat status;
        ASSERT_EQ(lstat(program.config.c_str(), &status), 0);
        EXPECT_TRUE(fifo ? S_ISFIFO(status.st_mode) : S_ISLNK(status.st_mode));
    }
}

// A user's home for the unprivileged runs, and a machine directory the user owns.
struct NobodyHome {
    NobodyHome() {
        home = parent.file("home");
        machine = parent.file("machine");
        EXPECT_EQ(chmod(parent.path.c_str(), 0755), 0);
        for (const std::string& folder : {home, machine}) {
            EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
            EXPECT_EQ(chown(folder.c_str(), nobody_uid(), nobody_gid()), 0);
        }
    }
    TempDirectory parent;
    std::string home, machine;
};

// An empty value leaves the variable unset for the run.
std::optional<std::string> set_or_unset(const std::string& value) {
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

mode_t mode_of(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Where the interactive mode makes WARDEN.CFG: WARDEN_CONFIG_DIR when set; beside the program
// when the user may write there and it is no install's (bin/ beside share/warden/); else
// $XDG_CONFIG_HOME/warden (a relative one counts as unset), by default ~/.config/warden, made
// private, for root as for any user. The program lies in a folder of root's that the
// unprivileged user may only read; the write cut short ends each run once the file is made.
TEST(StartupFault, FileGoesToTheFolderTheUserMayWrite) {
    enum class Placed { lone_copy, installed, in_bin_without_share };
    struct Case {
        const char* name;
        Placed placed;
        bool as_nobody;
        const char* config_dir; // under the home, "" for unset
        const char* xdg_config_home;
        const char* expected_folder; // under the home, "" for beside the program
    };
    const Case cases[] = {
        {"WARDEN_CONFIG_DIR", Placed::lone_copy, true, "chosen", "", "chosen"},
        {"writable program folder", Placed::lone_copy, false, "", "", ""},
        {"default configuration home", Placed::lone_copy, true, "", "", ".config/warden"},
        {"XDG_CONFIG_HOME", Placed::lone_copy, true, "", "@/xdg", "xdg/warden"},
        {"relative XDG_CONFIG_HOME", Placed::lone_copy, true, "", "xdg", ".config/warden"},
        {"installed, root", Placed::installed, false, "", "", ".config/warden"},
        {"installed, another user", Placed::installed, true, "", "", ".config/warden"},
        {"installed, WARDEN_CONFIG_DIR", Placed::installed, false, "chosen", "", "chosen"},
        {"root's copy in a bin/ of its own", Placed::in_bin_without_share, false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WdsetFolder lone(WdsetFolder::Placed::copied);
        ASSERT_EQ(chmod(lone.directory.path.c_str(), 0755), 0);
        InstalledWdset installed(c.placed == Placed::installed);
        std::string program = c.placed == Placed::lone_copy ? lone.program : installed.program;
        std::string program_folder = program.substr(0, program.rfind('/'));
        NobodyHome user;
        if (!c.as_nobody) {
            ASSERT_EQ(chown(user.home.c_str(), 0, 0), 0);
        }
        std::string config_dir = *c.config_dir ? user.home + "/" + c.config_dir : "";
        if (!config_dir.empty()) {
            ASSERT_EQ(mkdir(config_dir.c_str(), 0700), 0);
            if (c.as_nobody) {
                ASSERT_EQ(chown(config_dir.c_str(), nobody_uid(), nobody_gid()), 0);
            }
        }
        std::string xdg = c.xdg_config_home;
        if (xdg.rfind("@", 0) == 0) {
            xdg = user.home + xdg.substr(1);
        }
        RunOptions options;
        options.machine_directory = user.machine;
        options.as_nobody = c.as_nobody;
        options.file_size_limit = 100;
        options.environment = {{"HOME", user.home},
                               {"WARDEN_CONFIG_DIR", set_or_unset(config_dir)},
                               {"XDG_CONFIG_HOME", set_or_unset(xdg)}};
        RunResult result = run_program({program}, options);
        EXPECT_EQ(result.out, "\nWriting data to configuration file error.\n") << result.err;

        std::string folder =
            *c.expected_folder ? user.home + "/" + c.expected_folder : program_folder;
        EXPECT_EQ(read_file(folder + "/WARDEN.CFG").size(), 100u);
        EXPECT_EQ(file_exists(program_folder + "/WARDEN.CFG"), !*c.expected_folder);
        if (std::string(c.expected_folder).find("/warden") != std::string::npos) {
            EXPECT_EQ(mode_of(folder), 0700u);
            EXPECT_EQ(mode_of(folder.substr(0, folder.rfind('/'))), 0700u);
        }
    }
}

// The command-line mode never touches the file, and makes no folder for it either.
TEST(StartupFault, CommandLineMakesNoConfigurationFolder) {
    WdsetFolder program(WdsetFolder::Placed::copied);
    ASSERT_EQ(chmod(program.directory.path.c_str(), 0755), 0);
    NobodyHome user;
    RunOptions options;
    options.machine_directory = user.machine;
    options.as_nobody = true;
    options.environment = {{"HOME", user.home},
                           {"WARDEN_CONFIG_DIR", std::nullopt},
                           {"XDG_CONFIG_HOME", std::nullopt}};
    RunResult result = run_program({program.program, "/1+"}, options);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("ERROR : WARDEN Sensor not activated!"), std::string::npos);
    EXPECT_FALSE(file_exists(user.home + "/.config"));
    EXPECT_FALSE(file_exists(program.config));
}

// The command-line mode that finds no usable machine says why on standard error, on a line of
// its own, and still gives its own message; a machine that can be used but holds no sensor adds
// nothing to that message.
TEST(StartupFault, CommandLineNamesTheMachineFolderItRefuses) {
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "machine in a folder all may write" : "usable machine, no sensor");
        TempDirectory parent;
        std::string folder = parent.file("shared");
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), shared ? 0777 : 0700), 0);
        RunOptions options;
        options.machine_directory = folder + "/machine";
        RunResult result = run_program({WDSET_BINARY, "/1+"}, options);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.out, "\nERROR : WARDEN Sensor not activated!\a\n");
        std::string reason = "wdset: machine directory " + options.machine_directory + " lies in " +
                             folder +
                             ", which other users may change (mode 777); refusing to use it\n";
        EXPECT_EQ(result.err, shared ? reason : "");
    }
}

} // namespace
