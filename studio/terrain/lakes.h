#pragma once
// Lakes and rivers as the editor shapes them: creation under a point, the six
// point edits with an exact rollback when the terrain's validators refuse the
// result, and the share of a lake's shore that stands on ground below its
// water. No state, no drawing, no text: the water panel and the viewport
// handles word the outcome. Main thread only, like the scene they edit.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/scene/scene.h"

namespace quorin::editor::lakes {

// The ground height at (x, z) as a caller sees it.
using GroundSampler = std::function<float(float x, float z)>;

// The water bodies a map may hold, the map-wide water included.
inline constexpr std::size_t MaxBodies = 16;
inline constexpr std::size_t MaxOutline = 64;
inline constexpr std::size_t MaxNodes = 64;

// Appends a square lake around (x, z), moved inside the map, at ground + 0.5
// clamped into the height range; false when the map already has 16 bodies.
bool Create(core::Scene& scene, float x, float z, float ground, int& id);
// Appends a west-to-east river of three nodes through (x, z); false at 16
// bodies or when the terrain refuses the river (no id is taken then).
bool CreateRiver(core::Scene& scene, float x, float z, const GroundSampler& ground, int& id);
bool ValidOutline(const core::Terrain& terrain, const core::WaterBody& lake);

// The point edits: each leaves the body exactly as it was when it refuses.
bool MoveVertex(const core::Terrain& terrain, core::WaterBody& lake, std::size_t index, float x,
                float z);
bool MoveNode(const core::Terrain& terrain, core::WaterBody& river, std::size_t index, float x,
              float z);
bool InsertVertex(const core::Terrain& terrain, core::WaterBody& lake, std::size_t index,
                  std::size_t& inserted);
bool RemoveVertex(const core::Terrain& terrain, core::WaterBody& lake, std::size_t index);
bool InsertNode(const core::Terrain& terrain, core::WaterBody& river, std::size_t index,
                std::size_t& inserted);
bool RemoveNode(const core::Terrain& terrain, core::WaterBody& river, std::size_t index);

// 0 to 1: the share of the outline's length over ground more than 0.05 m below
// the lake's level.
float HangingShore(const core::WaterBody& lake, const GroundSampler& ground);

// "<base> N" with the smallest N that no body of the list is named.
std::string FreeName(const std::vector<core::WaterBody>& bodies, const std::string& base);

// The terrain's height inside the map and with samples, else 0.
float GroundOf(const core::Terrain& terrain, float x, float z);

}  // namespace quorin::editor::lakes
