// SPDX-License-Identifier: MIT
// From the DOS start-up to wdset_main: the program path from the environment block, the
// arguments from the command tail in the PSP, and the end through INT 21h AH=4Ch.
#include "command_line.h"
#include "dos_calls.h"

#include <stdlib.h>

namespace {

const uint16_t PSP_ENVIRONMENT = 0x2C;
const uint16_t PSP_TAIL_LENGTH = 0x80;
const uint16_t PSP_TAIL = 0x81;
const int TAIL_SIZE = 127;
const int PATH_SIZE = 128;
const int MAX_ARGUMENTS = 64;
const int EXIT_HANDLER_SLOTS = 8;

char program_path[PATH_SIZE];
char tail[TAIL_SIZE + 1];
char* arguments[MAX_ARGUMENTS + 1];
void (*exit_handlers[EXIT_HANDLER_SLOTS])();
int exit_handler_count = 0;

// The environment block is a run of NUL-ended strings closed by an empty one; behind it come a
// word (the count of further strings, 1 since DOS 3.0) and the program's full path.
void read_program_path(uint16_t psp) {
    uint16_t environment = far_read16(psp, PSP_ENVIRONMENT);
    uint16_t at = 0;
    while (far_read8(environment, at) != 0) {
        while (far_read8(environment, at) != 0) {
            ++at;
        }
        ++at;
    }
    at += 3;
    int length = 0;
    while (length < PATH_SIZE - 1 && far_read8(environment, uint16_t(at + length)) != 0) {
        program_path[length] = char(far_read8(environment, uint16_t(at + length)));
        ++length;
    }
    program_path[length] = '\0';
}

// Splits the command tail at blanks and tabs, as the DOS start-up of the original did.
int split_tail(uint16_t psp) {
    int length = far_read8(psp, PSP_TAIL_LENGTH);
    if (length > TAIL_SIZE) {
        length = TAIL_SIZE;
    }
    far_copy_in(tail, psp, PSP_TAIL, uint16_t(length));
    tail[length] = '\0';
    int count = 0;
    arguments[count++] = program_path;
    for (int i = 0; i < length && count < MAX_ARGUMENTS;) {
        while (i < length && (tail[i] == ' ' || tail[i] == '\t' || tail[i] == '\r')) {
            tail[i++] = '\0';
        }
        if (i < length) {
            arguments[count++] = &tail[i];
        }
        while (i < length && tail[i] != ' ' && tail[i] != '\t' && tail[i] != '\r') {
            ++i;
        }
    }
    arguments[count] = nullptr;
    return count;
}

} // namespace

extern "C" {

__attribute__((noreturn)) void dos_start(uint32_t psp) {
    read_program_path(uint16_t(psp));
    int count = split_tail(uint16_t(psp));
    exit(wdset_main(count, arguments));
}

int atexit(void (*function)()) {
    if (exit_handler_count == EXIT_HANDLER_SLOTS) {
        return -1;
    }
    exit_handlers[exit_handler_count++] = function;
    return 0;
}

void exit(int status) {
    while (exit_handler_count > 0) {
        exit_handlers[--exit_handler_count]();
    }
    dos_call(uint16_t(0x4C00 | (status & 0xFF)), 0, 0, 0);
    __builtin_unreachable();
}
}
