// SPDX-License-Identifier: MIT
// A virtual DOS machine private to a test, so that no test meets another's (or a user's).
//
//   PrivateMachine  a machine directory of its own for the programs a test starts: pass
//       options() (or path() as RunOptions::machine_directory / WARDEN_DOSVM) to them; the
//       directory goes with the object.
//   process_machine()  the machine of the test process itself. The machine client keeps the
//       first machine it opens for the life of the process, so this one is made once, put into
//       WARDEN_DOSVM before anything opens a machine, and removed at exit. Every in-process
//       test that opens the machine calls it first (in its fixture's SetUp).
#pragma once

#include "files.h"
#include "process.h"

#include <string>

class PrivateMachine {
  public:
    PrivateMachine() = default;
    PrivateMachine(const PrivateMachine&) = delete;
    PrivateMachine& operator=(const PrivateMachine&) = delete;

    // Where WARDEN_DOSVM points: a name inside the private directory, which the first program
    // to open it creates.
    std::string path() const { return directory.file("machine"); }
    RunOptions options() const;

    TempDirectory directory;
};

const std::string& process_machine();
