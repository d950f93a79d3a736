#pragma once
// For suites that drive a real program's window under the X display: the
// close request a window manager sends when the person closes the window
// (WM_DELETE_WINDOW), for a window id as xdotool prints it. Needs X11 linked.

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

namespace quorin::test {

// Sends it to `window` on an open display; false when it could not be sent.
inline bool AskToClose(::Display* display, ::Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return sent != 0;
}

// The same on a display of its own. False when the display or the window id
// could not be used.
inline bool AskWindowToClose(const std::string& windowId) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(windowId.c_str(), &end, 10);
    if (id == 0 || end == windowId.c_str()) return false;
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const bool sent = AskToClose(display, id);
    XCloseDisplay(display);
    return sent;
}

}  // namespace quorin::test
