#pragma once
// A small world held in memory for the window tests: a manifest, the world
// features and a set of cells that a CellSource hands out.

#include <map>
#include <string>
#include <utility>

#include "core/partition/cell_window.h"
#include "core/partition/shell_files.h"
#include "core/partition/world_files.h"
#include "core/partition/world_manifest.h"
#include "core/scene/scene.h"

namespace quorin::test {

struct TestWorld {
    core::partition::WorldManifest manifest;
    core::partition::WorldFeatures features;
    std::map<std::pair<int, int>, core::partition::CellData> cells;

    // Extent in cell keys, inclusive. The shell keeps the classic surface
    // layers with their automatic roles so that automatic weights are not zero.
    explicit TestWorld(int minX = -32, int minZ = -32, int maxX = 31, int maxZ = 31) {
        manifest.id = "0123456789abcdef";
        manifest.name = "Mundo de teste";
        manifest.extent = {minX, minZ, maxX, maxZ};
        manifest.baseHeight = 1.5f;
        manifest.minHeight = -20.0f;
        manifest.maxHeight = 60.0f;
        manifest.nextId = 1000;
        core::Scene source;
        source.name = "Mundo de teste";
        source.terrain.minHeight = manifest.minHeight;
        source.terrain.maxHeight = manifest.maxHeight;
        features.shell = core::partition::ShellOf(source);
    }

    // A flat cell at `height`, stored in the world and returned for changes.
    core::partition::CellData& AddCell(int x, int z, float height) {
        core::partition::CellData cell =
            core::partition::FlatCell(core::partition::CellKey{x, z}, features.shell, height,
                                      manifest.minHeight, manifest.maxHeight, manifest.nextId);
        return cells[{x, z}] = std::move(cell);
    }

    core::partition::CellSource Source() const {
        return [this](core::partition::CellKey key) -> const core::partition::CellData* {
            const auto found = cells.find({key.x, key.z});
            return found == cells.end() ? nullptr : &found->second;
        };
    }

    core::Scene Compose(const core::partition::WindowSpec& window,
                        core::partition::ComposeReport& report) const {
        return core::partition::ComposeWindow(manifest, features, Source(), window, report);
    }
};

inline core::SceneObject TestObject(int id, float x, float z, int parent = 0) {
    core::SceneObject object;
    object.id = id;
    object.asset = "caixa";
    object.x = x;
    object.z = z;
    object.parent = parent;
    return object;
}

inline float& CellHeight(core::partition::CellData& cell, int c, int r) {
    return cell.scene.terrain.heights.Edit()[static_cast<std::size_t>(r) * 257 + c];
}

inline float WindowHeight(const core::Scene& window, int a, int b) {
    const int s = window.terrain.samples;
    return window.terrain.heights[static_cast<std::size_t>(b) * s + a];
}

}  // namespace quorin::test
