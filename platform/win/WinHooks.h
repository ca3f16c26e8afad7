#pragma once
// Window hooks of "USER32.DLL": a WH_CALLWNDPROC hook of the program's (one) thread is told of
// the messages its windows get about their place and showing: WM_WINDOWPOSCHANGED when a window
// moves or changes its size, WM_SHOWWINDOW (wParam TRUE or FALSE) when it shows or hides. The
// hook runs after the window took the change, synchronously, on the thread of the windows.
#include "platform/win/WinWindow.h"

enum : int { WH_CALLWNDPROC = 4 };
enum : int { HC_ACTION = 0 };

struct CWPSTRUCT {
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
};

struct HHOOK__;
using HHOOK = HHOOK__*;
// lParam points to the CWPSTRUCT of the message; the result goes back to the caller.
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

// Only WH_CALLWNDPROC hooks (any module, thread 0 or the current one) are made; else null. The
// hook set last runs first and passes the call on with CallNextHookEx.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, void* module, DWORD threadId);
// FALSE for a hook that is not set.
BOOL UnhookWindowsHookEx(HHOOK hook);
// Calls the hook set before `hook`; 0 when there is none.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
