// The parts of the window interface that only read or write the window
// record; everything that talks to the system is in window_sdl.cpp.

#include "core/platform/window.h"

#include <utility>

#include "core/platform/window_input.h"
#include "core/platform/window_state.h"

namespace quorin::core::platform {

WindowState& TheWindow() {
    static WindowState w;
    return w;
}

namespace native {

void SetResizeHook(std::function<void(int, int)> hook) { TheWindow().resizeHook = std::move(hook); }

void SetPresentHook(std::function<void(bool)> hook) { TheWindow().presentHook = std::move(hook); }

}  // namespace native

void RequestWindowFlags(unsigned bits) { TheWindow().flags |= bits; }

bool WindowFlagSet(unsigned bits) { return (TheWindow().flags & bits) != 0; }

bool WindowReady() { return TheWindow().ready; }

int ScreenWidth() { return TheWindow().screenSize.width; }
int ScreenHeight() { return TheWindow().screenSize.height; }
int RenderWidth() { return TheWindow().renderSize.width; }
int RenderHeight() { return TheWindow().renderSize.height; }

bool WindowFocused() { return !WindowFlagSet(window_flag::Unfocused); }
bool WindowMaximized() { return WindowFlagSet(window_flag::Maximized); }
bool WindowMinimized() { return WindowFlagSet(window_flag::Minimized); }

InputDevice* WindowInputDevice() {
    static WindowInput device(TheWindow());
    return &device;
}

bool CloseRequested() {
    const WindowState& w = TheWindow();
    return w.ready ? w.closeRequested : true;
}

void DisableExitKey() { TheWindow().exitKey = 0; }

bool WindowResized() { return TheWindow().resized; }

void SetEventWaiting(bool wait) { TheWindow().eventWaiting = wait; }

std::vector<std::string> TakeDroppedFiles() {
    std::vector<std::string> files = std::move(TheWindow().droppedFiles);
    TheWindow().droppedFiles.clear();
    return files;
}

bool FilesDropped() { return !TheWindow().droppedFiles.empty(); }

}  // namespace quorin::core::platform
