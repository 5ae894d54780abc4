// SPDX-License-Identifier: MIT
// The operating-system calls of the machine, behind one seam: POSIX on Linux, Win32 under Wine.
// Nothing above this file knows which one it runs on. This header holds what both sides use;
// the resident side's own calls (Linux only) are in platform_resident.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace dosvm::platform {

// A lock between the threads of one process, for the client's few tables; usable as a static
// object without a constructor.
class Mutex {
  public:
    void lock();
    void unlock();

  private:
#ifdef _WIN32
    void* state_ = nullptr; // an SRWLOCK, whose initial state is one null pointer
#else
    pthread_mutex_t state_ = PTHREAD_MUTEX_INITIALIZER;
#endif
};

class Locked {
  public:
    explicit Locked(Mutex& mutex) : mutex_(mutex) { mutex_.lock(); }
    ~Locked() { mutex_.unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    Mutex& mutex_;
};

// The environment variable, or an empty string when unset.
std::string environment(const char* name);

// The machine directory to use when neither WARDEN_DOSVM nor XDG_RUNTIME_DIR is set; empty
// when the platform has none.
std::string fallback_directory();

// `path` (in the Unix form the environment gives) as this platform opens it.
std::string native_path(const std::string& path);

// The machine directory, opened once: every file of the machine is opened relative to it (on
// Linux through the directory's descriptor), so that a directory put in its place under the
// same path later is never used.
struct Directory {
    std::string path;
    intptr_t handle = -1;
};
std::string join(const Directory& directory, const char* name);

// Opens the directory, creating it with mode 0700 when missing; refuses one that is not a plain
// directory, belongs to another user or is open to others, and (on Linux) one that lies in a
// folder that another user may change.
bool open_private_directory(const std::string& path, Directory& directory, std::string& error);
void close_directory(Directory& directory);

// Maps the machine's memory file `name` of MEMORY_SIZE bytes shared. When the file does not
// exist yet, it is created under a private temporary name, given to `initialise` and only then
// put in place, so no process ever maps a half-initialised machine. An existing file must be a
// plain file of the right size that only its owner may use.
uint8_t* map_memory_file(const Directory& directory, const char* name,
                         void (*initialise)(uint8_t* memory), std::string& error);

// Up to `limit` bytes of a small plain file; false when it cannot be read.
bool read_small_file(const Directory& directory, const char* name, std::string& contents,
                     size_t limit = 4096);

// Whether a live process holds the open-file lock of the file `name` (a missing file is not
// locked). Wine gives Windows programs no way to ask about a Linux process's lock without taking
// it, so there the answer is always true and the caller relies on its other checks.
bool lock_held(const Directory& directory, const char* name);

// A clock that only goes forward, in milliseconds.
long long milliseconds_now();

// Fills `data` with random bytes from the operating system; false when it has none.
bool random_bytes(void* data, size_t size);

// Loopback TCP, with every wait bounded.
using Socket = intptr_t;
constexpr Socket NO_SOCKET = -1;
// `refused`, when given, tells that nobody listened on the port.
Socket connect_loopback(uint16_t port, int timeout_ms, bool* refused = nullptr);
bool send_all(Socket socket, const void* data, size_t size, int timeout_ms);
enum class Received { complete, timed_out, failed };
Received receive_all(Socket socket, void* data, size_t size, int timeout_ms);
void close_socket(Socket socket);

// Connects to the resident's Unix socket `name` in the machine directory, which only the
// directory's owner can reach, and makes sure that the process listening there runs as this
// user too: over it neither side needs to prove anything. NO_SOCKET when nobody listens there,
// and always where the platform has no such sockets (private_sockets() is false: under Wine the
// caller goes over loopback TCP and the resident proves itself there).
bool private_sockets();
Socket connect_private(const Directory& directory, const char* name, int timeout_ms);

} // namespace dosvm::platform
