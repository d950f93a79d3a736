// Waterfall levels, link cycles, addition and outlet placement.

#include "studio/terrain/waterfalls.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/render/waterfalls.h"
#include "core/scene/scene_file.h"

namespace quorin::editor {

namespace waterfalls {

// Holds the scene operations behind the waterfall panel and overlay, working on plain scene data
// without touching the document or the interface. Records are looked up by id, and the core
// renderer's Effective and Receiving decide the resolved outlet and the receiving level, so the
// editor's figures agree with them. Add and PlaceOutlet change the scene they are given; their
// callers pass a copy and commit it afterwards.
core::Waterfall Resolved(const core::Scene& scene, const core::Waterfall& waterfall) {
    return core::Waterfalls::Effective(scene, waterfall);
}

float Throw(const core::Waterfall& w, float y, float level) {
    // With flow 1, a drop of 4 gives 0.45 * 2 + 0.35 = 1.25. An outlet at or below the level
    // counts as no drop and still throws 0.35; the cap is 4.
    const float drop = std::max(0.0f, y - level);
    return std::min(4.0f, (0.5f + 0.5f * w.flow) * 0.45f * std::sqrt(drop) + 0.35f);
}

int NextLink(const core::Scene& scene, int current, int other) {
    // With bodies 3, 5, 7 and other = 5 the cycle is 0, 3, 7: 3 leads to 7, and 7 back to 0.
    std::vector<int> cycle{0};
    for (const core::WaterBody& b : scene.terrain.bodies)
        if (b.id != other) cycle.push_back(b.id);
    const auto at = std::find(cycle.begin(), cycle.end(), current);
    if (at == cycle.end() || at + 1 == cycle.end()) return 0;
    return *(at + 1);
}

std::string BodyName(const core::Scene& scene, int id) {
    for (const core::WaterBody& b : scene.terrain.bodies)
        if (b.id == id) return b.name;
    return {};
}

core::Waterfall* Find(core::Scene& scene, int id) {
    for (core::Waterfall& w : scene.waterfalls)
        if (w.id == id) return &w;
    return nullptr;
}

const core::Waterfall* Find(const core::Scene& scene, int id) {
    for (const core::Waterfall& w : scene.waterfalls)
        if (w.id == id) return &w;
    return nullptr;
}

AddRefusal Add(core::Scene& scene, float targetX, float targetZ, float cameraYaw, int& id) {
    if (scene.waterfalls.size() >= MaxWaterfalls) return AddRefusal::Limit;
    const core::Terrain& t = scene.terrain;
    // The map water would be one body too many: the document would refuse
    // the whole scene, so say so before touching anything.
    const bool hasMapWater =
        std::any_of(t.bodies.begin(), t.bodies.end(), [](const core::WaterBody& b) {
            return b.kind != core::WaterBody::River && b.outline.empty();
        });
    if (!hasMapWater && t.bodies.size() >= 16) return AddRefusal::MapWater;
    // Both refusals return before this line, so a refused call does not use up an id.
    const int newId = scene.nextId++;
    // The origin is the map's centre: origin 0 and width 100 allow -50 to 50.
    const float x = std::clamp(targetX, t.originX - 0.5f * t.width, t.originX + 0.5f * t.width);
    const float z = std::clamp(targetZ, t.originZ - 0.5f * t.depth, t.originZ + 0.5f * t.depth);
    // Must come before the level is queried, so that Receiving sees the map water switched on.
    core::EnsureMapWater(scene).enabled = true;
    core::Waterfall trial;
    trial.id = newId;
    trial.x = x;
    trial.y = 4.0f;
    trial.z = z;
    trial.yaw = 0.0f;
    // The height of 4 is provisional, just for this query; a level of 2 then puts the outlet at 6.
    const float level = core::Waterfalls::Receiving(scene, trial).level;
    core::Waterfall fall = trial;
    fall.y = level + 4.0f;
    // Folds the yaw into half a turn either way, the range of the panel's direction field: 7
    // becomes about 0.717.
    fall.yaw = std::remainder(cameraYaw, 6.2831853071795864f);
    scene.waterfalls.push_back(fall);
    id = newId;
    return AddRefusal::None;
}

bool PlaceOutlet(core::Scene& scene, int id, Vector3 ground) {
    core::Waterfall* w = Find(scene, id);
    if (!w) return false;
    w->x = ground.x;
    w->z = ground.z;
    // Read after X and Z move, since the receiver depends on the position. With a level of 1,
    // ground at 3 sets the outlet to 3.04, while ground at 1.1 keeps the old height.
    const float level = LakeLevel(scene, *w);
    if (ground.y > level + 0.2f) w->y = ground.y + 0.04f;
    return true;
}

}  // namespace waterfalls

float LakeLevel(const core::Scene& scene, const core::Waterfall& waterfall) {
    return core::Waterfalls::Receiving(scene, waterfalls::Resolved(scene, waterfall)).level;
}

}  // namespace quorin::editor
