// SPDX-License-Identifier: MIT
// The full path of the running WDSET as it was invoked, which decides where WARDEN.CFG lies.
#pragma once

#include <string>

// invoked_as made absolute: a path with a '/' is taken relative to current_directory; a bare
// name is looked up in path_variable the way a shell finds a command. Empty when neither
// yields a path.
std::string absolute_program_path(const std::string& invoked_as, const std::string& path_variable,
                                  const std::string& current_directory);

// The same for this process (its PATH and working directory), falling back to the executable
// the kernel reports when the invocation name leads nowhere.
std::string program_path(const char* invoked_as);
