// SPDX-License-Identifier: MIT
// The resident side of the machine (Linux): a program that installs under a name, hooks
// interrupt vectors as a TSR does and serves the calls that reach its handlers: over a Unix
// socket in the machine directory, which only the owner's processes can reach, and over
// loopback TCP for the owner's Windows programs under Wine, where the kernel vouches for the
// caller's user and the resident proves that it knows its key.
#pragma once

#include "machine.h"
#include "registers.h"
#include "wire.h"

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace dosvm {

class Resident {
  public:
    // Runs for every call that reaches one of the resident's handlers. Returns true to answer the
    // call with `registers`, false to pass it on to the vector the handler replaced (with the
    // registers as the handler leaves them).
    using Handler = std::function<bool(uint8_t number, Registers& registers)>;

    enum class Installed { installed, already_installed, failed };

    // `name`: 1 to 15 letters, digits, '-' or '_'; it names the resident in the machine.
    explicit Resident(std::string name);
    ~Resident();
    Resident(const Resident&) = delete;
    Resident& operator=(const Resident&) = delete;

    // Opens the machine, makes sure no live copy of this resident runs, publishes the contact
    // and hooks `vectors`: each one's old value is kept in the resident's handler block in
    // machine memory and the vector set to that block. A copy that died without unhooking left
    // its handler blocks in the chain; this copy takes them over as they are. `already_installed`
    // when a live copy runs; `failed` with error() otherwise.
    Installed install(const std::vector<uint8_t>& vectors, Handler handler);
    const std::string& error() const { return error_; }

    // Moves the installed resident into the background: the calling process ends with status 0
    // once the background copy has taken over; the call returns only in the background copy,
    // which has left the terminal and the session. False (and the resident stays in the
    // foreground) when it cannot fork.
    bool detach();

    // Serves calls until a stop request arrives (over the resident's connection, from
    // stop_resident()), SIGTERM, SIGINT or SIGHUP, or request_stop(); then uninstalls. False
    // (with error()) when it stopped because it could serve no more: a listener failed for good.
    bool serve();
    // Makes serve() return soon; callable from the handler, another thread or a signal handler.
    void request_stop();

    // Puts every hooked vector back (also when another program hooked it later, by taking this
    // resident out of the chain), withdraws the contact and releases the name. The destructor
    // does it too.
    void uninstall();

    // Where the handler of a hooked vector lies in machine memory.
    FarPointer handler_address(uint8_t number) const;

  private:
    bool take_name();
    bool open_listeners();
    bool publish_contact();
    bool hook(uint8_t number);
    void unhook(uint8_t number, FarPointer address);
    wire::Reply answer(const wire::Request& request);

    std::string name_;
    std::string error_;
    Handler handler_;
    std::vector<std::pair<uint8_t, FarPointer>> hooks_;
    uint8_t key_[wire::KEY_SIZE] = {};
    intptr_t lock_ = -1;
    intptr_t loopback_ = -1;
    intptr_t private_ = -1;
    uint16_t port_ = 0;
    intptr_t wake_[2] = {-1, -1};
    bool stopping_ = false;
    bool installed_ = false;
};

// Where a stand-in serves once installed: in the background, as a TSR stays behind its prompt, or
// in the foreground, for a service manager that runs it and ends it with SIGTERM.
enum class Serving { background, foreground };

// The stand-ins' `--foreground` option of `start`, wherever it stands among the arguments: taken
// out of argv (argc lowered), and the serving it asks for.
Serving take_foreground_option(int& argc, char** argv);

// What a stand-in does to go resident, with its messages on standard error after "PROGRAM: ":
// installs `resident` with `handler` on `vectors`; once installed, `set_up()` prepares the
// program's data and says what was installed (false, with its own message, when it cannot);
// then the resident goes into the background when asked (staying in the foreground when the
// system cannot fork) and serves until it is stopped. The program's exit status: 0 after a stop,
// 1 when it was already installed (with `already_installed` as the message), could not be
// installed or set up, or stopped because it could serve no more.
int run_resident(Resident& resident, const char* program, const std::vector<uint8_t>& vectors,
                 Resident::Handler handler, const char* already_installed,
                 const std::function<bool()>& set_up, Serving serving);

// For other processes of the machine: whether a live copy of the resident runs, and the
// process id it published (0 when none runs).
bool resident_running(const char* name);
long resident_pid(const char* name);

// Asks the running copy of the resident to stop and waits until it is gone, at most
// `timeout_ms`; a copy that does not react to the request gets SIGTERM. True when none runs
// any more.
bool stop_resident(const char* name, int timeout_ms = 2000);

} // namespace dosvm
