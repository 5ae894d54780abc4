// SPDX-License-Identifier: MIT
// The string and memory functions of <string.h> that WDSET and the compiler use.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* memcpy(void* destination, const void* source, size_t count);
void* memmove(void* destination, const void* source, size_t count);
void* memset(void* destination, int value, size_t count);
int memcmp(const void* left, const void* right, size_t count);
size_t strlen(const char* text);
char* strncpy(char* destination, const char* source, size_t count);
int strcmp(const char* left, const char* right);
char* strrchr(const char* text, int character);

#ifdef __cplusplus
}
#endif
