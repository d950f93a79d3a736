#pragma once
// What the diff shares with the application and mismatch check of deltas.

#include <string>

#include "authoring/service/scene_delta.h"
#include "core/scene/scene.h"

namespace quorin::authoring {

// The id a change is keyed by: its before side's when present.
template <class T>
std::int32_t KeyOf(const Change<T>& change) {
    return change.before ? change.before->id : change.after->id;
}

// The terrain without its samples, water bodies and clock (a fresh one).
core::Terrain Settings(const core::Terrain& terrain);
// The text by which terrain parameters are compared: what the scene text stores.
std::string SettingsText(const core::Terrain& terrain);
// Settings texts equal, decided without writing them when the fields are identical.
bool SameSettings(const core::Terrain& a, const core::Terrain& b);

}  // namespace quorin::authoring
