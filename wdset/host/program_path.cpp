// SPDX-License-Identifier: MIT
// Locates the running program the way a DOS start-up reports it: as a full path, here the path
// the program was invoked by, made absolute (symbolic links are kept, so a link to WDSET in a
// directory of its own has WARDEN.CFG there).
#include "program_path.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string joined(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/') {
        return directory + name;
    }
    return directory + "/" + name;
}

std::string made_absolute(const std::string& path, const std::string& current_directory) {
    return path.front() == '/' ? path : joined(current_directory, path);
}

bool is_executable_file(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// Each PATH entry in turn; an empty entry means the current directory.
std::string found_in_path(const std::string& name, const std::string& path_variable,
                          const std::string& current_directory) {
    size_t start = 0;
    while (start <= path_variable.size()) {
        size_t end = path_variable.find(':', start);
        if (end == std::string::npos) {
            end = path_variable.size();
        }
        std::string directory = path_variable.substr(start, end - start);
        std::string candidate =
            made_absolute(joined(directory.empty() ? "." : directory, name), current_directory);
        if (is_executable_file(candidate)) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

std::string current_directory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string running_executable() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || length == (ssize_t)sizeof buffer) {
        return "";
    }
    return std::string(buffer, (size_t)length);
}

} // namespace

std::string absolute_program_path(const std::string& invoked_as, const std::string& path_variable,
                                  const std::string& current_directory) {
    if (invoked_as.empty()) {
        return "";
    }
    if (invoked_as.find('/') != std::string::npos) {
        if (invoked_as.front() != '/' && current_directory.empty()) {
            return "";
        }
        return made_absolute(invoked_as, current_directory);
    }
    return found_in_path(invoked_as, path_variable, current_directory);
}

std::string program_path(const char* invoked_as) {
    const char* path_variable = getenv("PATH");
    std::string path = absolute_program_path(
        invoked_as ? invoked_as : "", path_variable ? path_variable : "", current_directory());
    return path.empty() ? running_executable() : path;
}
