// SPDX-License-Identifier: MIT
// WDSET beside its own WARDEN.CFG: a private folder holding the built wdset, so that the
// program keeps its file there (beside the program, as on DOS), started as a process or in a
// pseudo-terminal read back through libvterm.
//
//   WdsetFolder folder;                 the program linked into a fresh folder (or copied, so
//                                       that an unprivileged user can run it wherever the build
//                                       directory lies); folder.config is its WARDEN.CFG
//   folder.start_in_pty(machine, env)   wdset in an 80 x 25 pty in that private machine, with
//                                       the environment changes given
#pragma once

#include "files.h"
#include "private_machine.h"
#include "pty_terminal.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class WdsetFolder {
  public:
    enum class Placed { linked, copied };
    explicit WdsetFolder(Placed placed = Placed::linked);

    std::unique_ptr<PtyTerminal>
    start_in_pty(const PrivateMachine& machine,
                 const std::map<std::string, std::optional<std::string>>& environment = {}) const;

    TempDirectory directory;
    const std::string program = directory.file("wdset");
    const std::string config = directory.file("WARDEN.CFG");
};
