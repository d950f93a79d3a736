/*
 * Converts objects to world space, walks the hierarchy downwards, writes edited objects back by id
 * and tests points against the map. The functions keep no state and work on the scene they are
 * given; PlaceObjects is the one that changes it. The hierarchy walks go by parent ids alone, so
 * they need no particular order in the scene's list.
 */
#include "studio/viewport/object_tools.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_set>

#include "core/foundation/libm.h"

namespace quorin::editor {

core::SceneObject WorldProxy(const core::Scene& scene, const core::SceneObject& object,
                             const core::GroundHeight& ground, const core::ObjectIndex* index) {
    core::SceneObject proxy = object;
    if (object.parent == 0) return proxy;
    core::ObjectPose pose;
    // On failure the copy still has its parent, which tells a caller that it is no world proxy.
    if (!core::WorldPose(scene, object, ground, pose, index)) return proxy;
    proxy.x = pose.position.x;
    // Like a root, the proxy's height is measured from the ground under it.
    proxy.y = pose.position.y - (ground ? ground(pose.position.x, pose.position.z) : 0.0f);
    proxy.z = pose.position.z;
    core::Decompose(pose, proxy.pitch, proxy.yaw, proxy.roll, proxy.scaleX, proxy.scaleY,
                    proxy.scaleZ);
    proxy.parent = 0;
    return proxy;
}

float Snapped(float value, float step) {
    // The negated test catches a NaN step too. With step 0.5, 1.3 becomes 2.6, rounds to 3 and
    // gives 1.5; halves round away from zero.
    if (!(step > 0.0f)) return value;
    return std::round(value / step) * step;
}

std::vector<int> WithDescendants(const core::Scene& scene, const std::vector<int>& ids) {
    std::vector<int> out;
    std::unordered_set<int> in;
    for (int id : ids) {
        if (in.insert(id).second) out.push_back(id);
    }
    // Sweep until no object joins: each sweep adds the children of what is in.
    bool grew = true;
    // If 1 is the parent of 2, 2 of 3, and the list is stored as 3, 2, 1, the first sweep from 1
    // adds 2, the second adds 3 and the third ends the loop. An id joins once, so even a cycle of
    // parents comes to an end.
    while (grew) {
        grew = false;
        for (const core::SceneObject& object : scene.objects) {
            if (object.parent != 0 && in.count(object.parent) != 0 && in.insert(object.id).second) {
                out.push_back(object.id);
                grew = true;
            }
        }
    }
    return out;
}

}  // namespace quorin::editor

namespace quorin::editor {

std::vector<int> Descendants(const core::Scene& scene, const std::vector<int>& ids) {
    std::vector<int> work = ids;
    for (int pass = 0; pass < 8; ++pass) {
        for (const core::SceneObject& object : scene.objects) {
            if (object.parent == 0) continue;
            if (std::find(work.begin(), work.end(), object.parent) == work.end()) continue;
            if (std::find(work.begin(), work.end(), object.id) == work.end()) {
                work.push_back(object.id);
            }
        }
    }
    // The given ids sit at the front only to seed the search; cutting them off by count also
    // removes repeats among them.
    work.erase(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(ids.size()));
    return work;
}

void PlaceObjects(core::Scene& scene, const std::vector<core::SceneObject>& objects) {
    for (const core::SceneObject& object : objects) {
        for (core::SceneObject& target : scene.objects) {
            if (target.id == object.id) {
                // The whole object is replaced, parent and flags included, so callers must pass
                // complete objects.
                target = object;
                break;
            }
        }
    }
}

bool InsideMap(const core::Terrain& terrain, float x, float z) {
    // A round field ignores the terrain's origin and size. On a rectangle the edges count as
    // inside: origin 10 and width 40 accept x from -10 to 30.
    if (terrain.legacyField) return quorin_libm_hypotf(x, z) <= 38.0f;
    return std::fabs(x - terrain.originX) <= 0.5f * terrain.width &&
           std::fabs(z - terrain.originZ) <= 0.5f * terrain.depth;
}

}  // namespace quorin::editor
