#pragma once
// Named game actions over raw input. A game binds each action to keys, mouse
// buttons, gamepad buttons or gamepad axes; once per frame the service reads a
// device and works out for every action whether it is down, went down, went
// up, and its value. Game code and scripts read actions by name only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/input_device.h"

namespace quorin::core {

// One physical input bound to an action.
struct InputBinding {
    // Saved as "tecla", "mouse", "botao" and "eixo".
    enum class Source : std::int32_t {
        Key = 0,
        MouseButton = 1,
        GamepadButton = 2,
        GamepadAxis = 3,
    };

    Source source = Source::Key;
    std::int32_t code = 0;     // key, mouse button, gamepad button or axis number
    std::int32_t gamepad = 0;  // gamepad sources only
    // Value of a held button, or multiplier of an axis; its sign is the direction.
    float scale = 1.0f;

    bool operator==(const InputBinding&) const = default;
};

// One action after an update.
struct ActionState {
    bool down = false;      // the value is not zero
    bool pressed = false;   // down now, not after the previous update
    bool released = false;  // not down now, down after the previous update
    float value = 0.0f;     // the winning binding's contribution
};

// The word of a source in the bindings text; empty for a value outside the four.
std::string_view InputSourceWord(InputBinding::Source source);

// Plain value; the owner calls everything from the thread that runs the frame.
class InputService {
public:
    // Appends the binding, creating the action; duplicates are kept. State untouched.
    void Bind(std::string_view action, const InputBinding& binding);
    // Replaces binding `index` of the action; false and no change when there is none.
    bool Rebind(std::string_view action, std::uint64_t index, const InputBinding& binding);
    // Forgets the action's bindings and state; an unknown action is no error.
    void Unbind(std::string_view action);
    // The action's bindings in the order added; empty when it is not bound.
    const std::vector<InputBinding>& Bindings(std::string_view action) const;
    // The state after the last Update; the default state before one or when unbound.
    ActionState State(std::string_view action) const;

    // Recomputes every bound action from the device's held state.
    void Update(const platform::InputDevice& device);

    // One line per binding, "<action> <source word> <code> <gamepad> <scale>",
    // actions in byte order. What could not be read back (an action name that is
    // empty or holds a blank or a line break, an unknown source, a scale that is
    // not finite) is left out rather than making the whole text unreadable.
    std::string Save() const;
    // Reads a text of that form; only when every line reads does it replace the
    // bindings of each action it names (and clear their states). Otherwise false
    // and the service is exactly as before.
    bool Load(std::string_view text);

    // Magnitude a scaled axis position must exceed to count.
    float deadZone = 0.25f;

private:
    std::map<std::string, std::vector<InputBinding>, std::less<>> bindings_;
    std::map<std::string, ActionState, std::less<>> states_;
};

}  // namespace quorin::core
