// SPDX-License-Identifier: MIT
// The operating-system calls of the machine's resident side (Linux only), behind the same seam
// as the client's: the resident, its connections and the stand-ins call nothing else of the
// system, and nothing of the system's own types shows through this header.
#pragma once

#include "platform.h"

#include <functional>
#include <string>
#include <vector>

namespace dosvm::platform {

// Takes the open-file lock of the machine's file `name` (created when missing): a lock on the
// open file, not on the process, so that a detached copy keeps it after the fork and the kernel
// drops it when the last holder dies, however it dies. The descriptor, or -1 with `busy` telling
// whether a live process holds it.
intptr_t take_file_lock(const Directory& directory, const char* name, bool& busy);

// Puts `contents` in place as the machine's file `name` at once, through a new file of its own
// beside it: one left behind by a process that died is removed first, and nothing that stands
// there (a link to another file, say) is ever opened. False with errno set.
bool write_private_file(const Directory& directory, const std::string& name,
                        const std::string& contents);
void remove_file(const Directory& directory, const char* name);
void close_handle(intptr_t handle);

// Listens on the loopback interface at a port the system chooses (in `port`). Connections that
// have sent nothing are kept out of the queue for `SILENT_HOLD_S` seconds.
Socket listen_loopback(int SILENT_HOLD_S, uint16_t& port, std::string& error);
// Listens on a Unix socket `name` in the machine directory, which only its owner can reach.
Socket listen_private(const Directory& directory, const char* name, std::string& error);

// The address of a connection's other end, as the system gives it (room for any kind).
struct PeerAddress {
    alignas(8) unsigned char bytes[128];
};
// Takes the connection waiting on `listener`, with the address of its other end. `lost_one`:
// the connection went wrong before it could be taken (it was reset, say), and the next may be
// taken; `failed`: the listener itself can take none any more, with errno set.
enum class Accepted {
    connection,
    none_waiting,
    out_of_descriptors,
    out_of_memory,
    lost_one,
    failed
};
Accepted accept_connection(Socket listener, Socket& connection, PeerAddress& peer);
// Whether a connection waits on `listener` (accept_connection() may fail for want of a
// descriptor when none does).
bool connection_waiting(Socket listener);
// Makes room for one descriptor, takes the connection waiting on `listener` with it and closes
// it, so that the listener is not left ready for ever; false when no spare descriptor is kept.
// `spare` is a descriptor kept for this and is taken again afterwards.
bool shed_waiting(Socket listener, intptr_t& spare);
intptr_t open_spare();

// Whether the process at the other end of the connection runs as this process's user, as the
// kernel tells: the credentials of a Unix socket's peer, and for a loopback TCP connection the
// owner of the peer's socket through the socket-diagnostics interface (so before a byte of it
// is read). False when the kernel cannot tell.
// `loopback_listener` is the port whose connections are to be checked.
class PeerCheck {
  public:
    explicit PeerCheck(Socket loopback_listener);
    ~PeerCheck();
    PeerCheck(const PeerCheck&) = delete;
    PeerCheck& operator=(const PeerCheck&) = delete;
    bool peer_is_owner(Socket connection, const PeerAddress& peer);

  private:
    int diagnostics_ = -1;
    unsigned sequence_ = 0;
    PeerAddress loopback_ = {};
};

// What one read of a connection gave.
enum class Read { data, nothing_yet, ended };
Read receive_some(Socket socket, void* data, size_t size, size_t& count);
// Sends a small frame at once, without waiting; false when it did not all go.
bool send_now(Socket socket, const void* data, size_t size);
void set_no_delay(Socket socket);

// A handle for wait_for() to watch for input; afterwards `ready` tells that it has some (or that
// its other end has gone), `broken` that it has hung up or failed for good.
struct Watched {
    intptr_t handle = -1;
    bool ready = false;
    bool broken = false;
};
// Waits at most `timeout_ms` (-1: without limit) until one of `watched` is ready; false on a
// failure other than a signal.
bool wait_for(std::vector<Watched>& watched, int timeout_ms);

// A pipe that wakes the serving loop, from a signal handler too.
bool open_wake_pipe(intptr_t (&ends)[2]);
void wake(intptr_t writing_end);

// From the call on, SIGTERM, SIGINT and SIGHUP write a byte to `writing_end` instead of ending
// the process; release_stop_signals() gives them their earlier actions again.
void catch_stop_signals(intptr_t writing_end);
void release_stop_signals();

// Moves the process into the background: the calling process ends with status 0 once
// `take_over` has returned true in the background copy (status 1 when it returned false); only
// the background copy returns, without a terminal or a session of its own.
enum class Detached { in_background, take_over_failed, cannot_fork };
Detached detach_process(const std::function<bool()>& take_over);
[[noreturn]] void exit_now(int status);
// Reports `message` of `program` on standard error and in the system log: a resident in the
// background has no terminal left to show it on.
void report_stop(const char* program, const std::string& message);

long process_id();
void terminate_process(long pid);
void sleep_ms(int milliseconds);
// A finer clock and pause, for the stand-ins' own timing: the clock only goes forward.
long long nanoseconds_now();
void sleep_ns(long long nanoseconds);

// Reads up to `size` bytes from the start of the file at `path` into `data` (`count` of them).
// The file is opened without blocking and read only when it is a plain file, so that a FIFO or
// a device in its place never holds the caller.
enum class FileStart { read, cannot_open, not_plain };
FileStart read_file_start(const char* path, void* data, size_t size, size_t& count);

} // namespace dosvm::platform
