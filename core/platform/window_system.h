#pragma once
// Internal to the window layer: the steps of opening, presenting and changing
// the window that are the same on every system (window.cpp), and the few
// system calls they need, which each system's window file defines
// (window_sdl.cpp, window_win32.cpp). Nothing outside core/platform includes
// this header.

#include "core/platform/window_input.h"
#include "core/platform/window_state.h"

namespace quorin::core::platform {

namespace window_os {

// Defined once per system.
bool HasWindow();
// 1 waits for vertical sync, 0 does not.
void SetSwapInterval(int interval);
// Switches the frame to the record's decorated and resizable state while the
// client area keeps its place on screen.
void Restyle(const WindowState& w);
void Hide();
void ShowAndFocus(bool focus);
void SwapBuffers();
FrameEventSource& Events();
// Shows a cursor shape now when the pointer is over the client area.
void ApplyCursor(int shape);
// Frees everything the window owns and returns to a closed window; the flag
// word stays.
void TearDown();

}  // namespace window_os

// Opening, in the order every system follows. Starts an opening: false (and
// a warning) when the window is already open.
bool BeginOpen(WindowState& w, int width, int height);
// Takes the frame and size state from the flag word; the multisample count
// the flags ask for (4 or 0).
int TakeOpenFlags(WindowState& w);
// A size of 0 asked at opening is the display's.
void FillScreenSize(WindowState& w);
// The window is ready to draw: swap interval from the flags, and the sizes
// logged.
void StartPresenting(WindowState& w);
// The top-left corner that centres the render size in an area, kept inside it.
void CenterInArea(const WindowState& w, int areaX, int areaY, int areaWidth, int areaHeight, int& x,
                  int& y);
// Shows the window unless hidden was asked, and lets events reach the record.
void GoLive(WindowState& w);
// The frame clock starts and no close is pending.
void EndOpen(WindowState& w);
// Logs `reason` (when not null) as a warning, tears down and returns false.
bool FailOpen(const char* reason);

}  // namespace quorin::core::platform
