#pragma once
// The application's input device: owns no state and forwards every question to
// whichever device is installed (the window's own device in a windowed
// program, a virtual device in tests). User interfaces read input only here.

#include "core/foundation/math_types.h"
#include "core/platform/input_device.h"

namespace quorin::core::platform {

// The one forwarding device of the process. Main thread only.
InputDevice& ApplicationInput();
// Makes `device` the target; null, or the application device itself, leaves it
// without one. The caller keeps the device alive until it installs another.
void InstallApplicationInput(InputDevice* device);

}  // namespace quorin::core::platform

namespace quorin::core {

inline bool KeyPressed(int key) { return platform::ApplicationInput().KeyPressed(key); }
inline bool MouseDown(int button) { return platform::ApplicationInput().MouseButtonDown(button); }
inline bool MousePressed(int button) {
    return platform::ApplicationInput().MouseButtonPressed(button);
}
inline Vector2 MousePosition() { return platform::ApplicationInput().MousePosition(); }
inline Vector2 MouseDelta() { return platform::ApplicationInput().MouseDelta(); }
inline int NextCharacter() { return platform::ApplicationInput().NextCharacter(); }
inline void SetCursorShape(int shape) { platform::ApplicationInput().SetCursorShape(shape); }

}  // namespace quorin::core
