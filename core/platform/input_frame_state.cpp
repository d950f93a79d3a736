#include "core/platform/input_frame_state.h"

#include <cmath>

namespace quorin::core::platform {

namespace {

// Highest key code any keyboard reports; events beyond it are dropped.
constexpr int kHighestReportedKey = key::Menu;

// More edges than a person makes in one frame; past it the last press and
// release are dropped, so a key mashed during a stall does not replay for
// seconds after it.
constexpr std::uint8_t kMostHeldBackEdges = 32;

std::size_t Slot(int index) { return static_cast<std::size_t>(index); }

std::size_t CharAt(int index) { return static_cast<std::size_t>(index % kCharBacklog); }

}  // namespace

bool InputFrameState::BeginFrame() {
    keyQueueCount_ = keyQueueRead_ = 0;
    // The characters the last frame showed are gone, read or not; the next
    // ones typed, up to a queue's worth, are this frame's.
    charStart_ = (charStart_ + charShown_) % kCharBacklog;
    charCount_ -= charShown_;
    charShown_ = charCount_ < kInputQueueCapacity ? charCount_ : kInputQueueCapacity;
    charRead_ = 0;
    previousKeys_ = currentKeys_;
    repeatedKeys_.fill(0);
    previousButtons_ = currentButtons_;
    wheel_ = {};
    previousMousePosition_ = mousePosition_;
    pressShown_ = false;
    // The held-back edges in order, until one whose slot this frame has
    // already changed, or a release after a press: it and all after it wait
    // for the next frame.
    bool shown = charShown_ > 0;
    while (heldBackCount_ > 0) {
        const int slot = heldBack_[Slot(heldBackStart_)];
        std::uint8_t& current = CurrentOf(slot);
        if (current != PreviousOf(slot) || (pressShown_ && current != 0)) break;
        current = current != 0 ? 0 : 1;
        if (current != 0) pressShown_ = true;
        heldBackStart_ = (heldBackStart_ + 1) % kHeldBackCapacity;
        --heldBackCount_;
        --heldBackOf_[Slot(slot)];
        shown = true;
    }
    return shown;
}

std::uint8_t& InputFrameState::CurrentOf(int slot) {
    return slot < kKeySlots ? currentKeys_[Slot(slot)] : currentButtons_[Slot(slot - kKeySlots)];
}

std::uint8_t InputFrameState::PreviousOf(int slot) const {
    return slot < kKeySlots ? previousKeys_[Slot(slot)] : previousButtons_[Slot(slot - kKeySlots)];
}

// Brings a key or button to `level`: at once when nothing is held back, this
// frame has shown no edge of it yet and it is no release after a new press of
// anything, otherwise as one more edge for the frames to come, after those
// already waiting. Nothing is let go in the frame of a press, so the frame
// shows it with every key and button held at the press still held: a Ctrl
// let go just after the S of Ctrl+S is let go in the next frame. Presses that
// come together (a chord, two movement keys) still show together.
void InputFrameState::Latch(int slot, bool level) {
    std::uint8_t& current = CurrentOf(slot);
    std::uint8_t& waiting = heldBackOf_[Slot(slot)];
    // The level once every held-back edge has been shown.
    const bool last = (waiting % 2 == 0) == (current != 0);
    if (level == last) return;
    if (heldBackCount_ == 0 && current == PreviousOf(slot) && (level || !pressShown_)) {
        current = level ? 1 : 0;
        if (level) pressShown_ = true;
        return;
    }
    if (waiting >= kMostHeldBackEdges) {
        // The new edge undoes the slot's last waiting one: a press and its
        // release are dropped together.
        for (int i = heldBackCount_ - 1; i >= 0; --i) {
            const int at = (heldBackStart_ + i) % kHeldBackCapacity;
            if (heldBack_[Slot(at)] != slot) continue;
            for (int j = i; j + 1 < heldBackCount_; ++j) {
                heldBack_[Slot((heldBackStart_ + j) % kHeldBackCapacity)] =
                    heldBack_[Slot((heldBackStart_ + j + 1) % kHeldBackCapacity)];
            }
            --heldBackCount_;
            --waiting;
            return;
        }
    }
    if (heldBackCount_ == kHeldBackCapacity) {
        // Never reached by a person: the oldest edge is shown at once.
        const int oldest = heldBack_[Slot(heldBackStart_)];
        std::uint8_t& shownNow = CurrentOf(oldest);
        shownNow = shownNow != 0 ? 0 : 1;
        if (shownNow != 0) pressShown_ = true;
        heldBackStart_ = (heldBackStart_ + 1) % kHeldBackCapacity;
        --heldBackCount_;
        --heldBackOf_[Slot(oldest)];
    }
    heldBack_[Slot((heldBackStart_ + heldBackCount_) % kHeldBackCapacity)] =
        static_cast<std::uint16_t>(slot);
    ++heldBackCount_;
    ++waiting;
}

void InputFrameState::Reset() { *this = InputFrameState(); }

bool InputFrameState::KeyEvent(int key, bool pressed, int lockState) {
    if (key < 0 || key > kHighestReportedKey) return false;
    const std::size_t slot = Slot(key);
    bool newPress = false;
    if (!pressed) {
        if (keys_[slot] == 0) return false;
        keys_[slot] = 0;
    } else if (keys_[slot] != 0) {
        repeatedKeys_[slot] = 1;
    } else {
        keys_[slot] = 1;
        if (keyQueueCount_ < kInputQueueCapacity) keyQueue_[Slot(keyQueueCount_++)] = key;
        newPress = true;
    }
    // A lock key reads as held for as long as its lock is on.
    const bool locked = (key == key::CapsLock && (lockState & kCapsLockOn) != 0) ||
                        (key == key::NumLock && (lockState & kNumLockOn) != 0);
    Latch(key, keys_[slot] != 0 || locked);
    return newPress;
}

bool InputFrameState::KeyTap(int key) {
    if (key < 0 || key > kHighestReportedKey || keys_[Slot(key)] != 0) return false;
    if (keyQueueCount_ < kInputQueueCapacity) keyQueue_[Slot(keyQueueCount_++)] = key;
    return true;
}

void InputFrameState::ReleaseAllKeys() {
    for (int key = 0; key <= kHighestReportedKey; ++key) {
        if (keys_[Slot(key)] != 0) KeyEvent(key, false, 0);
    }
}

bool InputFrameState::KeyHeld(int key) const {
    return key >= 0 && key <= kMaxKeyCode && keys_[Slot(key)] != 0;
}

void InputFrameState::MouseButtonEvent(int button, bool pressed) {
    if (!ValidMouseButton(button)) return;
    Latch(kKeySlots + button, pressed);
}

void InputFrameState::ReleaseAllMouseButtons() {
    for (int button = 0; button < kMouseButtonCount; ++button) MouseButtonEvent(button, false);
}

bool InputFrameState::AnyMouseButtonHeld() const {
    for (std::uint8_t held : currentButtons_) {
        if (held != 0) return true;
    }
    return false;
}

void InputFrameState::PointerMoved(Vector2 position) { mousePosition_ = position; }

void InputFrameState::WheelMoved(Vector2 notches) {
    // Notches turned during one slow frame all count.
    wheel_.x += notches.x;
    wheel_.y += notches.y;
}

void InputFrameState::CharacterTyped(int codePoint) {
    if (codePoint < 32 || (codePoint >= 127 && codePoint <= 159) || codePoint > 0x10FFFF) return;
    if (charCount_ == kCharBacklog) return;
    chars_[CharAt(charStart_ + charCount_)] = codePoint;
    // Shown in this frame while its queue has room and none wait before it.
    if (charShown_ == charCount_ && charShown_ < kInputQueueCapacity) ++charShown_;
    ++charCount_;
}

void InputFrameState::SetGamepad(int gamepad, const GamepadFrame& frame) {
    if (ValidGamepad(gamepad)) gamepads_[Slot(gamepad)] = frame;
}

const GamepadFrame& InputFrameState::Gamepad(int gamepad) const {
    static const GamepadFrame absent;
    return ValidGamepad(gamepad) ? gamepads_[Slot(gamepad)] : absent;
}

bool InputFrameState::KeyDown(int key) const {
    return ValidKeyCode(key) && currentKeys_[Slot(key)] != 0;
}

bool InputFrameState::KeyPressed(int key) const {
    return ValidKeyCode(key) && previousKeys_[Slot(key)] == 0 && currentKeys_[Slot(key)] != 0;
}

bool InputFrameState::KeyRepeated(int key) const {
    return ValidKeyCode(key) && repeatedKeys_[Slot(key)] != 0;
}

bool InputFrameState::KeyReleased(int key) const {
    return ValidKeyCode(key) && previousKeys_[Slot(key)] != 0 && currentKeys_[Slot(key)] == 0;
}

bool InputFrameState::MouseButtonDown(int button) const {
    return ValidMouseButton(button) && currentButtons_[Slot(button)] != 0;
}

bool InputFrameState::MouseButtonPressed(int button) const {
    return ValidMouseButton(button) && currentButtons_[Slot(button)] != 0 &&
           previousButtons_[Slot(button)] == 0;
}

bool InputFrameState::MouseButtonReleased(int button) const {
    return ValidMouseButton(button) && currentButtons_[Slot(button)] == 0 &&
           previousButtons_[Slot(button)] != 0;
}

bool InputFrameState::GamepadButtonDown(int gamepad, int button) const {
    if (!ValidGamepad(gamepad) || !ValidGamepadButton(button)) return false;
    const GamepadFrame& pad = gamepads_[Slot(gamepad)];
    return pad.available && pad.buttons[Slot(button)] != 0;
}

float InputFrameState::GamepadAxisValue(int gamepad, int axis) const {
    if (!ValidGamepad(gamepad) || !ValidGamepadAxis(axis)) return 0.0f;
    const GamepadFrame& pad = gamepads_[Slot(gamepad)];
    if (!pad.available) return 0.0f;
    const float value = pad.axes[Slot(axis)];
    if (axis == axis::LeftTrigger || axis == axis::RightTrigger)
        return value > -1.0f ? value : -1.0f;
    return std::fabs(value) > 0.0f ? value : 0.0f;
}

Vector2 InputFrameState::MouseDelta() const {
    return {mousePosition_.x - previousMousePosition_.x,
            mousePosition_.y - previousMousePosition_.y};
}

float InputFrameState::MouseWheel() const {
    return std::fabs(wheel_.x) > std::fabs(wheel_.y) ? wheel_.x : wheel_.y;
}

int InputFrameState::NextCharacter() {
    if (charRead_ >= charShown_) return 0;
    return chars_[CharAt(charStart_ + charRead_++)];
}

int InputFrameState::NextKey() {
    if (keyQueueRead_ >= keyQueueCount_) return 0;
    return keyQueue_[Slot(keyQueueRead_++)];
}

}  // namespace quorin::core::platform
