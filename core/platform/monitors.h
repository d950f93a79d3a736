#pragma once
// The monitors the window can sit on and the DPI scale of the window's
// monitor. Monitors are known while the window layer is open; main thread only.

#include <span>

#include "core/foundation/math_types.h"

namespace quorin::core::platform {

int MonitorCount();
// Index of the monitor that holds the window's centre (else the nearest
// one); 0 without monitors or window.
int CurrentMonitor();
// Top-left corner of the monitor on the desktop; (0, 0) out of range.
Vector2 MonitorPosition(int index);
// Size of the monitor's current mode in pixels; 0 out of range or unreadable.
int MonitorWidth(int index);
int MonitorHeight(int index);

// Horizontal and vertical DPI of the window's monitor over 96 (1.0 is 96
// dpi); (0, 0) without a window, (1, 1) when the system cannot tell.
Vector2 DpiScale();
// ScreenWidth and ScreenHeight times the DPI scale, truncated.
int ScreenPixelWidth();
int ScreenPixelHeight();

// A monitor's rectangle on the desktop, for NearestMonitor.
struct MonitorRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool readable = true;  // false: the mode could not be read, skip it
};

// The first area holding (x, y); else the nearest by squared distance (the
// earlier one on a tie); 0 when no area is readable.
int NearestMonitor(std::span<const MonitorRect> areas, int x, int y);

// The rectangle of the monitor nearest to the window whose native handle is
// given, in desktop pixels: its work area (without task bars and docks) when
// `workArea` is set, else the whole monitor. False, with the outs untouched,
// when the monitor cannot be read. Thread that owns the window only.
bool MonitorArea(void* nativeWindow, bool workArea, int* x, int* y, int* width, int* height);

}  // namespace quorin::core::platform
