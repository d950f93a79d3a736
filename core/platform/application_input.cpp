/*
 * Passes input questions on to one installed device and gives neutral answers while there is none.
 * ApplicationInput and InstallApplicationInput reach the same static object, so a caller may keep
 * the returned reference while the target behind it is swapped.
 */
#include "core/platform/application_input.h"

namespace quorin::core::platform {

namespace {

// Answers the base values while nothing is installed.
class ApplicationDevice final : public InputDevice {
public:
    constexpr ApplicationDevice() = default;

    // The pointer is looked at on each call, so a newly installed device answers from the very
    // next question.
    bool KeyDown(int key) const override { return installed ? installed->KeyDown(key) : false; }
    bool MouseButtonDown(int button) const override {
        return installed ? installed->MouseButtonDown(button) : false;
    }
    bool GamepadButtonDown(int gamepad, int button) const override {
        return installed ? installed->GamepadButtonDown(gamepad, button) : false;
    }
    float GamepadAxisValue(int gamepad, int axis) const override {
        return installed ? installed->GamepadAxisValue(gamepad, axis) : 0.0f;
    }
    bool KeyPressed(int key) const override {
        return installed ? installed->KeyPressed(key) : false;
    }
    bool KeyRepeated(int key) const override {
        return installed ? installed->KeyRepeated(key) : false;
    }
    bool KeyReleased(int key) const override {
        return installed ? installed->KeyReleased(key) : false;
    }
    bool MouseButtonPressed(int button) const override {
        return installed ? installed->MouseButtonPressed(button) : false;
    }
    bool MouseButtonReleased(int button) const override {
        return installed ? installed->MouseButtonReleased(button) : false;
    }
    Vector2 MousePosition() const override {
        return installed ? installed->MousePosition() : Vector2{};
    }
    Vector2 MouseDelta() const override { return installed ? installed->MouseDelta() : Vector2{}; }
    float MouseWheel() const override { return installed ? installed->MouseWheel() : 0.0f; }
    // Without a device the answer is 0, so a loop that reads until 0 ends at once.
    int NextCharacter() override { return installed ? installed->NextCharacter() : 0; }
    int NextKey() override { return installed ? installed->NextKey() : 0; }
    // A shape asked for while nothing is installed is dropped, not kept for a later device.
    void SetCursorShape(int shape) override {
        if (installed) installed->SetCursorShape(shape);
    }

    // Null from the start, so questions asked before the first install are answered too.
    InputDevice* installed = nullptr;  // not owned
};

// Built on first use, which lets start-up code in other source files call it whatever the order of
// static construction.
ApplicationDevice& TheApplicationDevice() {
    static ApplicationDevice device;
    return device;
}

}  // namespace

InputDevice& ApplicationInput() { return TheApplicationDevice(); }

// Installing replaces and does not stack: after B is put over A, going back to A takes another
// install.
void InstallApplicationInput(InputDevice* device) {
    ApplicationDevice& self = TheApplicationDevice();
    // A device forwarding to itself would recurse without end.
    self.installed = (device == &self) ? nullptr : device;
}

}  // namespace quorin::core::platform
