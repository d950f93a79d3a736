#pragma once
// Internal to the Win32 side of the window layer (the `*_win32.cpp` files of
// the window, its OpenGL context, the monitors and the clipboard): the
// handles they share. Nothing outside core/platform includes this header.

#include <windows.h>

namespace quorin::core::platform::win {

// The optional DPI functions of newer systems, looked up once and kept; each
// is null where the system lacks it.
struct DpiCalls {
    BOOL(WINAPI* setProcessDpiAwarenessContext)(HANDLE) = nullptr;
    UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
    BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
    int(WINAPI* getSystemMetricsForDpi)(int, UINT) = nullptr;
    HRESULT(WINAPI* setProcessDpiAwareness)(int) = nullptr;
    HRESULT(WINAPI* getDpiForMonitor)(HMONITOR, int, UINT*, UINT*) = nullptr;
};
const DpiCalls& System();

// An entry point of a loaded module as the function type the caller names;
// null when the module or the name is missing.
template <class Function>
Function ModuleProc(HMODULE module, const char* name) {
    if (module == nullptr) return nullptr;
    FARPROC address = ::GetProcAddress(module, name);
    Function function = nullptr;
    static_assert(sizeof(function) == sizeof(address));
    __builtin_memcpy(&function, &address, sizeof(function));
    return function;
}

// The open window and the hidden helper window beside it, or null.
HWND Window();
HWND HelperWindow();

// The OpenGL context (gl_context_win32.cpp). CreateGlContext makes it on
// `window` through a dummy context on `helper`, with the pixel format closest
// to 8-bit RGBA, 24-bit depth, 8-bit stencil and `samples` (4 or 0), current
// on this thread; logs and returns false on failure. ReleaseGlContext deletes
// the context (making none current first when it is current), retires its
// identity and frees the OpenGL library; safe without a context.
bool CreateGlContext(HWND helper, HWND window, int samples);
void ReleaseGlContext();
void SwapGlWindow();
// 1 waits for vertical sync, 0 does not; only when the driver has swap control.
void SetGlSwapInterval(int interval);

// The monitor list (monitors_win32.cpp): read again at opening and on every
// display change, freed at tear-down.
void PollMonitors();
void FreeMonitors();

}  // namespace quorin::core::platform::win
