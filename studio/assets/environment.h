#pragma once
// The four built-in skies of the environment mode and the sentences of its
// commands, apart from the editor object so the suites read them directly.

#include <array>

#include "core/scene/scene.h"

namespace quorin::editor {

// "Ensolarado", "Nublado", "Chuva", "Noite".
extern const char* const SkyPresetNames[4];
// The presets' whole environments, in the names' order.
const std::array<core::Environment, 4>& SkyPresetValues();
// True when the sun of that environment is below the horizon.
bool SunBelowHorizon(const core::Environment& environment);

}  // namespace quorin::editor
