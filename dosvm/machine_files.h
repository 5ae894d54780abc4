// SPDX-License-Identifier: MIT
// The files of the open machine: they are opened relative to its directory as open_machine()
// opened and checked it once, never again by its path.
#pragma once

#include "platform.h"

namespace dosvm {

const platform::Directory& opened_machine_directory();

} // namespace dosvm
