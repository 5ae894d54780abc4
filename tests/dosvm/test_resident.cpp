// SPDX-License-Identifier: MIT
// A resident program for the tests, with a handler of a chosen behaviour:
//   test_resident NAME MODE [--detach] VECTOR...    (vectors in hexadecimal)
// MODE answer: answers with BX = AX + 1 and CX = the interrupt number.
// MODE pass:   sets SI = 5151h and passes the call on.
// MODE hang:   never returns from the handler (until killed).
// Every call that reaches the handler counts in the resident's "calls" block (a 32-bit word).
// Prints "installed" (exit status 0 after a stop), "already installed" (status 3) or the
// error (status 2) as its first line; a resident that stops because it can serve no more prints
// why, with status 2.
#include "resident.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4)
        return 1;
    const char* name = argv[1];
    std::string mode = argv[2];
    bool detach = false;
    std::vector<uint8_t> vectors;
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--detach") == 0)
            detach = true;
        else
            vectors.push_back(uint8_t(strtoul(argv[i], nullptr, 16)));
    }

    dosvm::Resident resident(name);
    uint32_t* calls = nullptr;
    auto handler = [&](uint8_t number, Registers& registers) {
        std::atomic_ref<uint32_t>(*calls).fetch_add(1);
        if (mode == "hang") {
            for (;;)
                pause();
        }
        if (mode == "pass") {
            registers.si = 0x5151;
            return false;
        }
        registers.bx = uint16_t(registers.ax + 1);
        registers.cx = number;
        return true;
    };
    switch (resident.install(vectors, handler)) {
    case dosvm::Resident::Installed::already_installed:
        printf("already installed\n");
        return 3;
    case dosvm::Resident::Installed::failed:
        printf("%s\n", resident.error().c_str());
        return 2;
    case dosvm::Resident::Installed::installed:
        break;
    }
    calls = reinterpret_cast<uint32_t*>(dosvm::at(dosvm::allocate(name, "calls", 4)));
    printf("installed\n");
    fflush(stdout);
    if (detach && !resident.detach())
        return 4;
    if (!resident.serve()) {
        printf("%s\n", resident.error().c_str());
        return 2;
    }
    return 0;
}
