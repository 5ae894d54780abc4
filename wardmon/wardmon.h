// SPDX-License-Identifier: MIT
// Wardmon: relays the alarms of the ORRA TSR, a resident DOS program that checks the boot
// sectors of diskettes, to Windows as warning boxes. The program runs as an icon; the link to
// the resident program is its mailbox in DOS memory, polled every 10 ms.
#pragma once

#include <windows.h>

#include "mailbox_link.h"
#include "menu_commands.h"

// The window.
BOOL InitApplication(HINSTANCE hInstance);
BOOL InitInstance(HINSTANCE hInstance, int nCmdShow);
void SizeWindow(int* pxClient, int* pyClient);
extern "C" LRESULT CALLBACK MainWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" INT_PTR CALLBACK About(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
