#pragma once
// Internal to the window layer: how the window's events change its state, the
// per-frame input read, and the window's own input device. OS-free: the
// system side translates its events into these calls, so the rules are the
// same on every system and are tested without a display.

#include <cstdint>
#include <string_view>

#include "core/platform/input_device.h"
#include "core/platform/window_state.h"

namespace quorin::core::platform {

// A key going down or up; `lockState` holds kCapsLockOn and kNumLockOn. A new
// press of the exit key asks for the window to close. A press and release
// within one frame read as pressed in that frame and released in the next.
void OnKey(WindowState& w, int key, bool pressed, int lockState);
// A key the system reports without a lasting press (Print Screen): queued
// once, never held.
void OnKeyTap(WindowState& w, int key, int lockState);
// Typed text in UTF-8; each code point is queued, control characters and
// broken sequences are dropped.
void OnText(WindowState& w, std::string_view utf8);
void OnMouseButton(WindowState& w, int button, bool pressed);
// Pointer position in client pixels.
void OnPointer(WindowState& w, double x, double y);
// Notches; positive vertical is away from the person, positive horizontal to
// the left. The events of one frame add up.
void OnWheel(WindowState& w, float horizontal, float vertical);
// Losing the focus releases every key and mouse button.
void OnFocus(WindowState& w, bool gained);
// The close box or a quit request.
void OnCloseAsked(WindowState& w);
// A new client size or show state (a minimised window keeps its last size).
void OnSize(WindowState& w, int width, int height, bool minimised, bool maximised);
// Dropped files arrive one by one between a begin and a complete; a file
// outside such a pair is a drop of its own.
void OnDropBegin(WindowState& w);
void OnDropFile(WindowState& w, std::string path);
void OnDropComplete(WindowState& w);

// Stores a minimum client size: a 0 side means no limit for it (-1), and a
// negative side ignores the call unless the other side is unlimited. Returns
// whether the size was stored.
bool StoreMinimumSize(WindowState& w, int width, int height);
// The minimum client size in force: both sides set, or none.
bool HasMinimumSize(const WindowState& w);

// Gives a newly attached controller the first free slot; its slot when it has
// one already; -1 when all four are taken.
int AssignGamepad(WindowState& w, std::int64_t deviceId);
// Frees the slot of a controller that went away; -1 when it had none.
int ReleaseGamepad(WindowState& w, std::int64_t deviceId);

// A controller's raw state in the ranges common to game controller APIs:
// sticks -32768 to 32767 with down and right positive, triggers 0 to 32767.
struct RawGamepad {
    int leftX = 0, leftY = 0, rightX = 0, rightY = 0;
    int leftTrigger = 0, rightTrigger = 0;
    bool up = false, down = false, left = false, right = false;
    bool a = false, b = false, x = false, y = false;
    bool leftShoulder = false, rightShoulder = false;
    bool back = false, start = false;
    bool leftStick = false, rightStick = false;
};
// The gamepad buttons and axes of the input numbering. Opposite pad
// directions held together both read as released; the triggers also count as
// buttons past 0.1; the sticks have no dead zone.
GamepadFrame GamepadFromRaw(const RawGamepad& raw);

// What the frame read needs of the system side.
class FrameEventSource {
public:
    enum class PadRead { Ok, Failed, Disconnected };
    virtual ~FrameEventSource() = default;
    // Blocks until at least one event is waiting.
    virtual void WaitForEvent() = 0;
    // Handles every waiting event (through the On… calls above).
    virtual void Pump() = 0;
    virtual PadRead ReadGamepad(std::int64_t deviceId, RawGamepad& out) = 0;
};

// Ends one frame's input and reads the next: the current state becomes the
// previous one, the queues empty, gamepads are read, events are pumped
// (waiting first when asked, unless an edge held back from the frame before
// shows in this one, and for as long as the window is minimised unless
// RunMinimized is set); returns the new close request, which holds for this
// one frame.
bool ReadFrameInput(WindowState& w, FrameEventSource& source);

// The window's own device: answers from a window record's input.
class WindowInput final : public InputDevice {
public:
    explicit WindowInput(WindowState& state) : w_(state) {}

    bool KeyDown(int key) const override { return w_.input.KeyDown(key); }
    bool MouseButtonDown(int button) const override { return w_.input.MouseButtonDown(button); }
    bool GamepadButtonDown(int gamepad, int button) const override {
        return w_.input.GamepadButtonDown(gamepad, button);
    }
    float GamepadAxisValue(int gamepad, int axis) const override {
        return w_.input.GamepadAxisValue(gamepad, axis);
    }
    bool KeyPressed(int key) const override { return w_.input.KeyPressed(key); }
    bool KeyRepeated(int key) const override { return w_.input.KeyRepeated(key); }
    bool KeyReleased(int key) const override { return w_.input.KeyReleased(key); }
    bool MouseButtonPressed(int button) const override {
        return w_.input.MouseButtonPressed(button);
    }
    bool MouseButtonReleased(int button) const override {
        return w_.input.MouseButtonReleased(button);
    }
    Vector2 MousePosition() const override { return w_.input.MousePosition(); }
    Vector2 MouseDelta() const override { return w_.input.MouseDelta(); }
    float MouseWheel() const override { return w_.input.MouseWheel(); }
    int NextCharacter() override { return w_.input.NextCharacter(); }
    int NextKey() override { return w_.input.NextKey(); }
    // Shapes 1 to 10; anything else is the default arrow.
    void SetCursorShape(int shape) override;

private:
    WindowState& w_;
};

}  // namespace quorin::core::platform
