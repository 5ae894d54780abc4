// SPDX-License-Identifier: MIT
#include "private_machine.h"

#include <stdlib.h>

RunOptions PrivateMachine::options() const {
    RunOptions options;
    options.machine_directory = path();
    return options;
}

const std::string& process_machine() {
    static const PrivateMachine machine;
    static const std::string path = [] {
        setenv("WARDEN_DOSVM", machine.path().c_str(), 1);
        return machine.path();
    }();
    return path;
}
