// The generators' asset table from the catalogue.

#include "authoring/service/core/asset_table.h"

#include "asset_pipeline/asset_library.h"
#include "core/world/world.h"

namespace quorin::authoring {

AssetTable AssetTableOf(const core::AssetLibrary& library) {
    AssetTable table;
    for (const core::SceneAsset& entry : library.entries) {
        if (entry.retired) continue;
        const BoundingBox& b = entry.bounds;
        const bool boxed = b.max.x > b.min.x || b.max.y > b.min.y || b.max.z > b.min.z;
        // An entry without its model counts when its box was measured: read
        // from the library index when it was listed, kept when it was
        // unloaded, or taken from the package itself when a process without
        // a graphics device read it (neither flag set, no model made). An
        // unmeasured box stays empty.
        if (!entry.loaded && !boxed) continue;
        generators::AssetInfo info;
        info.present = true;
        info.min_x = b.min.x;
        info.max_x = b.max.x;
        info.min_y = b.min.y;
        info.max_y = b.max.y;
        info.min_z = b.min.z;
        info.max_z = b.max.z;
        table[entry.id] = info;
    }
    return table;
}

AssetTable AssetTableOf(const core::World& world) {
    if (world.runtime == nullptr) return {};
    return AssetTableOf(world.Assets());
}

}  // namespace quorin::authoring
