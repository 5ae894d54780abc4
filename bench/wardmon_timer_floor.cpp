// SPDX-License-Identifier: MIT
// wardmon_timer_floor: a window with a 10 ms timer whose messages do nothing, the floor of
// what any program polling at Wardmon's rate costs under Wine. The benchmark measures its idle
// CPU time beside Wardmon's. It ends on WM_CLOSE.
#include <windows.h>

static LRESULT CALLBACK FloorWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hWnd, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    WNDCLASS wc = {};
    wc.lpfnWndProc = FloorWndProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = "TimerFloorClass";
    if (!RegisterClass(&wc))
        return 1;
    HWND hWnd = CreateWindow("TimerFloorClass", "TIMERFLOOR", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                             CW_USEDEFAULT, 100, 100, NULL, NULL, hInstance, NULL);
    if (!hWnd)
        return 1;
    ShowWindow(hWnd, SW_SHOWMINNOACTIVE);
    SetTimer(hWnd, 1, 10, NULL);
    MSG msg;
    while (GetMessage(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return 0;
}
