// SPDX-License-Identifier: MIT
// What each platform's socket calls give the transfer loops of socket_transfer.cpp, which are
// written once for both: one attempt to move bytes, and one bounded wait for the socket.
#pragma once

#include "platform.h"

namespace dosvm::platform {

// How one send or receive went: some bytes moved, nothing yet (the socket would block, or a
// signal came), or the connection failed or was closed.
enum class Attempt { moved, again, failed };
Attempt try_send(Socket socket, const void* data, size_t size, size_t& moved);
Attempt try_receive(Socket socket, void* data, size_t size, size_t& moved);

// Waits until the socket can be written (or read) or `deadline` passes; `failed` when the wait
// itself fails or the socket reports an error.
enum class Waited { ready, timed_out, failed };
Waited wait_ready(Socket socket, bool for_writing, long long deadline);

} // namespace dosvm::platform
