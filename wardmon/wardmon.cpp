// SPDX-License-Identifier: MIT
// Wardmon: the icon window around the mailbox link to the ORRA TSR (mailbox_link.cpp).
#include "wardmon.h"

// ---- Program state ----

HINSTANCE hInst;
char szName[] = "ORRAMem";

// ---- The window ----

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    (void)lpCmdLine;
    MSG msg;
    // A copy started with a previous instance relies on the window class that one registered;
    // Win32 passes NULL here, so each process registers its own.
    if (!hPrevInstance && !InitApplication(hInstance))
        return 0;
    if (!InitInstance(hInstance, nCmdShow))
        return 0;
    while (GetMessage(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return (int)msg.wParam;
}

BOOL InitApplication(HINSTANCE hInstance) {
    WNDCLASS wc;
    wc.style = 0;
    wc.lpfnWndProc = MainWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIcon(hInstance, "IconScare");
    wc.hCursor = LoadCursor(NULL, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszMenuName = "WardmonMenu";
    wc.lpszClassName = "WardmonWClass";
    return RegisterClass(&wc) != 0;
}

BOOL InitInstance(HINSTANCE hInstance, int nCmdShow) {
    (void)nCmdShow;
    int xClient, yClient;
    hInst = hInstance;
    SizeWindow(&xClient, &yClient);
    // wardmon_command finds the window by this class and title together, so both must match its
    // constants. WM_CREATE arrives inside this call, so the mailbox link has been tried before it
    // returns.
    HWND hWnd = CreateWindow("WardmonWClass", "DODIZAREVUZ", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, xClient, yClient, NULL, NULL, hInstance, NULL);
    if (!hWnd)
        return FALSE;
    ShowWindow(hWnd, SW_SHOWMINNOACTIVE);
    return TRUE;
}

// Sizes the window for 35 average characters by 20 text lines plus borders: with characters 8 wide
// and a border of 1, the width is 35 * 8 + 2 = 282.
void SizeWindow(int* pxClient, int* pyClient) {
    const int xSize = 35, ySize = 20;
    TEXTMETRIC tm;
    HDC hIC = CreateIC("DISPLAY", NULL, NULL, NULL);
    GetTextMetrics(hIC, &tm);
    DeleteDC(hIC);
    *pxClient = xSize * tm.tmAveCharWidth + 2 * GetSystemMetrics(SM_CXBORDER);
    *pyClient = ySize * (tm.tmHeight + tm.tmExternalLeading) + 2 * GetSystemMetrics(SM_CYBORDER);
}

static void AboutCommand(HWND hWnd) {
    DLGPROC lpProcAbout = MakeProcInstance(About, hInst);
    DialogBox(hInst, "AboutBox", hWnd, lpProcAbout);
    (void)FreeProcInstance(lpProcAbout); // Win32 binds no instance thunk: nothing to free
}

static void RequestCommand(HWND hWnd) {
    // Real mode is tested first: there OpenMailbox returns before the handshake, so
    // nHandler_Installed is 0 as well and the second message would give the wrong reason.
    if (!(dWinFlags & WF_PMODE)) {
        MessageBox(hWnd, "Not available in real mode", szName, MB_OK);
    } else if (nHandler_Installed == 0) {
        MessageBox(hWnd, "ORRA TSR is not installed", szName, MB_OK);
    } else {
        BumpMailbox();
        InvalidateRect(hWnd, NULL, TRUE);
    }
}

extern "C" LRESULT CALLBACK MainWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        OpenMailbox(hWnd);
        return 0;
    case WM_QUERYOPEN:
        return 0; // the icon is never opened
    case WM_TIMER:
        // An alert box runs its own message loop, so more timer messages can arrive before this
        // call returns; the 255 in byte 0 keeps them from showing the same alert twice.
        PollMailbox(hWnd);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDM_ABOUT) {
            AboutCommand(hWnd);
            return 0;
        }
        if (LOWORD(wParam) == IDM_REQUEST) {
            RequestCommand(hWnd);
            return 0;
        }
        break;
    case WM_DESTROY:
        // The window still exists during WM_DESTROY, so its timer can be killed by handle.
        CloseMailbox(hWnd);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hWnd, message, wParam, lParam);
}

extern "C" INT_PTR CALLBACK About(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        // Esc and the dialog's close box arrive as IDCANCEL.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, TRUE);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
