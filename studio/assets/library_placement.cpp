// Placing library assets: a pick places at once when the model is in memory,
// else asks the library for it and begins the placement on the frame it
// arrives (Esc gives up). The recents record every pick that can be placed.

#include "asset_pipeline/asset_library.h"
#include "core/world/world.h"
#include "studio/assets/library.h"
#include "studio/documents/item_list.h"
#include "studio/map_editor.h"

namespace quorin::editor {
namespace {

// The editor's mode becomes "Objetos" without the message a mode change shows.
void BackToObjects(MapEditor& editor) {
    editor.terrainMode = false;
    editor.environmentMode = false;
    editor.physicsMode = false;
    editor.charactersMode = false;
    editor.viewer.viewerIndex = -1;
}

}  // namespace

void MapEditor::PickAsset(EditorContext& ctx, int index) {
    core::AssetLibrary& assets = ctx.Assets();
    if (index < 0 || static_cast<std::size_t>(index) >= assets.entries.size()) return;
    const core::SceneAsset& entry = assets.entries[static_cast<std::size_t>(index)];
    const std::string id = entry.id;
    if (AssetLoaded(entry)) {
        BeginAssetPlacement(ctx, index, false);
    } else if (!AssetLoadable(entry) || id.empty()) {
        status = "Asset indisponível. Verifique a pasta assets/models/objetos.";
        return;
    } else {
        FinishStroke(ctx);
        Cancel();
        BackToObjects(*this);
        selection.ids.clear();
        assets.Request(id);
        library.awaitedAsset = id;
        library.awaitingAsset = true;
        pendingCharacter = false;
        status = "Carregando " + entry.name +
                 "… a colocação começa quando o modelo chegar (Esc desiste).";
    }
    PushRecent(library.recent, id, LibraryState::kRecentsLimit);
    StoreAssetList(library.recentPath, kRecentTag, library.recent, library.recentReadable);
}

void MapEditor::BeginAssetPlacement(EditorContext& ctx, int index, bool character) {
    core::AssetLibrary& assets = ctx.Assets();
    if (index < 0 || static_cast<std::size_t>(index) >= assets.entries.size()) return;
    const core::SceneAsset& entry = assets.entries[static_cast<std::size_t>(index)];
    FinishStroke(ctx);
    Cancel();
    selection.ids.clear();
    core::SceneObject object;
    object.asset = entry.id;
    if (character) {
        object.character = true;
        if (!entry.clipNames.empty()) object.initialAnimation = entry.clipNames[0];
        if (entry.clipNames.size() >= 2) object.walkAnimation = entry.clipNames[1];
    } else {
        BackToObjects(*this);
    }
    // The placement preview: one object, no joints; the viewport's placement
    // gesture puts it into the map on a click.
    BeginPlacement({std::move(object)}, {});
    status = character ? "Clique no terreno para colocar " + entry.name +
                             " e selecione-o para configurar."
                       : std::string(
                             "Clique no terreno para colocar. Q/E giram, +/- alteram o "
                             "tamanho.");
}

void MapEditor::FollowLibraryLoads(EditorContext& ctx) {
    if (ctx.world.runtime == nullptr) return;
    core::AssetLibrary& assets = ctx.Assets();
    for (const core::SceneObject& object : gesture.placing) {
        const core::SceneAsset* entry = assets.Find(object.asset);
        if (entry != nullptr && AssetLoadable(*entry)) assets.Request(object.asset);
    }
    if (library.awaitedAsset.empty()) return;
    const int index = AssetIndex(assets, library.awaitedAsset);
    if (index < 0 || assets.entries[static_cast<std::size_t>(index)].retired) {
        library.awaitedAsset.clear();
        library.awaitingAsset = false;
        return;
    }
    const core::SceneAsset& entry = assets.entries[static_cast<std::size_t>(index)];
    if (AssetLoadable(entry)) {
        assets.Request(entry.id);
        return;
    }
    const bool character = pendingCharacter;
    pendingCharacter = false;
    library.awaitedAsset.clear();
    library.awaitingAsset = false;
    if (AssetLoaded(entry)) {
        BeginAssetPlacement(ctx, index, character);
    } else {
        status = entry.name + " não carregou: o pacote pode estar com defeito (veja o log).";
    }
}

}  // namespace quorin::editor
