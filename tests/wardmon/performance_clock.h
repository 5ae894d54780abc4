// SPDX-License-Identifier: MIT
// Milliseconds of the performance counter, for the Windows helpers that time alert boxes.
#pragma once

#include <windows.h>

inline double now_ms() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return 1000.0 * double(counter.QuadPart) / double(frequency.QuadPart);
}
