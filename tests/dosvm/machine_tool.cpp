// SPDX-License-Identifier: MIT
// A program of the machine for the tests: it reads and writes machine memory and issues
// interrupt calls from a process of its own. Built for Linux and, with MinGW, for Wine.
//   machine_tool peek LINEAR             prints the byte at LINEAR
//   machine_tool poke LINEAR VALUE       writes the byte
//   machine_tool echo LINEAR             prints "ready", waits (2 s at most) until the byte at
//                                        LINEAR is not 0, then writes that value + 1 at
//                                        LINEAR + 1
//   machine_tool call N AX BX CX DX SI DI  issues INT N and prints the six registers
//   machine_tool allocate OWNER TAG SIZE COUNT  takes COUNT blocks under TAG0, TAG1, ...
//                                        and prints their segments
//   machine_tool series N AX COUNT GAP   issues INT N with AX, AX + 1, ... COUNT times, each on a
//                                        connection of its own as every `wdset /1+` makes one,
//                                        GAP milliseconds apart (COUNT and GAP in decimal), and
//                                        prints a line for each call: its time in microseconds
//                                        and "answered" when BX came back as AX + 1 (as the test
//                                        resident answers), else "missed"
// Other numbers are hexadecimal. Exit status 2 when the machine cannot be opened (the reason on
// standard error).
#include "interrupt_call.h"
#include "machine.h"
#include "resident_link.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

unsigned long hex(const char* text) {
    return strtoul(text, nullptr, 16);
}

std::atomic_ref<uint8_t> byte_at(unsigned long address) {
    return std::atomic_ref<uint8_t>(dosvm::memory()[address]);
}

int echo(unsigned long address) {
    printf("ready\n");
    fflush(stdout);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (byte_at(address).load() == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return 1;
        std::this_thread::yield();
    }
    byte_at(address + 1).store(uint8_t(byte_at(address).load() + 1));
    return 0;
}

int call(int argc, char** argv) {
    if (argc < 9)
        return 1;
    Registers registers{};
    registers.ax = uint16_t(hex(argv[3]));
    registers.bx = uint16_t(hex(argv[4]));
    registers.cx = uint16_t(hex(argv[5]));
    registers.dx = uint16_t(hex(argv[6]));
    registers.si = uint16_t(hex(argv[7]));
    registers.di = uint16_t(hex(argv[8]));
    dosvm::call_interrupt(uint8_t(hex(argv[2])), registers);
    printf("%04x %04x %04x %04x %04x %04x\n", registers.ax, registers.bx, registers.cx,
           registers.dx, registers.si, registers.di);
    return 0;
}

int series(int argc, char** argv) {
    if (argc < 6)
        return 1;
    auto number = uint8_t(hex(argv[2]));
    auto first = uint16_t(hex(argv[3]));
    long count = atol(argv[4]);
    auto gap = std::chrono::milliseconds(atol(argv[5]));
    for (long i = 0; i < count; ++i) {
        dosvm::forget_residents();
        Registers registers{};
        registers.ax = uint16_t(first + i);
        auto start = std::chrono::steady_clock::now();
        dosvm::call_interrupt(number, registers);
        auto took = std::chrono::steady_clock::now() - start;
        printf("%lld %s\n",
               (long long)std::chrono::duration_cast<std::chrono::microseconds>(took).count(),
               registers.bx == uint16_t(registers.ax + 1) ? "answered" : "missed");
        fflush(stdout);
        std::this_thread::sleep_for(gap);
    }
    return 0;
}

int allocate(int argc, char** argv) {
    if (argc < 6)
        return 1;
    for (unsigned long i = 0; i < hex(argv[5]); ++i) {
        std::string tag = argv[3] + std::to_string(i);
        dosvm::FarPointer block = dosvm::allocate(argv[2], tag.c_str(), uint16_t(hex(argv[4])));
        printf("%04x\n", block.segment);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 1;
    std::string error;
    if (!dosvm::open_machine(error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::string command = argv[1];
    unsigned long address = argc > 2 ? hex(argv[2]) : 0;
    if (address + 1 >= dosvm::MEMORY_SIZE)
        return 1;
    if (command == "peek")
        printf("%02x\n", byte_at(address).load());
    else if (command == "poke" && argc > 3)
        byte_at(address).store(uint8_t(hex(argv[3])));
    else if (command == "echo")
        return echo(address);
    else if (command == "call")
        return call(argc, argv);
    else if (command == "series")
        return series(argc, argv);
    else if (command == "allocate")
        return allocate(argc, argv);
    else
        return 1;
    fflush(stdout);
    return 0;
}
