#pragma once
// What the diff shares with the application and mismatch check of deltas.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "authoring/service/core/scene_delta.h"
#include "core/scene/scene.h"

namespace quorin::authoring {

// The id a change is keyed by: its before side's when present.
template <class T>
std::int32_t KeyOf(const Change<T>& change) {
    return change.before ? change.before->id : change.after->id;
}

// Whether any of the floats is a NaN, read from their bits so the loop runs
// on whole vectors.
inline bool HoldsNan(const float* values, std::size_t count) {
    std::uint32_t found = 0;
    for (std::size_t k = 0; k < count; ++k) {
        found |= (std::bit_cast<std::uint32_t>(values[k]) & 0x7FFFFFFFu) > 0x7F800000u ? 1u : 0u;
    }
    return found != 0;
}

// Fills the values of window `w`, its bounds set, from the sample grids of
// `a` (before) and `b` (after), which have the same sample count and the same
// lists of samples; densities for the first `species` species, none where
// `a`'s species has no density samples.
void CutSampleWindow(SampleWindow& w, const core::Terrain& a, const core::Terrain& b,
                     std::size_t species);

// The terrain without its samples, water bodies and clock (a fresh one).
core::Terrain Settings(const core::Terrain& terrain);
// The text by which terrain parameters are compared: what the scene text stores.
std::string SettingsText(const core::Terrain& terrain);
// Settings texts equal, decided without writing them when the fields are identical.
bool SameSettings(const core::Terrain& a, const core::Terrain& b);

}  // namespace quorin::authoring
