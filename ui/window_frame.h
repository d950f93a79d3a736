#pragma once
// Window placement for programs that draw their own title bar: maximising by
// covering the monitor's work area on an undecorated window, borderless
// fullscreen, and the normal rectangle to return to. Main thread only.

#include "core/foundation/math_types.h"

namespace quorin::editor {

// The window calls the frame and the splash make. By default they go to the
// platform window; tests install a recording stand-in.
class WindowPlatform {
public:
    virtual ~WindowPlatform() = default;

    virtual Vector2 WindowPosition();
    virtual int ScreenWidth();
    virtual int ScreenHeight();
    virtual void ResizeWindow(int width, int height);
    virtual void PlaceWindow(int x, int y);
    virtual bool WindowMaximized();
    virtual void Maximize();
    virtual void Restore();
    virtual void AddWindowFlags(unsigned flags);
    virtual void RemoveWindowFlags(unsigned flags);
    // The monitor nearest the window, or its work area; false when unknown.
    virtual bool MonitorArea(bool workArea, int& x, int& y, int& width, int& height);
    virtual int MonitorCount();
    virtual int CurrentMonitor();
    virtual Vector2 MonitorPosition(int index);
    virtual int MonitorWidth(int index);
    virtual int MonitorHeight(int index);
};

// The installed stand-in, or the platform window.
WindowPlatform& ActiveWindowPlatform();
// Null restores the platform window. The caller keeps it alive while installed.
void InstallWindowPlatform(WindowPlatform* platform);

struct WindowFrame {
    bool maximized = false;     // maximised by the program (custom frame)
    bool inFullscreen = false;  // borderless fullscreen is on
    bool wasMaximized = false;  // the system had it maximised when fullscreen began
    Rectangle saved;            // normal position and size to return to

    // The monitor holding the window, or its work area; the current
    // monitor's whole rectangle when the system cannot tell. Always true.
    static bool MonitorRect(bool workArea, int& x, int& y, int& w, int& h);
    // Resizes first, then moves.
    static void Apply(int x, int y, int w, int h);

    // Stores the window's rectangle unless maximised or in fullscreen.
    void Remember();
    // Returns the window to `saved`.
    void Restore();
    void ToggleMaximize(bool customFrame);
    void SwitchFullscreen(bool customFrame);
    // True in fullscreen; else the program's or the system's maximised state.
    bool Maximized(bool customFrame) const;
};

}  // namespace quorin::editor
