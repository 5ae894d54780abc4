// The Linux entry of WDSET: hands the program its full path as argv[0], as DOS would. Without
// arguments the program takes the full screen; a terminal that cannot show it is refused first,
// before WARDEN.CFG is opened or made.
#include "command_line.h"
#include "program_path.h"
#include "terminal.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2)
        require_full_screen_terminal();
    std::string path = program_path(argc > 0 ? argv[0] : nullptr);
    std::vector<char*> arguments(argv, argv + (argc > 0 ? argc : 0));
    if (arguments.empty()) {
        arguments.push_back(nullptr);
    }
    arguments[0] = path.data();
    arguments.push_back(nullptr);
    return wdset_main((int)arguments.size() - 1, arguments.data());
}
