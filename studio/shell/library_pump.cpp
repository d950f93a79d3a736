// What the editor keeps of the asset library: the assets it needs, the
// thumbnail and photo slices between frames, the once-a-second trim and the
// test of a settled library.

#include "asset_pipeline/asset_library.h"
#include "authoring/service/inspection/world_session.h"
#include "core/world/world.h"
#include "studio/map_editor.h"

namespace quorin::editor {

namespace {

// Both flags must hold. With either one off, PumpThumbnails does no photo work and KeepLibrary
// neither trims nor saves the index.
bool OnDemand(const core::AssetLibrary& library) {
    return library.onDemand && library.listFromIndex;
}

// Adds to the set without clearing it, so callers can merge several scenes; an asset used by many
// objects is held once.
void AddSceneAssets(const core::Scene& scene, std::set<std::string>& ids) {
    for (const core::SceneObject& object : scene.objects) {
        if (!object.asset.empty()) ids.insert(object.asset);
    }
}

}  // namespace

// Gathers what the editor itself is using: objects being placed, the awaited asset and the one in
// the viewer. Assets of the scene are not included, so callers add them with AddSceneAssets.
std::set<std::string> MapEditor::NeededAssets(const EditorContext& ctx) const {
    std::set<std::string> ids;
    for (const core::SceneObject& object : gesture.placing) {
        if (!object.asset.empty()) ids.insert(object.asset);
    }
    if (library.awaitingAsset && !library.awaitedAsset.empty()) ids.insert(library.awaitedAsset);
    // A negative index means no entry, and must be ruled out before the cast, which would turn -1
    // into a huge number. An index past the end of the list is ignored.
    if (viewer.viewerIndex >= 0) {
        const core::AssetLibrary& assets = ctx.Assets();
        if (static_cast<std::size_t>(viewer.viewerIndex) < assets.entries.size()) {
            const std::string& id = assets.entries[static_cast<std::size_t>(viewer.viewerIndex)].id;
            if (!id.empty()) ids.insert(id);
        }
    }
    return ids;
}

void MapEditor::UsePhotos(const std::filesystem::path& folder, bool onDemand) {
    previews.photos.folder = folder;
    // A library that lists packages without loading them photographs the
    // whole catalogue in the background, one package at a time.
    previews.photos.sweep = onDemand;
}

bool MapEditor::PumpThumbnails(core::World& world, double budgetMilliseconds) {
    EditorContext& ctx = Context(world);
    const bool thumbnails = previews.Pump(ctx.Assets(), budgetMilliseconds);
    if (!OnDemand(ctx.Assets())) return thumbnails;
    // The set is built at the first question and reused for the rest of this call, so a pump that
    // asks nothing does not walk the scene.
    bool built = false;
    std::set<std::string> wanted;
    const bool photos = previews.PumpPhotos(ctx.Assets(), [&](const std::string& id) {
        if (!built) {
            wanted = NeededAssets(ctx);
            AddSceneAssets(ctx.document.scene, wanted);
            built = true;
        }
        return wanted.count(id) != 0;
    });
    return thumbnails || photos;
}

void MapEditor::KeepLibrary(core::World& world, double now) {
    EditorContext& ctx = Context(world);
    core::AssetLibrary& assets = ctx.Assets();
    if (!OnDemand(assets)) return;
    // Whatever is missing from this set is open to trimming, so it has to cover the editor's own
    // needs, the document and the resident cells.
    std::set<std::string> keep = NeededAssets(ctx);
    AddSceneAssets(ctx.document.scene, keep);
    if (PartitionedWorld()) {
        for (const auto& key : worldSession->streamer.ResidentKeys()) {
            // A key may yield no cell; it is then skipped.
            if (const auto cell = worldSession->streamer.Cell(key))
                AddSceneAssets(cell->scene, keep);
        }
    }
    assets.Trim(keep, now, 0, 30.0);
    assets.SaveIndex();
}

bool MapEditor::LibrarySettled(core::World& world) {
    EditorContext& ctx = Context(world);
    const core::AssetLibrary& assets = ctx.Assets();
    const std::size_t outstanding = assets.inFlight.size() + assets.requests.size();
    const core::AssetPhotos& photos = previews.photos;
    const bool runActive = photos.sweep && !photos.sweepDone;
    const bool inProgress = !photos.pending.empty();
    const bool photosPending = !photos.wanted.empty() || inProgress;
    // While the photo sweep runs, one outstanding load is tolerated if no photo is wanted or
    // pending. With the sweep unfinished and both lists empty, a count of 1 passes and 2 does not;
    // once the sweep is done, even 1 means unsettled.
    const bool lookPastQueue = runActive && outstanding <= 1 && !photosPending;
    if (!lookPastQueue && outstanding != 0) return false;
    if (library.awaitingAsset) return false;
    if (!previews.queue.empty()) return false;
    if (!photos.wanted.empty()) return false;
    // A pending photo holds the answer back only while the sweep is running.
    return !(runActive && inProgress);
}

}  // namespace quorin::editor
