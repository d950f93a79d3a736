#pragma once
// Turning a map made as one scene into a partitioned world folder: its terrain
// cut into 256 m cells at 1 m spacing, each object given to the cell of its
// root ancestor, the map-wide features moved into "world.features", and the
// whole folder written by one journaled save. The map is never changed, and
// nothing reaches the disk before every check has passed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/error.h"
#include "core/partition/world_store.h"
#include "core/scene/scene.h"

namespace quorin::core::partition {

// What the move into cells changed, for the person and the authoring client.
struct ConvertReport {
    std::int32_t cells = 0;       // cell files written; 0 unless the conversion succeeded
    std::int32_t objects = 0;     // objects placed into cells
    float sourceStep = 0.0f;      // the map's sample spacing in metres (the larger axis)
    float maxHeightError = 0.0f;  // largest map sample minus cell ground, in metres
    bool lossless = false;        // the cells reproduce every map height exactly
    std::vector<std::string> notes;
};

// Writes the world of `map` into `target` (missing or an empty folder) and on
// success moves the new world into `store`; on failure `store` is untouched.
// An empty `name` takes the map's name.
Error ConvertLegacy(const Scene& map, const std::filesystem::path& target, const std::string& name,
                    WorldStore& store, ConvertReport& report);

}  // namespace quorin::core::partition
