// Controls file reader on arbitrary bytes. A refused file must leave the
// service exactly as it was; an accepted one must save to a file that reads
// back to the same bindings, and updating from a device must stay sane.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/platform/input_preferences.h"
#include "core/platform/input_service.h"
#include "core/platform/virtual_input_device.h"

using namespace quorin::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    InputService service;
    service.Bind("pular", {InputBinding::Source::Key, 32, 0, 1.0f});
    service.Bind("andar", {InputBinding::Source::GamepadAxis, 1, 0, -1.0f});
    const std::string before = WriteInputPreferences(service);

    std::string message;
    if (!ReadInputPreferences(text, service, message)) {
        if (message.empty() || WriteInputPreferences(service) != before) std::abort();
        return 0;
    }
    if (!message.empty()) std::abort();

    const std::string saved = WriteInputPreferences(service);
    InputService again;
    if (!ReadInputPreferences(saved, again, message)) std::abort();
    if (WriteInputPreferences(again) != saved) std::abort();

    // Every binding read must be usable against any device state.
    platform::VirtualInputDevice device;
    for (int key = 1; key < 349; key += 7) device.PressKey(key);
    device.PressMouseButton(0);
    device.SetGamepadButton(0, 7, true);
    device.SetGamepadAxis(0, 0, 0.9f);
    device.SetGamepadAxis(3, 1, -0.9f);
    service.Update(device);
    service.Update(device);
    for (std::string_view action : {"pular", "andar"}) {
        const ActionState state = service.State(action);
        if (state.pressed && state.released) std::abort();
        if (state.down != (std::fabs(state.value) > 0.0f)) std::abort();
    }
    return 0;
}
