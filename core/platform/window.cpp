// The parts of the window interface that only read or write the window
// record, and the steps every system takes in the same order; the system
// calls themselves are in window_sdl.cpp and window_win32.cpp.

#include "core/platform/window.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/platform/frame_pacing.h"
#include "core/platform/log.h"
#include "core/platform/window_input.h"
#include "core/platform/window_state.h"
#include "core/platform/window_system.h"

namespace quorin::core::platform {

// The record is built on first use and outlives any one window, so flags and hooks can be set
// before the first opening.
WindowState& TheWindow() {
    static WindowState w;
    return w;
}

namespace {

// A close request read by any frame, kept until TakeCloseRequest sees it.
bool gCloseKept = false;

// closeRequested lasts one frame, because the next read overwrites it. Copying a true answer into
// gCloseKept lets a loop that did not make this read still learn of it. PresentAndPoll and
// PollFrameInput both read through here for that reason.
bool ReadAndKeepClose(WindowState& w) {
    const bool close = ReadFrameInput(w, window_os::Events());
    if (close) gCloseKept = true;
    return close;
}

}  // namespace

namespace native {

void SetResizeHook(std::function<void(int, int)> hook) { TheWindow().resizeHook = std::move(hook); }

void SetPresentHook(std::function<void(bool)> hook) { TheWindow().presentHook = std::move(hook); }

void Close() {
    // The test is on initialised, not ready, so a window whose opening has not reached
    // StartPresenting is torn down too, and a second Close does nothing.
    if (!TheWindow().initialised) return;
    window_os::TearDown();
    LogMessage(LogLevel::Info, "Window closed successfully");
}

bool PresentAndPoll() {
    WindowState& w = TheWindow();
    // Without a ready window the answer is true, the same as CloseRequested gives, so a loop
    // waiting for a close ends.
    if (!w.ready) return true;
    if (w.presentHook) {
        w.presentHook((w.flags & window_flag::VSync) != 0);
    } else {
        window_os::SwapBuffers();
    }
    // The frame timer ends the frame before the input read, because that read may sleep until an
    // event arrives.
    TheFrameTimer().EndFrame();
    return ReadAndKeepClose(w);
}

}  // namespace native

// Only the flag word changes here. On an open window nothing is applied, and AddWindowFlags would
// then take the bit as already set and skip it.
void RequestWindowFlags(unsigned bits) { TheWindow().flags |= bits; }

bool WindowFlagSet(unsigned bits) { return (TheWindow().flags & bits) != 0; }

void RequestColourOnlyBuffers(bool colourOnly) { TheWindow().colourOnly = colourOnly; }

bool ColourOnlyBuffersRequested() { return TheWindow().colourOnly; }

bool WindowReady() { return TheWindow().ready; }

int ScreenWidth() { return TheWindow().screenSize.width; }
int ScreenHeight() { return TheWindow().screenSize.height; }
int RenderWidth() { return TheWindow().renderSize.width; }
int RenderHeight() { return TheWindow().renderSize.height; }

bool WindowFocused() { return !WindowFlagSet(window_flag::Unfocused); }
bool WindowMaximized() { return WindowFlagSet(window_flag::Maximized); }
bool WindowMinimized() { return WindowFlagSet(window_flag::Minimized); }

// One device is built around the shared record, so the pointer stays the same when the window is
// closed and opened again.
InputDevice* WindowInputDevice() {
    static WindowInput device(TheWindow());
    return &device;
}

bool CloseRequested() {
    const WindowState& w = TheWindow();
    return w.ready ? w.closeRequested : true;
}

// Taking the request clears it, so several close requests read between two calls count as one.
// Without a ready window gCloseKept is left untouched.
bool TakeCloseRequest() {
    if (!TheWindow().ready) return true;
    const bool kept = gCloseKept;
    gCloseKept = false;
    return kept;
}

// The key handlers read 0 as no exit key; BeginOpen puts Escape back.
void DisableExitKey() { TheWindow().exitKey = 0; }

bool WindowResized() { return TheWindow().resized; }

void SetEventWaiting(bool wait) { TheWindow().eventWaiting = wait; }

std::vector<std::string> TakeDroppedFiles() {
    std::vector<std::string> files = std::move(TheWindow().droppedFiles);
    // A moved-from vector has no guaranteed contents, so the clear is what makes the list empty
    // for FilesDropped.
    TheWindow().droppedFiles.clear();
    return files;
}

bool FilesDropped() { return !TheWindow().droppedFiles.empty(); }

// Refuses before touching the record, so the window already open keeps its size and exit key. A
// side of 0 is stored as it is and is resolved later by FillScreenSize.
bool BeginOpen(WindowState& w, int width, int height) {
    if (w.initialised) {
        LogMessage(LogLevel::Warning, "WINDOW: The window is already open");
        return false;
    }
    w.exitKey = key::Escape;
    w.screenSize = {width, height};
    return true;
}

// Derives the style fields from the flag word and returns the samples per pixel to ask for: 4 with
// Multisample4x, otherwise 0.
int TakeOpenFlags(WindowState& w) {
    w.decorated = (w.flags & window_flag::Undecorated) == 0;
    w.resizable = (w.flags & window_flag::Resizable) != 0;
    // The flag word outlives Close, and these two bits describe a window's state. A Minimized bit
    // left from an earlier window could make ReadFrameInput sleep in the new one.
    w.flags &= ~(window_flag::Minimized | window_flag::Maximized);
    int samples = 0;
    // The suites that drive a whole program on a software rasteriser set
    // QUORIN_TEST_NO_MSAA=1: there four samples a pixel cost nearly half of
    // their processor time, and none of them looks at an edge's smoothing.
    // The flag is dropped, so the window and its drawing agree on one sample.
    const char* noMsaa = std::getenv("QUORIN_TEST_NO_MSAA");
    // Only the exact value "1" turns multisampling off; an unset variable or other text leaves the
    // flag alone.
    if ((w.flags & window_flag::Multisample4x) != 0 && noMsaa != nullptr &&
        std::strcmp(noMsaa, "1") == 0) {
        LogMessage(LogLevel::Info, "DISPLAY: MSAA x4 left off (QUORIN_TEST_NO_MSAA)");
        w.flags &= ~window_flag::Multisample4x;
    }
    if ((w.flags & window_flag::Multisample4x) != 0) {
        LogMessage(LogLevel::Info, "DISPLAY: Trying to enable MSAA x4");
        samples = 4;
    }
    return samples;
}

// Each side is filled on its own: 0 by 600 on a 1920 by 1080 display becomes 1920 by 600.
// displaySize must be known before this runs.
void FillScreenSize(WindowState& w) {
    if (w.screenSize.width == 0) w.screenSize.width = w.displaySize.width;
    if (w.screenSize.height == 0) w.screenSize.height = w.displaySize.height;
}

// The render size is copied from the screen size, so FillScreenSize has to come first or a side of
// 0 would be carried over.
void StartPresenting(WindowState& w) {
    w.ready = true;
    w.swapInterval = 0;
    w.renderSize = w.screenSize;
    // The interval is set to 0 outright, so that without the VSync flag the window does not depend
    // on the system's default.
    window_os::SetSwapInterval(0);
    if ((w.flags & window_flag::VSync) != 0) {
        w.swapInterval = 1;
        window_os::SetSwapInterval(1);
        LogMessage(LogLevel::Info, "DISPLAY: Trying to enable VSYNC");
    }
    LogMessage(LogLevel::Info, "DISPLAY: Device initialized successfully");
    LogMessage(LogLevel::Info, "    > Display size: %i x %i", w.displaySize.width,
               w.displaySize.height);
    LogMessage(LogLevel::Info, "    > Screen size:  %i x %i", w.screenSize.width,
               w.screenSize.height);
    LogMessage(LogLevel::Info, "    > Render size:  %i x %i", w.renderSize.width,
               w.renderSize.height);
}

// Works from renderSize, which must be set by now. A 1280 by 720 window in a 1920 by 1080 area at
// (0, 0) lands at (320, 180).
void CenterInArea(const WindowState& w, int areaX, int areaY, int areaWidth, int areaHeight, int& x,
                  int& y) {
    x = areaX + (areaWidth - w.renderSize.width) / 2;
    y = areaY + (areaHeight - w.renderSize.height) / 2;
    // A window larger than the area would start before its edge: 2000 wide in 1920 gives -40,
    // which is raised to the area's left side so the top-left corner stays inside.
    if (x < areaX) x = areaX;
    if (y < areaY) y = areaY;
}

void GoLive(WindowState& w) {
    if ((w.flags & window_flag::Hidden) == 0)
        window_os::ShowAndFocus((w.flags & window_flag::Unfocused) == 0);
    // The input handlers drop events until live is set, so whatever arrives while the window is
    // being shown does not count as input.
    w.live = true;
    w.applyCursor = window_os::ApplyCursor;
}

// Clears the close answers last, so a request left from an earlier window does not end the new one
// at once.
void EndOpen(WindowState& w) {
    TheFrameTimer().Opened();
    w.closeRequested = false;
    gCloseKept = false;
}

// Returns false so that an opening step can fail and clean up in one statement. A null reason
// skips the log line but still tears down.
bool FailOpen(const char* reason) {
    if (reason != nullptr) LogMessage(LogLevel::Warning, "%s", reason);
    window_os::TearDown();
    return false;
}

void PollFrameInput() {
    WindowState& w = TheWindow();
    // The answer is dropped here but not lost: it stays in closeRequested until the next read and
    // in gCloseKept until it is taken.
    if (w.ready) ReadAndKeepClose(w);
}

void AddWindowFlags(unsigned bits) {
    WindowState& w = TheWindow();
    if (!window_os::HasWindow()) return;
    // A bit is acted on only when it was passed in and is not yet in the flag word, so adding a
    // flag twice makes no second system call.
    auto asked = [&](unsigned bit) { return (bits & bit) != 0 && (w.flags & bit) == 0; };
    if (asked(window_flag::VSync)) {
        w.swapInterval = 1;
        window_os::SetSwapInterval(1);
        w.flags |= window_flag::VSync;
    }
    if (asked(window_flag::Resizable)) {
        if (!w.resizable) {
            // The field is changed before Restyle because Restyle is handed the record and needs
            // the new value in it.
            w.resizable = true;
            window_os::Restyle(w);
        }
        w.flags |= window_flag::Resizable;
    }
    if (asked(window_flag::Undecorated)) {
        if (w.decorated) {
            w.decorated = false;
            window_os::Restyle(w);
        }
        w.flags |= window_flag::Undecorated;
    }
    if (asked(window_flag::Hidden)) {
        window_os::Hide();
        w.flags |= window_flag::Hidden;
    }
    if (asked(window_flag::RunMinimized)) w.flags |= window_flag::RunMinimized;
    // The flag word is left unchanged here, so it keeps telling what the window was opened with.
    if (asked(window_flag::Multisample4x))
        LogMessage(LogLevel::Warning,
                   "WINDOW: MSAA can only be configured before window initialization");
}

void RemoveWindowFlags(unsigned bits) {
    WindowState& w = TheWindow();
    if (!window_os::HasWindow()) return;
    // The mirror of the test in AddWindowFlags: only bits that are set now are taken off.
    auto asked = [&](unsigned bit) { return (bits & bit) != 0 && (w.flags & bit) != 0; };
    if (asked(window_flag::VSync)) {
        w.swapInterval = 0;
        window_os::SetSwapInterval(0);
        w.flags &= ~window_flag::VSync;
    }
    if (asked(window_flag::Resizable)) {
        if (w.resizable) {
            w.resizable = false;
            window_os::Restyle(w);
        }
        w.flags &= ~window_flag::Resizable;
    }
    if (asked(window_flag::Hidden)) {
        // Showing a hidden window also brings it to the front with the focus.
        window_os::ShowAndFocus(true);
        w.flags &= ~window_flag::Hidden;
    }
    if (asked(window_flag::Undecorated)) {
        if (!w.decorated) {
            w.decorated = true;
            window_os::Restyle(w);
        }
        w.flags &= ~window_flag::Undecorated;
    }
    if (asked(window_flag::RunMinimized)) w.flags &= ~window_flag::RunMinimized;
    if (asked(window_flag::Multisample4x))
        LogMessage(LogLevel::Warning,
                   "WINDOW: MSAA can only be configured before window initialization");
}

}  // namespace quorin::core::platform
