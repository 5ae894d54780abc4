// SPDX-License-Identifier: MIT
#include "wdset_folder.h"

#include <filesystem>

#ifndef WDSET_BINARY
#error "WDSET_BINARY names the built wdset"
#endif

// Places the built program in a private directory, as a symbolic link or an executable copy, and
// starts it from there in a pseudo-terminal.
WdsetFolder::WdsetFolder(Placed placed) {
    if (placed == Placed::linked) {
        std::filesystem::create_symlink(WDSET_BINARY, program);
    } else {
        std::filesystem::copy_file(WDSET_BINARY, program);
        std::filesystem::permissions(program, std::filesystem::perms(0755));
    }
}

std::unique_ptr<PtyTerminal> WdsetFolder::start_in_pty(
    const PrivateMachine& machine,
    const std::map<std::string, std::optional<std::string>>& environment) const {
    PtyOptions options;
    options.argv = {program};
    options.environment = environment;
    // Set after the caller's changes are copied in, so the given machine wins over any
    // WARDEN_DOSVM among them.
    options.environment["WARDEN_DOSVM"] = machine.path();
    return std::make_unique<PtyTerminal>(options);
}
