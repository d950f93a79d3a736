#pragma once
// Internal to the window layer: everything the window knows that is not a
// system handle, in one record, so the rules that change it (window_input.cpp)
// are the same on every system and can be exercised without a display. The
// system side (window_sdl.cpp) owns the handles and feeds events in.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/platform/input_device.h"
#include "core/platform/input_frame_state.h"

namespace quorin::core::platform {

struct ClientSize {
    int width = 0;
    int height = 0;
};

// A gamepad slot (0 to 3) and the controller the system gave it.
struct GamepadRecord {
    bool connected = false;
    std::int64_t deviceId = -1;  // the system's id of the controller
};

// Main thread only.
struct WindowState {
    // The flag word (window_flag bits). Reset() keeps it: a window opened
    // again keeps what the program requested.
    unsigned flags = 0;
    // RequestColourOnlyBuffers; Reset() keeps it as it keeps the flags.
    bool colourOnly = false;

    bool initialised = false;  // the system side is up
    bool ready = false;        // the window (and its context) exists
    bool live = false;         // opening finished; events now reach input, flags and hooks
    bool decorated = true;
    bool resizable = false;
    bool iconified = false;  // last minimised state seen
    bool maximized = false;  // last maximised state seen
    ClientSize lastClientSize;
    ClientSize minimumSize{-1, -1};  // -1: no limit
    ClientSize screenSize;
    ClientSize renderSize;
    ClientSize displaySize;
    int swapInterval = 0;

    bool shouldClose = false;     // a close was asked for since the last frame read
    bool closeRequested = false;  // the close request of the frame last read
    bool resized = false;         // the client size changed during the frame last read
    bool eventWaiting = false;
    int exitKey = key::Escape;  // 0: no key closes the window
    double cursorX = 0.0;
    double cursorY = 0.0;
    int cursorShape = CursorDefault;

    InputFrameState input;
    std::array<GamepadRecord, kGamepadCount> gamepads{};
    std::vector<std::string> droppedFiles;
    std::vector<std::string> pendingDrop;  // files of a drop still arriving
    bool dropping = false;

    std::function<void(int, int)> resizeHook;
    std::function<void(bool)> presentHook;
    // Set by the system side: shows a cursor shape now when the pointer is
    // over the client area.
    std::function<void(int)> applyCursor;

    // Back to a closed window; the flag word stays.
    void Reset() {
        const unsigned keep = flags;
        const bool keepColourOnly = colourOnly;
        *this = WindowState();
        flags = keep;
        colourOnly = keepColourOnly;
    }
};

// The process's one window record.
WindowState& TheWindow();

}  // namespace quorin::core::platform
