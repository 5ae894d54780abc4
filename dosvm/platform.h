// The operating-system calls of the machine's client side, behind one seam: POSIX on Linux,
// Win32 under Wine. Nothing above this file knows which one it runs on.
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
std::string join(const std::string& directory, const char* name);

// Creates the directory with mode 0700 when missing; refuses one that is not a plain directory,
// belongs to another user or is open to others.
bool prepare_private_directory(const std::string& directory, std::string& error);

// Maps the machine's memory file of memory_size bytes shared. When the file does not exist yet,
// it is created under a private temporary name, given to `initialise` and only then put in
// place, so no process ever maps a half-initialised machine. An existing file must be a plain
// file of the right size that only its owner may use.
uint8_t* map_memory_file(const std::string& path, void (*initialise)(uint8_t* memory),
                         std::string& error);

// Up to `limit` bytes of a small file; false when it cannot be read.
bool read_small_file(const std::string& path, std::string& contents, size_t limit = 4096);

// Loopback TCP, with every wait bounded.
using Socket = intptr_t;
constexpr Socket no_socket = -1;
Socket connect_loopback(uint16_t port, int timeout_ms);
bool send_all(Socket socket, const void* data, size_t size, int timeout_ms);
enum class Received { complete, timed_out, failed };
Received receive_all(Socket socket, void* data, size_t size, int timeout_ms);
void close_socket(Socket socket);

} // namespace dosvm::platform
