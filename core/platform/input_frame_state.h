#pragma once
// The per-frame input record that a device answers from, with the rules every
// device shares: how a press, an auto-repeat and a release change the held,
// pressed and released states, the two 16-entry queues, the mouse, the wheel
// and the gamepads. The window's device feeds it from system events; the
// virtual device feeds it from a test's script. OS-free.
//
// A frame shows at most one edge of each key and button, and no release after
// a new press: an edge that comes after the frame has already shown one of its
// key, or a release after the frame has shown any press, waits for the next
// frame, and so does every edge of any key or button that comes after it, so
// the frames show the edges in the order they happened. A press and its release read between two
// frames (a slow frame, a quick click, a chord typed by automation) are seen as a press in one
// frame and a release in the next, with the other keys as they were at the press, instead of not at
// all; a Ctrl let go and pressed again just before a click shows the click with Ctrl down, and a
// Ctrl let go just after the S of Ctrl+S, in the same read, shows the S with Ctrl down.
//
// Typed characters are shown sixteen a frame; those typed past that wait, in
// order, for the frames after (up to kCharBacklog of them), so a name typed
// during a slow frame arrives whole.

#include <array>
#include <cstdint>

#include "core/foundation/math_types.h"
#include "core/platform/input_device.h"

namespace quorin::core::platform {

// Lock bits of KeyEvent: while a lock is on, its key reads as held.
constexpr int kCapsLockOn = 0x10;
constexpr int kNumLockOn = 0x20;

// Typed characters that may wait for later frames; more than a person types
// through any stall, so only a flood past it is dropped.
constexpr int kCharBacklog = 1024;

// One gamepad as the frame last read it.
struct GamepadFrame {
    bool available = false;  // the last read succeeded; otherwise nothing reads as held
    std::array<std::uint8_t, kGamepadButtonCount> buttons{};
    std::array<float, kGamepadAxisCount> axes{};
};

// Main thread only; a plain value that a device embeds.
class InputFrameState {
public:
    // Starts the next frame: empties the key queue, drops the characters the
    // last frame showed and shows the next ones waiting, makes the current
    // keys, buttons and pointer the previous ones, clears repeats and the
    // wheel, and shows the next edges that earlier frames held back. Returns
    // whether it showed an edge or a character: such a frame has news
    // although no event has come.
    bool BeginFrame();
    // Back to the state of a device that has seen nothing.
    void Reset();

    // A key going down or up (codes 0 to 348, others dropped). A press of a
    // key already down is an auto-repeat and queues nothing. Returns true for a
    // new press, also when the queue was full (the caller checks its exit key).
    bool KeyEvent(int key, bool pressed, int lockState = 0);
    // A key the system reports without a lasting press (Print Screen): queued
    // once, never held nor pressed. Returns true when it is not held (the
    // caller checks its exit key).
    bool KeyTap(int key);
    // Releases every held key (the window lost the focus).
    void ReleaseAllKeys();
    bool KeyHeld(int key) const;

    void MouseButtonEvent(int button, bool pressed);
    void ReleaseAllMouseButtons();
    bool AnyMouseButtonHeld() const;
    void PointerMoved(Vector2 position);
    // The wheel events of a frame add up.
    void WheelMoved(Vector2 notches);

    // Queues a typed code point; control characters (below 32 and 127 to 159)
    // and code points beyond 0x10FFFF are dropped, so is anything past
    // kCharBacklog waiting. Past 16 in a frame it waits for the next frames.
    void CharacterTyped(int codePoint);

    // Gamepad records 0 to 3; others are ignored.
    void SetGamepad(int gamepad, const GamepadFrame& frame);
    const GamepadFrame& Gamepad(int gamepad) const;

    // The answers of the InputDevice operations of the same names.
    bool KeyDown(int key) const;
    bool KeyPressed(int key) const;
    bool KeyRepeated(int key) const;
    bool KeyReleased(int key) const;
    bool MouseButtonDown(int button) const;
    bool MouseButtonPressed(int button) const;
    bool MouseButtonReleased(int button) const;
    bool GamepadButtonDown(int gamepad, int button) const;
    // Triggers (axes 4 and 5) rest at -1; the other axes at 0. NaN reads as rest.
    float GamepadAxisValue(int gamepad, int axis) const;
    Vector2 MousePosition() const { return mousePosition_; }
    Vector2 MouseDelta() const;
    float MouseWheel() const;
    int NextCharacter();
    int NextKey();

private:
    static constexpr int kKeySlots = kMaxKeyCode + 1;

    std::array<std::uint8_t, kKeySlots> keys_{};  // as the events report them
    std::array<std::uint8_t, kKeySlots> currentKeys_{};
    std::array<std::uint8_t, kKeySlots> previousKeys_{};
    std::array<std::uint8_t, kKeySlots> repeatedKeys_{};
    std::array<int, kInputQueueCapacity> keyQueue_{};
    int keyQueueCount_ = 0;
    int keyQueueRead_ = 0;
    // Typed characters not yet gone, oldest first from charStart_: the first
    // charShown_ are this frame's, charRead_ of them already taken.
    std::array<int, kCharBacklog> chars_{};
    int charStart_ = 0;
    int charCount_ = 0;
    int charShown_ = 0;
    int charRead_ = 0;
    bool pressShown_ = false;  // this frame shows a new press of a key or button
    std::array<std::uint8_t, kMouseButtonCount> currentButtons_{};
    std::array<std::uint8_t, kMouseButtonCount> previousButtons_{};
    // Edges held back for later frames, oldest first, as slots: a key's code,
    // or kKeySlots plus a button; each is a change of its slot's level.
    static constexpr int kHeldBackCapacity = 256;
    std::array<std::uint16_t, kHeldBackCapacity> heldBack_{};
    int heldBackStart_ = 0;
    int heldBackCount_ = 0;
    std::array<std::uint8_t, kKeySlots + kMouseButtonCount> heldBackOf_{};  // per slot
    void Latch(int slot, bool level);
    std::uint8_t& CurrentOf(int slot);
    std::uint8_t PreviousOf(int slot) const;
    Vector2 mousePosition_;
    Vector2 previousMousePosition_;
    Vector2 wheel_;
    std::array<GamepadFrame, kGamepadCount> gamepads_{};
};

}  // namespace quorin::core::platform
