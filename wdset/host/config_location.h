// SPDX-License-Identifier: MIT
// Where the Linux WDSET keeps WARDEN.CFG. Beside the program is the DOS rule and stays the rule
// for a copy of wdset in a folder of its own wherever the user may write; an installed wdset
// keeps it in the user's configuration folder instead, for every user, root included.
#pragma once

#include <string>

struct ConfigLocationInputs {
    std::string config_dir_variable; // WARDEN_CONFIG_DIR
    std::string xdg_config_home;     // XDG_CONFIG_HOME
    std::string home;                // HOME, else the user's home from the password file
    bool program_folder_writable;    // the user may create files beside the program
    bool program_installed;          // the program lies in an install's bin/ (installed_program)
};

// Whether the program lies in the bin/ folder of an install, which lays out share/warden/
// beside bin/ (a prefix install and the Debian package alike). Root may write any folder, so
// writability cannot tell an install from a copy.
bool installed_program(const std::string& program_path);

// The folder for WARDEN.CFG, without a trailing '/': WARDEN_CONFIG_DIR when set; else the
// program's folder when it is writable and not an install's; else $XDG_CONFIG_HOME/warden (a
// relative XDG_CONFIG_HOME counts as unset), by default ~/.config/warden.
std::string config_directory(const std::string& program_path, const ConfigLocationInputs& inputs);

// The same for this process; the user's folder is created private (0700) when it is chosen and
// missing, so that WARDEN.CFG can be made in it.
std::string config_directory_for_this_user(const std::string& program_path);
