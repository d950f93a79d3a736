// The map editor's operations on the terrain's material layers and on the
// map water's material: each copies the scene, changes the copy, takes the
// terrain's next sample revision and hands it to the document as one step.

#include <algorithm>

#include "asset_pipeline/terrain_material_import.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_validation.h"
#include "studio/map_editor.h"

namespace quorin::editor {

namespace {

// Creates, removes, renames and retextures terrain layers, and imports maps for the map water.
// Layers are known by position alone: the selection, the four painted weights of a sample, the
// roads and the region materials all hold indices, so a removal has to renumber them together.
// Edits reach the document through CommitScene, and a false result leaves the caller to tell an
// invalid map from an unchanged one. The pick methods only choose files and hand them to the
// matching import method, where a negative slot stands for a whole material and 0 to 3 for a
// single map.
const std::uint8_t kLayerColours[4][3] = {
    {116, 145, 77}, {146, 114, 78}, {138, 142, 132}, {194, 176, 135}};

bool CommitScene(core::SceneDocument& document, core::Scene& next) {
    // The revision advances on the copy before Apply, so the new samples and their new number
    // enter the document in the same step.
    next.terrain.AdvanceRevision();
    return document.Apply(std::move(next));
}

constexpr const char* kLayerRefused = "A mudança deixaria o mapa inválido; nada mudou.";

}  // namespace

// Follows the removal of one layer position through roads and regions. With layer 1 removed, a
// road on 1 gets -1, a road on 2 moves to 1, and roads on 0 or -1 stay as they are.
void RemoveLayerReferences(core::Scene& scene, int removed) {
    for (core::SceneRoad& road : scene.roads) {
        if (road.layer == removed) {
            road.layer = -1;
        } else if (road.layer > removed) {
            --road.layer;
        }
    }
    for (core::SceneRegion& region : scene.regions) {
        // Erasing comes before the shift below; the other way round, a material moved from 2 to 1
        // would be taken for the removed layer 1 and lost.
        std::erase_if(region.materials,
                      [removed](const core::RegionMaterial& m) { return m.layer == removed; });
        for (core::RegionMaterial& m : region.materials) {
            if (m.layer > removed) --m.layer;
        }
    }
}

void MapEditor::CreateMaterialLayer(EditorContext& ctx) {
    FinishStroke(ctx);
    // Ends any text entry without committing it.
    textField = -1;
    core::Scene next = ctx.document.scene;
    auto& layers = next.terrain.layers;
    // Four is also the length of kLayerColours and of a sample's weight array, so this check keeps
    // the index below in range.
    if (layers.size() >= 4) {
        status = "Este mapa já tem quatro camadas, o máximo.";
        return;
    }
    core::TerrainSurface::MaterialLayer layer;
    // The size before the push gives both the new position and the default name and colour: with
    // two layers present, the new one is "Camada 3" with the third colour. Names need not be
    // unique, since layers are told apart by position.
    const std::size_t at = layers.size();
    layer.name = "Camada " + std::to_string(at + 1);
    layer.r = kLayerColours[at][0];
    layer.g = kLayerColours[at][1];
    layer.b = kLayerColours[at][2];
    // The first layer without a base beside it takes role 1 and covers unpainted ground; later
    // ones get role 0 and show only where painted. This keeps role 1 with a single layer, as
    // SetLayerRole does.
    const bool base =
        std::any_of(layers.begin(), layers.end(), [](const auto& l) { return l.role == 1; });
    layer.role = base ? 0 : 1;
    layer.scale = 1.5f;
    layers.push_back(std::move(layer));
    if (!CommitScene(ctx.document, next)) {
        if (!core::Valid(next)) status = kLayerRefused;
        return;
    }
    terrain.selectedLayer = static_cast<int>(ctx.document.scene.terrain.layers.size()) - 1;
    status =
        "Camada criada. Dê um nome, escolha o papel, importe um material ou ajuste a cor, e "
        "pinte. Ctrl Z desfaz.";
}

void MapEditor::RemoveMaterialLayer(EditorContext& ctx) {
    FinishStroke(ctx);
    textField = -1;
    core::Scene next = ctx.document.scene;
    const int index = terrain.selectedLayer;
    auto& layers = next.terrain.layers;
    if (index < 0 || index >= static_cast<int>(layers.size())) return;
    // Copied before the erase, because the status text needs the name once the layer is gone.
    const std::string name = layers[static_cast<std::size_t>(index)].name;
    layers.erase(layers.begin() + index);
    // Empty weights mean that nothing has been painted, so there is nothing to shift.
    if (!next.terrain.weights.empty()) {
        for (std::array<float, 4>& w : next.terrain.weights.Edit()) {
            // Closes the gap in each sample: removing layer 1 turns {a, b, c, d} into {a, c, d,
            // 0}. The freed share is not spread over the other layers, which is why the ground
            // there is left bare. For layer 3 the loop does not run and only the last weight is
            // cleared.
            for (int c = index; c < 3; ++c) w[static_cast<std::size_t>(c)] = w[c + 1];
            w[3] = 0.0f;
        }
    }
    // The features that named layers by position follow the renumbering.
    RemoveLayerReferences(next, index);
    if (!CommitScene(ctx.document, next)) {
        if (!core::Valid(next)) status = kLayerRefused;
        return;
    }
    // Selects the layer before the removed one, or stays at 0 when the first was removed.
    terrain.selectedLayer = std::max(0, index - 1);
    status =
        "Camada removida: " + name + ". Onde ela estava pintada o chão ficou nu. Ctrl Z desfaz.";
}

void MapEditor::CommitLayerName(EditorContext& ctx) {
    // textField holds the position of the layer being renamed. It is read and then reset before
    // the checks, so the text entry closes whether or not the name is accepted.
    const int index = textField;
    textField = -1;
    terrain.renamingLayer = false;
    core::Scene next = ctx.document.scene;
    auto& layers = next.terrain.layers;
    if (index < 0 || index >= static_cast<int>(layers.size())) return;
    // Only trailing spaces are cut: "Areia  " becomes "Areia", and a name of spaces alone becomes
    // empty and leaves the old name in place.
    std::string name = textBuffer;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    auto& layer = layers[static_cast<std::size_t>(index)];
    if (name.empty() || name == layer.name) return;
    layer.name = name;
    if (CommitScene(ctx.document, next))
        status = "Camada renomeada para " + name + ". Ctrl Z desfaz.";
}

void MapEditor::SetLayerRole(EditorContext& ctx, int role) {
    core::Scene next = ctx.document.scene;
    auto& layers = next.terrain.layers;
    const int index = terrain.selectedLayer;
    if (index < 0 || index >= static_cast<int>(layers.size()) || role < 0 || role > 3) return;
    if (layers[static_cast<std::size_t>(index)].role == role) return;
    // Roles 1 to 3 belong to one layer at a time, so the previous holder falls back to 0, painted
    // only. If layer 0 is the base and layer 2 takes role 1, layer 0 ends with role 0. Role 0
    // itself may be shared.
    if (role != 0) {
        for (auto& l : layers) {
            if (l.role == role) l.role = 0;
        }
    }
    layers[static_cast<std::size_t>(index)].role = role;
    const std::string name = layers[static_cast<std::size_t>(index)].name;
    if (CommitScene(ctx.document, next)) {
        status = "Papel da camada " + name + ": " + RoleNames[role] + ". Ctrl Z desfaz.";
    }
}

void MapEditor::SetTerrainMap(EditorContext& ctx, int slot, const std::string& name) {
    if (slot < 0 || slot > 3) return;  // the callers pass 0..3 only
    core::Scene next = ctx.document.scene;
    auto& layers = next.terrain.layers;
    const int index = terrain.selectedLayer;
    if (index < 0 || index >= static_cast<int>(layers.size())) return;
    std::string& held =
        layers[static_cast<std::size_t>(index)].maps[static_cast<std::size_t>(slot)];
    // Setting the name already held returns early and creates no undo step. An empty name is a
    // valid value here and removes the map.
    if (held == name) return;
    held = name;
    if (!CommitScene(ctx.document, next)) return;
    if (!name.empty()) {
        status = "Mapa atualizado. Ctrl Z desfaz.";
    } else if (slot == 0) {
        status = "Cor procedural de volta na camada. Ctrl Z desfaz.";
    } else {
        status = "Mapa removido da camada. Ctrl Z desfaz.";
    }
}

void MapEditor::FlipTerrainNormal(EditorContext& ctx) {
    const auto& layers = ctx.document.scene.terrain.layers;
    const int index = terrain.selectedLayer;
    if (index < 0 || index >= static_cast<int>(layers.size())) return;
    // Slot 1 is the normal map. Without one there is nothing to flip.
    const std::string normal = layers[static_cast<std::size_t>(index)].maps[1];
    if (normal.empty()) return;
    std::string stored, error;
    if (!ctx.files.FlipNormalMap(normal, stored, error)) {
        status = error;
        return;
    }
    SetTerrainMap(ctx, 1, stored);
    status = "Eixo Y da normal invertido (OpenGL / DirectX). Ctrl Z desfaz.";
}

void MapEditor::PickTerrainMaps(EditorContext& ctx, int slot) {
    FinishStroke(ctx);
    std::string error;
    const std::vector<std::filesystem::path> chosen = ctx.files.PickMaterialFiles(slot < 0, error);
    if (!error.empty()) {
        status = error;
        return;
    }
    if (!chosen.empty()) ImportTerrainMaps(ctx, chosen, slot);
}

void MapEditor::PickWaterMaterial(EditorContext& ctx, int slot) {
    FinishStroke(ctx);
    std::string error;
    const std::vector<std::filesystem::path> chosen = ctx.files.PickMaterialFiles(slot < 0, error);
    if (!error.empty()) {
        status = error;
        return;
    }
    if (!chosen.empty()) ImportWaterMaterial(ctx, chosen, slot);
}

void MapEditor::ImportTerrainMaps(EditorContext& ctx,
                                  const std::vector<std::filesystem::path>& files, int slot) {
    if (files.empty()) return;
    const int index = terrain.selectedLayer;
    if (index < 0 || index >= static_cast<int>(ctx.document.scene.terrain.layers.size())) {
        status = "Crie uma camada em Materiais antes de importar um material.";
        return;
    }
    core::MaterialImport imported;
    std::string error;
    if (!ctx.files.ImportMaterial(files, slot, imported, error)) {
        status = error;
        return;
    }
    // A successful import may still yield no usable map; its note then explains why and the scene
    // is left alone.
    if (imported.count == 0) {
        status = imported.note;
        return;
    }
    core::Scene next = ctx.document.scene;
    auto& maps = next.terrain.layers[static_cast<std::size_t>(index)].maps;
    for (std::size_t s = 0; s < 4; ++s) {
        // Only the slots the import filled are replaced. Bringing in a colour and a normal map
        // leaves the layer's roughness and occlusion as they were.
        if (!imported.maps[s].empty()) maps[s] = imported.maps[s];
    }
    // Tested before CommitScene, which moves next into the document.
    const bool valid = core::Valid(next);
    CommitScene(ctx.document, next);
    if (!valid) {
        // The maps are stored, but the map would not take them.
        status = kLayerRefused;
        return;
    }
    status = imported.count == 1
                 ? std::string("Mapa importado.")
                 : "Material importado (" + std::to_string(imported.count) + " mapas).";
    status += imported.note.empty()
                  ? std::string(" Pinte a camada no terreno; Ctrl S salva o mapa.")
                  : " " + imported.note;
}

void MapEditor::ImportWaterMaterial(EditorContext& ctx,
                                    const std::vector<std::filesystem::path>& files, int slot) {
    if (files.empty()) return;
    core::MaterialImport imported;
    std::string error;
    if (!ctx.files.ImportMaterial(files, slot, imported, error)) {
        status = error;
        return;
    }
    if (imported.count == 0) {
        status = imported.note;
        return;
    }
    core::Scene next = ctx.document.scene;
    // The map water is a body that is not a river and has no outline. This must be asked before
    // EnsureMapWater, after which such a body exists in either case.
    const bool hadWater = std::any_of(
        next.terrain.bodies.begin(), next.terrain.bodies.end(), [](const core::WaterBody& b) {
            return b.kind != core::WaterBody::River && b.outline.empty();
        });
    core::WaterBody& water = core::EnsureMapWater(next);
    // Water created only to hold the material starts disabled, so importing a texture does not
    // flood the map. Water that was already there keeps its setting.
    if (!hadWater) water.enabled = false;
    for (std::size_t s = 0; s < 4; ++s) {
        if (!imported.maps[s].empty()) water.maps[s] = imported.maps[s];
    }
    const bool valid = core::Valid(next);
    if (CommitScene(ctx.document, next)) {
        status = "Material de água aplicado. Ctrl S salva; Ctrl Z desfaz.";
        if (!imported.note.empty()) status += " " + imported.note;
    } else if (!valid) {
        status = kLayerRefused;
    }
}

}  // namespace quorin::editor
