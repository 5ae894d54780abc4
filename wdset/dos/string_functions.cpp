// SPDX-License-Identifier: MIT
// String and memory functions of the run-time library. The compiler also calls memcpy and
// memset on its own for structure copies and clears.
#include <string.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    // Going through memmove makes overlapping blocks copy correctly here too, which the standard
    // does not promise for memcpy.
    return memmove(destination, source, count);
}

void* memmove(void* destination, const void* source, size_t count) {
    unsigned char* to = static_cast<unsigned char*>(destination);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    // The direction keeps overlapping source bytes from being overwritten before they are read.
    // Moving "abc" up by one must start at the end to give "aabc"; from the front it would give
    // "aaaa".
    if (to < from) {
        for (size_t i = 0; i < count; ++i) {
            to[i] = from[i];
        }
    } else {
        // i stays one above the index, since an unsigned i >= 0 would always hold.
        for (size_t i = count; i > 0; --i) {
            to[i - 1] = from[i - 1];
        }
    }
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    unsigned char* to = static_cast<unsigned char*>(destination);
    for (size_t i = 0; i < count; ++i) {
        to[i] = static_cast<unsigned char>(value);
    }
    return destination;
}

int memcmp(const void* left, const void* right, size_t count) {
    const unsigned char* a = static_cast<const unsigned char*>(left);
    const unsigned char* b = static_cast<const unsigned char*>(right);
    for (size_t i = 0; i < count; ++i) {
        // Bytes compare as unsigned, so 0x80 ranks above 0x7F.
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

size_t strlen(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

char* strncpy(char* destination, const char* source, size_t count) {
    size_t i = 0;
    for (; i < count && source[i] != '\0'; ++i) {
        destination[i] = source[i];
    }
    // Fills up to count with zeros. A source of count or more characters leaves no terminator:
    // "abcd" with count 3 gives just "abc".
    for (; i < count; ++i) {
        destination[i] = '\0';
    }
    return destination;
}

int strcmp(const char* left, const char* right) {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(left);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(right);
    // A right string that ends first differs from the nonzero *a, so its end needs no test.
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b ? 0 : (*a < *b ? -1 : 1);
}

char* strrchr(const char* text, int character) {
    const char* found = nullptr;
    for (;; ++text) {
        // Tested before the end check, so searching for 0 finds the terminator itself.
        if (*text == char(character)) {
            found = text;
        }
        if (*text == '\0') {
            return const_cast<char*>(found);
        }
    }
}
}
