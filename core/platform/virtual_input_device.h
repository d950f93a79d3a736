#pragma once
// An input device driven by code instead of hardware, for tests and tools
// without a window. A test scripts each frame: NextFrame() starts it, the
// press, release, type, move and gamepad calls fill it, and then every reader
// sees exactly what the window's device would report for such a frame.

#include "core/foundation/math_types.h"
#include "core/platform/input_device.h"
#include "core/platform/input_frame_state.h"

namespace quorin::core::platform {

// Main thread only.
class VirtualInputDevice final : public InputDevice {
public:
    // Ends the frame being scripted and starts the next one.
    void NextFrame() { state_.BeginFrame(); }
    void Reset();

    // A key going down (queued once) or up; a press of a held key is an auto-repeat.
    void PressKey(int key) { state_.KeyEvent(key, true); }
    void ReleaseKey(int key) { state_.KeyEvent(key, false); }
    // The system's auto-repeat for a held key.
    void RepeatKey(int key);
    // A press immediately followed by a release, as Print Screen arrives:
    // queued, never held nor pressed.
    void TapKey(int key);
    void TypeCharacter(int codePoint) { state_.CharacterTyped(codePoint); }

    void PressMouseButton(int button) { state_.MouseButtonEvent(button, true); }
    void ReleaseMouseButton(int button) { state_.MouseButtonEvent(button, false); }
    void MoveMouse(Vector2 position) { state_.PointerMoved(position); }
    void ScrollWheel(float vertical, float horizontal = 0.0f) {
        state_.WheelMoved({horizontal, vertical});
    }

    // A gamepad that is not connected reads as nothing held and axes at 0; one
    // that connects rests with its sticks centred and its triggers at -1.
    void ConnectGamepad(int gamepad, bool connected);
    // Connects the gamepad when needed.
    void SetGamepadButton(int gamepad, int button, bool down);
    // Connects the gamepad when needed.
    void SetGamepadAxis(int gamepad, int axis, float value);

    // The last shape asked for, CursorDefault initially.
    int CursorShapeRequested() const { return cursorShape_; }

    bool KeyDown(int key) const override { return state_.KeyDown(key); }
    bool MouseButtonDown(int button) const override { return state_.MouseButtonDown(button); }
    bool GamepadButtonDown(int gamepad, int button) const override {
        return state_.GamepadButtonDown(gamepad, button);
    }
    float GamepadAxisValue(int gamepad, int axis) const override {
        return state_.GamepadAxisValue(gamepad, axis);
    }
    bool KeyPressed(int key) const override { return state_.KeyPressed(key); }
    bool KeyRepeated(int key) const override { return state_.KeyRepeated(key); }
    bool KeyReleased(int key) const override { return state_.KeyReleased(key); }
    bool MouseButtonPressed(int button) const override { return state_.MouseButtonPressed(button); }
    bool MouseButtonReleased(int button) const override {
        return state_.MouseButtonReleased(button);
    }
    Vector2 MousePosition() const override { return state_.MousePosition(); }
    Vector2 MouseDelta() const override { return state_.MouseDelta(); }
    float MouseWheel() const override { return state_.MouseWheel(); }
    int NextCharacter() override { return state_.NextCharacter(); }
    int NextKey() override { return state_.NextKey(); }
    void SetCursorShape(int shape) override;

private:
    InputFrameState state_;
    int cursorShape_ = CursorDefault;
};

}  // namespace quorin::core::platform
