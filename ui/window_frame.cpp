/*
 * Moves the window between its normal, maximised and fullscreen rectangles, with the window calls
 * going through one replaceable object. WindowPlatform forwards to the platform layer, and
 * ActiveWindowPlatform chooses between an installed object and that default. With a custom frame,
 * WindowFrame tracks maximising itself in `maximized`; without one it asks the system. Both
 * toggles call Remember before Apply changes the window, because Restore later returns to the
 * rectangle stored in `saved`.
 */
#include "ui/window_frame.h"

#include "core/platform/monitors.h"
#include "core/platform/window.h"

namespace quorin::editor {

namespace platform = quorin::core::platform;

namespace {
WindowPlatform* installedPlatform = nullptr;
constexpr unsigned kUndecorated = platform::window_flag::Undecorated;
}  // namespace

Vector2 WindowPlatform::WindowPosition() { return platform::WindowPosition(); }
int WindowPlatform::ScreenWidth() { return platform::ScreenWidth(); }
int WindowPlatform::ScreenHeight() { return platform::ScreenHeight(); }
void WindowPlatform::ResizeWindow(int width, int height) { platform::ResizeWindow(width, height); }
void WindowPlatform::PlaceWindow(int x, int y) { platform::PlaceWindow(x, y); }
bool WindowPlatform::WindowMaximized() { return platform::WindowMaximized(); }
void WindowPlatform::Maximize() { platform::Maximize(); }
void WindowPlatform::Restore() { platform::Restore(); }
void WindowPlatform::AddWindowFlags(unsigned flags) { platform::AddWindowFlags(flags); }
void WindowPlatform::RemoveWindowFlags(unsigned flags) { platform::RemoveWindowFlags(flags); }
bool WindowPlatform::MonitorArea(bool workArea, int& x, int& y, int& width, int& height) {
    return platform::MonitorArea(platform::NativeHandle(), workArea, &x, &y, &width, &height);
}
int WindowPlatform::MonitorCount() { return platform::MonitorCount(); }
int WindowPlatform::CurrentMonitor() { return platform::CurrentMonitor(); }
Vector2 WindowPlatform::MonitorPosition(int index) { return platform::MonitorPosition(index); }
int WindowPlatform::MonitorWidth(int index) { return platform::MonitorWidth(index); }
int WindowPlatform::MonitorHeight(int index) { return platform::MonitorHeight(index); }

// The installed pointer is looked up on each call, so a change takes effect at the next call; a
// reference kept from earlier would still name the old object.
WindowPlatform& ActiveWindowPlatform() {
    static WindowPlatform system;
    return installedPlatform ? *installedPlatform : system;
}

void InstallWindowPlatform(WindowPlatform* platform) { installedPlatform = platform; }

bool WindowFrame::MonitorRect(bool workArea, int& x, int& y, int& w, int& h) {
    WindowPlatform& p = ActiveWindowPlatform();
    if (p.MonitorArea(workArea, x, y, w, h)) return true;
    // This fallback ignores `workArea`, so a window maximised through it covers the whole monitor.
    const int monitor = p.CurrentMonitor();
    const Vector2 position = p.MonitorPosition(monitor);
    x = static_cast<int>(position.x);
    y = static_cast<int>(position.y);
    w = p.MonitorWidth(monitor);
    h = p.MonitorHeight(monitor);
    return true;
}

void WindowFrame::Apply(int x, int y, int w, int h) {
    WindowPlatform& p = ActiveWindowPlatform();
    p.ResizeWindow(w, h);
    p.PlaceWindow(x, y);
}

void WindowFrame::Remember() {
    // In these states the window's rectangle is not its normal one, and storing it would leave
    // nothing to return to.
    if (maximized || inFullscreen) return;
    WindowPlatform& p = ActiveWindowPlatform();
    const Vector2 position = p.WindowPosition();
    saved = {position.x, position.y, static_cast<float>(p.ScreenWidth()),
             static_cast<float>(p.ScreenHeight())};
}

void WindowFrame::Restore() {
    Apply(static_cast<int>(saved.x), static_cast<int>(saved.y), static_cast<int>(saved.width),
          static_cast<int>(saved.height));
}

void WindowFrame::ToggleMaximize(bool customFrame) {
    if (inFullscreen) return;
    WindowPlatform& p = ActiveWindowPlatform();
    if (!customFrame) {
        if (p.WindowMaximized())
            p.Restore();
        else
            p.Maximize();
        return;
    }
    if (maximized) {
        Restore();
        maximized = false;
        return;
    }
    int x, y, w, h;
    MonitorRect(true, x, y, w, h);
    // Must come before Apply and before `maximized` is set, or the normal rectangle would be lost.
    Remember();
    Apply(x, y, w, h);
    maximized = true;
}

// Pass the same `customFrame` when entering and when leaving: the undecorated flag is added and
// removed only without a custom frame.
void WindowFrame::SwitchFullscreen(bool customFrame) {
    WindowPlatform& p = ActiveWindowPlatform();
    int x, y, w, h;
    if (!inFullscreen) {
        if (customFrame) {
            wasMaximized = false;
            MonitorRect(false, x, y, w, h);
            Remember();  // a program-maximised window keeps its earlier rectangle
        } else {
            wasMaximized = p.WindowMaximized();
            // Restoring first makes Remember store the normal rectangle instead of the maximised
            // one.
            if (wasMaximized) p.Restore();
            MonitorRect(false, x, y, w, h);
            Remember();
            p.AddWindowFlags(kUndecorated);
        }
        Apply(x, y, w, h);
        inFullscreen = true;
        return;
    }
    if (!customFrame) p.RemoveWindowFlags(kUndecorated);
    inFullscreen = false;
    // A window the program had maximised goes back to covering the work area, which is queried
    // afresh, and `saved` stays untouched for the later un-maximise.
    if (maximized) {
        MonitorRect(true, x, y, w, h);
        Apply(x, y, w, h);
    } else {
        Restore();
    }
    // Comes after Restore, so the system maximises from the normal rectangle and can return to it.
    if (!customFrame && wasMaximized) p.Maximize();
}

bool WindowFrame::Maximized(bool customFrame) const {
    if (inFullscreen) return true;
    return customFrame ? maximized : ActiveWindowPlatform().WindowMaximized();
}

}  // namespace quorin::editor
