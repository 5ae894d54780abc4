// SPDX-License-Identifier: MIT
// The Linux entry of WDSET: hands the program a full path as argv[0], as DOS would. Without
// arguments the program takes the full screen; a terminal that cannot show it is refused first,
// before WARDEN.CFG is opened or made. WDSET keeps WARDEN.CFG beside the path it is handed, so
// the interactive mode gets the program's name in the folder that the Linux rules choose for
// the file (config_location.h); the command-line mode never touches the file, and gets the
// program's own path with no folder made for it.
#include "command_line.h"
#include "config_location.h"
#include "program_path.h"
#include "terminal.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    bool interactive = argc < 2;
    if (interactive)
        require_full_screen_terminal();
    std::string path = program_path(argc > 0 ? argv[0] : nullptr);
    if (interactive)
        path = config_directory_for_this_user(path) + "/wdset";
    std::vector<char*> arguments(argv, argv + (argc > 0 ? argc : 0));
    if (arguments.empty()) {
        arguments.push_back(nullptr);
    }
    arguments[0] = path.data();
    arguments.push_back(nullptr);
    return wdset_main((int)arguments.size() - 1, arguments.data());
}
