#pragma once
// Splitting an edited window scene back into cells, and the ownership rule of
// the whole world: an object, with all its children, belongs to the cell of
// its root's position.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/partition/cell_key.h"
#include "core/partition/cell_window.h"
#include "core/partition/edge_patch.h"
#include "core/partition/shell_files.h"
#include "core/partition/world_files.h"
#include "core/partition/world_manifest.h"
#include "core/scene/scene.h"

namespace quorin::core::partition {

// Edited objects owned by a cell outside the window, with what goes with them.
struct CellTransfer {
    CellKey key;                           // outside the window, inside the world
    std::vector<SceneObject> objects;      // unchanged: roots stay in world metres
    std::vector<SceneBuilding> buildings;  // whose root is among `objects`
    std::vector<SceneJoint> joints;        // whose objects are all among `objects`
};

struct SplitResult {
    std::string error;                    // empty on success; otherwise every list is empty
    std::vector<CellData> newCells;       // each changed window cell, rows then columns
    std::vector<CellTransfer> transfers;  // ascending by key
    std::vector<EdgePatch> edges;         // ascending by key
    bool featuresChanged = false;
    WorldFeatures features;  // rebuilt from the edited window
    std::int32_t nextId = 1;
};

// {object id, owning cell} for every object whose parent chain reaches a root
// within 9 steps, ascending by id.
std::vector<std::pair<std::int32_t, CellKey>> ObjectOwners(const Scene& scene);

// Compares the edited window with the base window it was made from (both for
// `window`) and returns the cells, transfers, edge patches and features to
// apply. Changes nothing itself.
SplitResult SplitWindow(const Scene& base, const Scene& edited, const WindowSpec& window,
                        const WorldManifest& manifest, const WorldFeatures& features);

}  // namespace quorin::core::partition
