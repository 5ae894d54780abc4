// SPDX-License-Identifier: MIT
// The few Windows types and USER functions that Wardmon's mailbox link uses, for its native
// build under the fuzz target, which supplies the functions and records every alert box.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int BOOL;
typedef unsigned int UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
typedef struct NativeWindow* HWND;
typedef struct NativeInstance* HINSTANCE;
typedef void* TIMERPROC;

#define WINAPI
#define CALLBACK
#define TRUE 1
#define FALSE 0
#define MB_OK 0x0000
#define MB_ICONEXCLAMATION 0x0030

int MessageBox(HWND hWnd, const char* lpText, const char* lpCaption, UINT uType);
BOOL MessageBeep(UINT uType);
uintptr_t SetTimer(HWND hWnd, uintptr_t nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, uintptr_t uIDEvent);
int wsprintf(char* buffer, const char* format, ...);
