#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the module settings that wardmon.def gives the linked program: the two exports by
# name and ordinal, the heap and the stack.
set -euo pipefail
exe=$1
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
fail() {
    echo "wardmon.exe: $1" >&2
    exit 1
}

# objdump lists the exports as "[index] NAME"; the ordinal is the export base (1) plus index.
grep -Eq '^\s+\[ *0\] MAINWNDPROC$' <<<"$headers" || fail "MAINWNDPROC is not export 1"
grep -Eq '^\s+\[ *1\] ABOUT$' <<<"$headers" || fail "ABOUT is not export 2"
grep -Eq '^Ordinal Base\s+1$' <<<"$headers" || fail "the export ordinals do not start at 1"
grep -Eq '^SizeOfStackReserve\s+0*100000$' <<<"$headers" || fail "the stack is not 1 MiB"
grep -Eq '^SizeOfHeapReserve\s+0*400$' <<<"$headers" || fail "the heap is not 1024 bytes"
echo "wardmon.exe: exports MAINWNDPROC @1 and ABOUT @2, heap 1024 bytes, stack 1 MiB"
