/*
 * Holds the parts of a scripted input device that take more than one forwarding call: gamepad
 * edits, guarded key repeats and cursor shapes. A gamepad edit copies the whole frame out of
 * state_, changes one entry and writes it back, after connecting the pad so that its other axes
 * start at rest. The cursor shape is kept outside state_, so Reset restores both.
 */
#include "core/platform/virtual_input_device.h"

namespace quorin::core::platform {

namespace {

// A controller that has just arrived rests: sticks centred, triggers released.
GamepadFrame RestingGamepad() {
    GamepadFrame frame;
    frame.available = true;
    frame.axes[axis::LeftTrigger] = -1.0f;
    frame.axes[axis::RightTrigger] = -1.0f;
    return frame;
}

}  // namespace

void VirtualInputDevice::Reset() {
    state_.Reset();
    cursorShape_ = CursorDefault;
}

void VirtualInputDevice::RepeatKey(int key) {
    // Only a held key auto-repeats; a repeat of a free key would be a new press.
    if (state_.KeyHeld(key)) state_.KeyEvent(key, true);
}

void VirtualInputDevice::TapKey(int key) { state_.KeyTap(key); }

// Connecting a pad that is already available leaves its frame alone, so what earlier setter calls
// wrote survives the connect inside the next one.
void VirtualInputDevice::ConnectGamepad(int gamepad, bool connected) {
    if (!ValidGamepad(gamepad)) return;
    if (!connected)
        state_.SetGamepad(gamepad, GamepadFrame{});
    else if (!state_.Gamepad(gamepad).available)
        state_.SetGamepad(gamepad, RestingGamepad());
}

void VirtualInputDevice::SetGamepadButton(int gamepad, int button, bool down) {
    if (!ValidGamepad(gamepad) || !ValidGamepadButton(button)) return;
    ConnectGamepad(gamepad, true);
    GamepadFrame frame = state_.Gamepad(gamepad);
    frame.buttons[static_cast<std::size_t>(button)] = down ? 1 : 0;
    state_.SetGamepad(gamepad, frame);
}

void VirtualInputDevice::SetGamepadAxis(int gamepad, int axis, float value) {
    if (!ValidGamepad(gamepad) || !ValidGamepadAxis(axis)) return;
    ConnectGamepad(gamepad, true);
    GamepadFrame frame = state_.Gamepad(gamepad);
    // The value is stored as given, with no clamping.
    frame.axes[static_cast<std::size_t>(axis)] = value;
    state_.SetGamepad(gamepad, frame);
}

void VirtualInputDevice::SetCursorShape(int shape) {
    cursorShape_ = (shape >= CursorArrow && shape <= CursorNotAllowed) ? shape : CursorDefault;
}

}  // namespace quorin::core::platform
