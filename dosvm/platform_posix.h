// SPDX-License-Identifier: MIT
// What the Linux files of the platform layer share between them.
#pragma once

#include "platform.h"

#include <sys/un.h>

namespace dosvm::platform {

// A path that reaches the machine's file `name` through the directory's open descriptor, so
// that a socket is made and found in the directory that was checked, whatever its path is now
// and however long it is. False when it does not fit.
bool unix_socket_address(const Directory& directory, const char* name, sockaddr_un& address);

} // namespace dosvm::platform
