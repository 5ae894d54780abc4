// SPDX-License-Identifier: MIT
// Chooses the folder of WARDEN.CFG for the Linux WDSET and makes the user's folder when needed.
#include "config_location.h"

#include "path_walker.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A bare name gives ".", and a name directly under the root gives "/" rather than an empty string:
// "/wdset" gives "/", "/opt/w/wdset" gives "/opt/w".
std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Unset and empty variables both come back as "", so callers treat them alike.
std::string variable(const char* name) {
    const char* value = getenv(name);
    return value ? value : "";
}

std::string home_directory() {
    std::string home = variable("HOME");
    if (!home.empty()) {
        return home;
    }
    // Without HOME, the password entry of the real user id decides; no entry gives "".
    passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// Shared by config_directory and config_directory_for_this_user, so that folders are made exactly
// when the user's folder is the one returned. An empty program path never chooses it.
bool user_config_folder_chosen(const std::string& program_path,
                               const ConfigLocationInputs& inputs) {
    return inputs.config_dir_variable.empty() &&
           (inputs.program_installed || !inputs.program_folder_writable) && !program_path.empty();
}

std::string last_of(const std::string& path) {
    // Without a '/', npos + 1 wraps to 0 and the whole path is returned.
    return path.substr(path.rfind('/') + 1);
}

// Both the configuration base and its warden folder, private as the base directory rules ask,
// and only below folders that no other user may change. A failure is left to the opening of
// WARDEN.CFG, which reports it.
void make_private_folders(const std::string& folder) {
    using dosvm::platform::PathError;
    using dosvm::platform::PathWalker;
    // For /home/u/.config/warden, base is /home/u/.config and above is /home/u. The folder above
    // must already exist; just the last two components may be made.
    std::string base = folder_of(folder);
    std::string above = folder_of(base);
    PathError error;
    PathWalker existing(PathWalker::Missing::refused);
    int above_fd = existing.open_folder(above, error);
    if (above_fd < 0) {
        return;
    }
    PathWalker maker(PathWalker::Missing::made_private);
    // The walk starts from the descriptor already opened, not from the name again.
    int made =
        maker.open_folder_from(above_fd, above, last_of(base) + "/" + last_of(folder), error);
    if (made >= 0) {
        close(made);
    }
    close(above_fd);
}

bool is_directory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

bool installed_program(const std::string& program_path) {
    std::string folder = folder_of(program_path);
    size_t slash = folder.rfind('/');
    // The last component must be exactly "bin": /usr/bin/wdset leads to a look for
    // /usr/share/warden, while /opt/sbin/wdset is no install.
    if (slash == std::string::npos || folder.compare(slash + 1, std::string::npos, "bin") != 0) {
        return false;
    }
    return is_directory(folder.substr(0, slash) + "/share/warden");
}

std::string config_directory(const std::string& program_path, const ConfigLocationInputs& inputs) {
    if (!inputs.config_dir_variable.empty()) {
        return inputs.config_dir_variable;
    }
    if (!user_config_folder_chosen(program_path, inputs)) {
        return folder_of(program_path);
    }
    std::string base = inputs.xdg_config_home;
    if (base.empty() || base.front() != '/') {
        base = inputs.home + "/.config";
    }
    return base + "/warden";
}

std::string config_directory_for_this_user(const std::string& program_path) {
    ConfigLocationInputs inputs;
    inputs.config_dir_variable = variable("WARDEN_CONFIG_DIR");
    inputs.xdg_config_home = variable("XDG_CONFIG_HOME");
    inputs.home = home_directory();
    // Making a file in a folder takes both write and search permission on it.
    inputs.program_folder_writable = access(folder_of(program_path).c_str(), W_OK | X_OK) == 0;
    inputs.program_installed = installed_program(program_path);
    std::string folder = config_directory(program_path, inputs);
    // A folder named by WARDEN_CONFIG_DIR, or the program's own, is returned without being
    // created.
    if (user_config_folder_chosen(program_path, inputs)) {
        make_private_folders(folder);
    }
    return folder;
}
