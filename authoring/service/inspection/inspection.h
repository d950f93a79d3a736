#pragma once
// The read-only inspection of the open world: "inspect.probe" (rays, ground
// points and measures against the terrain, water and object colliders) and
// "inspect.validate" (a graded report of what keeps the map from being played,
// with doors and stair flights walked). Nothing here changes the map. Main
// thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "authoring/service/core/outcome.h"
#include "core/foundation/json.h"
#include "core/partition/cell_key.h"
#include "core/scene/scene.h"

namespace quorin::core {
class World;
}

namespace quorin::authoring {

struct V3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The first hit of one cast.
struct Hit {
    bool hit = false;
    float distance = 0.0f;
    float px = 0.0f, py = 0.0f, pz = 0.0f;
    float nx = 0.0f, ny = 1.0f, nz = 0.0f;
    std::int32_t object = 0;
    bool solid = false;
    bool by_bounds = false;
    bool start_below_ground = false;
};

// The members "x", "y", "z" of an object; a missing or non-number member is 0.
V3 ReadV3(const core::Json& value);
// The first hit along a ray of unit direction: terrain, then the objects
// nearer than it (boxes, or colliders gated by their boxes). `terrain` tells
// whether the record returned is the terrain's (hit or not).
Hit Cast(core::World& world, V3 origin, V3 direction, float max_distance, bool solid_only,
         bool& terrain);
core::Json HitJson(const core::World& world, const Hit& hit, bool terrain);
Outcome Probe(core::World& world, const core::Json& arguments);

// The composed window of a partitioned world, for validation.
struct CellsCheck {
    core::partition::CellKey origin;
    std::int32_t size = 1;
    std::int32_t border_mismatches = 0;
    std::vector<std::pair<core::partition::CellKey, std::string>> failed_cells;
};

Outcome ValidateWorld(core::World& world, const core::Json& arguments, const CellsCheck* cells);

}  // namespace quorin::authoring
