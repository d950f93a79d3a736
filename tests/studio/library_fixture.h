#pragma once
// A world with a runtime whose library catalogue the content panel suites
// fill by hand: entries with a folder, a loaded or listed model, bounds,
// behaviour and tree marks, without touching any package on disk.

#include <string>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/jobs.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::editor::test_library {

struct EntrySpec {
    std::string id;
    std::string name;
    std::string folder;
    bool loaded = true;
    bool listed = false;  // known, model not in memory
    bool package = true;  // a library package, not a game asset
    float extent = 1.0f;  // largest edge of the bounds; 0 for unknown
};

class LibraryWorld {
public:
    LibraryWorld()
        : scheduler(core::jobs::SchedulerLimits{1, 1, 64, 64}),
          world(test::ScratchPaths(dir)),
          runtime(world, scheduler) {
        assets().SetFolders(dir / "biblioteca", dir / "arvores", dir.Path());
    }
    ~LibraryWorld() { runtime.Release(); }

    core::AssetLibrary& assets() { return world.Assets(); }
    EditorContext& context() { return editor.Context(world); }

    core::SceneAsset& Add(const EntrySpec& spec) {
        core::SceneAsset entry;
        entry.id = spec.id;
        entry.name = spec.name.empty() ? spec.id : spec.name;
        entry.category = spec.folder;
        entry.loaded = spec.loaded && !spec.listed;
        entry.listedOnly = spec.listed;
        if (spec.package) {
            entry.manifestPath = dir / "biblioteca" / spec.folder / spec.id / "asset.quorin";
        }
        entry.bounds.min = {0.0f, 0.0f, 0.0f};
        entry.bounds.max = {spec.extent, spec.extent * 0.5f, spec.extent * 0.25f};
        assets().entries.push_back(std::move(entry));
        return assets().entries.back();
    }

    test::TempDir dir;
    core::jobs::Scheduler scheduler;
    core::World world;
    core::WorldRuntime runtime;
    MapEditor editor;
};

}  // namespace quorin::editor::test_library
