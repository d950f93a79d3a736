#pragma once
// World elements as JSON for AI clients: objects, water bodies, waterfalls and
// library assets. Members keep the order in which they are set; reals are
// widened from single precision. The views only read.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/foundation/json.h"
#include "core/scene/scene.h"

namespace quorin::core {
class World;
struct SceneAsset;
}  // namespace quorin::core

namespace quorin::authoring {

// Single-precision pi of every degree and radian conversion of the views and edits.
inline constexpr float AnglePi = 3.1415927f;

core::Json Vec3Json(float x, float y, float z);
// "lake", "river", "sea"; any other value reads as "lake".
const char* WaterKindName(core::WaterBody::Kind kind);
// "none", "dynamic", "kinematic"; any other value reads as "none".
const char* BodyName(core::SceneObject::Body body);
core::Json WaterfallJson(const core::Waterfall& waterfall);
core::Json WaterJson(const core::WaterBody& body);
// `relations` adds "children" and "joints"; `revision` is printed as "rev".
// The object is expected to be one of the world's current document.
core::Json ObjectJson(const core::World& world, const core::SceneObject& object, bool relations,
                      std::uint64_t revision);
core::Json AssetJson(const core::SceneAsset& asset);
// The kept versions of a package: "versoes/<n>" sub-folders whose names are
// 1 to 6 decimal digits, ascending; empty when there are none.
std::vector<std::int32_t> PackageVersions(const std::filesystem::path& folder);

}  // namespace quorin::authoring
