// Where the Linux WDSET keeps WARDEN.CFG. Beside the program is the DOS rule and stays the rule
// wherever the user may write; an installed wdset in a system folder keeps it in the user's
// configuration folder instead.
#pragma once

#include <string>

struct ConfigLocationInputs {
    std::string config_dir_variable; // WARDEN_CONFIG_DIR
    std::string xdg_config_home;     // XDG_CONFIG_HOME
    std::string home;                // HOME, else the user's home from the password file
    bool program_folder_writable;    // the user may create files beside the program
};

// The folder for WARDEN.CFG, without a trailing '/': WARDEN_CONFIG_DIR when set; else the
// program's folder when it is writable; else $XDG_CONFIG_HOME/warden (a relative
// XDG_CONFIG_HOME counts as unset), by default ~/.config/warden.
std::string config_directory(const std::string& program_path, const ConfigLocationInputs& inputs);

// The same for this process; the user's folder is created private (0700) when it is chosen and
// missing, so that WARDEN.CFG can be made in it.
std::string config_directory_for_this_user(const std::string& program_path);
