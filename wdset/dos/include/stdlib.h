// SPDX-License-Identifier: MIT
// The end of the program: exit, and atexit for the platform code that must act before it.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Runs the functions given to atexit, latest first, then ends the program through DOS with the
// status as its exit code (ERRORLEVEL).
__attribute__((noreturn)) void exit(int status);
// 0 when the function was registered, -1 when the table of 8 is full.
int atexit(void (*function)(void));

#ifdef __cplusplus
}
#endif
