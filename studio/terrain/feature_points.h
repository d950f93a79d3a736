#pragma once
// The points of a road, a region or a scatter area as the viewport handles
// edit them: their handle positions on the ground and the one checked edit
// that moves, inserts or removes a point and puts the scene back whole when
// the feature validator refuses the result. No state; main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/scene/scene.h"
#include "studio/editor_state.h"

namespace quorin::editor::feature_points {

using Kind = FeaturesPanelState::Kind;
using Change = FeaturesPanelState::Change;

// Handles stand this far above the ground.
inline constexpr float Lift = 0.15f;

// The ground under (x, z) clamped into the heightfield; 0 without samples.
float Ground(const core::Terrain& terrain, float x, float z);
// The feature's points and whether they close; false when it is not found
// (a scatter rule that takes a region has no points of its own).
bool Points(const core::Scene& scene, Kind kind, int id, std::vector<core::FeaturePoint>& out,
            bool& closed);
// The point handles, or with `midpoints` one handle in the middle of each segment.
std::vector<Vector3> Controls(const core::Scene& scene, Kind kind, int id, bool midpoints);
// Applies the change when the feature validator accepts the whole scene after
// it; false and the scene exactly as before otherwise. `inserted` gets the new
// point's index on an insertion.
bool Edit(core::Scene& scene, Kind kind, int id, Change change, std::uint64_t index, float x,
          float z, std::uint64_t& inserted);

}  // namespace quorin::editor::feature_points
