// SPDX-License-Identifier: MIT
// The formatted-output cases that the DOS run-time library must render exactly as the host C
// library does: FORMAT_CASE(format, arguments...), one line of output each, cut at the line
// buffer of 200 bytes on both sides.
#pragma once

#define FORMAT_CASES                                                                               \
    FORMAT_CASE("%s|%c|%c", "text", 'A', 0xDB)                                                     \
    FORMAT_CASE("%2d|%2d|%2d|%2d", 1, 10, 123, -5)                                                 \
    FORMAT_CASE("%-12.12s|%-12.12s|%-12.12s", "", "AUTOEXEC.BAT", "LONGER_THAN_12")                \
    FORMAT_CASE("%-65.65s|", "Contact a Software Engineer for Help.")                              \
    FORMAT_CASE("%-*.*s|%-*.*s|", 12, 12, "ABC", 40, 40,                                           \
                "a text of more than forty characters, cut at forty")                              \
    FORMAT_CASE("%d|%d|%i|%u", 0, -2147483647 - 1, 2147483647, 4294967295u)                        \
    FORMAT_CASE("%x|%X|%04X|%o|%lu", 0xfbffu, 0xfbffu, 0x1Fu, 8u, 123456789ul)                     \
    FORMAT_CASE("%5s|%-5s|%.2s|%5.1s|", "ab", "ab", "abc", "abc")                                  \
    FORMAT_CASE("%05d|%-5d|%+d|% d|%.3d|%.0d|", -42, 42, 7, 7, 5, 0)                               \
    FORMAT_CASE("%*d|%*d|%%|100%%", 6, 12, -6, 12)                                                 \
    FORMAT_CASE("%-*s|", 250, "a line longer than the line buffer, cut at its end")
