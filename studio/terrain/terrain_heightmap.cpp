// The relief's exchange with grey images, and the map editor's side of the
// ramp and water-level gestures: each reports its outcome on the status line.

#include <cstdio>

#include "core/foundation/path_text.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "studio/map_editor.h"

namespace quorin::editor {

namespace {

// Moves terrain relief between grey image files and the scene, and finishes the ramp and
// water-level gestures. The pick methods end any stroke in progress, ask for a path and pass it to
// the import or export method that does the work. Import edits a copy of the scene and applies it
// as one undoable step, while export only reads the document. The heights for black and white live
// in the terrain panel state, which import reads and export overwrites.
std::string HeightmapDecimals(float value) {
    // The widest float needs a sign, 39 digits, the point and two decimals, 43 characters in all,
    // so 48 holds it with its terminator.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    return buffer;
}

constexpr const char* kInvalidTerrainChange = "A mudança deixaria o mapa inválido; nada mudou.";

}  // namespace

void MapEditor::PickReliefHeightmap(EditorContext& ctx) {
    FinishStroke(ctx);
    std::string error;
    const std::filesystem::path chosen = ctx.files.PickHeightmap(error);
    if (!error.empty()) {
        status = error;
        return;
    }
    // An empty path without an error means that nothing was chosen, so the status line keeps its
    // text.
    if (chosen.empty()) return;
    ImportReliefHeightmap(ctx, {chosen});
}

void MapEditor::ImportReliefHeightmap(EditorContext& ctx,
                                      const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return;
    if (files.size() > 1) {
        status = "Solte uma imagem de heightmap por vez.";
        return;
    }
    core::Scene next = ctx.document.scene;
    std::string error;
    if (!ctx.files.ImportHeightmap(files.front(), next.terrain, terrain.heightmapBlack,
                                   terrain.heightmapWhite, error)) {
        status = error;
        return;
    }
    // Validity is settled before Apply, which lets the else branch below read a false result as an
    // unchanged relief.
    if (!core::Valid(next)) {
        status = "Esse relevo deixaria o mapa inválido; nada mudou.";
        return;
    }
    if (ctx.document.Apply(std::move(next))) {
        status = "Heightmap aplicado: preto a " + HeightmapDecimals(terrain.heightmapBlack) +
                 " m, branco a " + HeightmapDecimals(terrain.heightmapWhite) + " m. Ctrl Z desfaz.";
    } else {
        status = "O relevo já é esse heightmap.";
    }
}

void MapEditor::PickHeightmapExport(EditorContext& ctx) {
    FinishStroke(ctx);
    std::filesystem::path suggested = mapPath;
    // Dropping the extension first and appending with += keeps the suffix in the file name:
    // "ilha.json" becomes "ilha-heightmap.png" in the same folder.
    suggested.replace_extension();
    suggested += "-heightmap.png";
    std::string error;
    const std::filesystem::path chosen = ctx.files.PickHeightmapDestination(suggested, error);
    if (!error.empty()) {
        status = error;
        return;
    }
    if (chosen.empty()) return;
    ExportReliefHeightmap(ctx, chosen);
}

bool MapEditor::ExportReliefHeightmap(core::World& world, const std::filesystem::path& path) {
    return ExportReliefHeightmap(Context(world), path);
}

bool MapEditor::ExportReliefHeightmap(const EditorContext& ctx, const std::filesystem::path& path) {
    float black = 0.0f, white = 0.0f;
    std::string error;
    if (!ctx.files.ExportHeightmap(path, ctx.document.scene.terrain, black, white, error)) {
        status = error;
        return false;
    }
    // Taken over only after a successful export, so that importing the same image again maps black
    // and white back to the heights it was written with.
    terrain.heightmapBlack = black;
    terrain.heightmapWhite = white;
    status = "Heightmap exportado: " + core::Utf8Of(path.filename()) + ", preto a " +
             HeightmapDecimals(black) + " m e branco a " + HeightmapDecimals(white) +
             " m. Preto e Branco ficaram assim para reimportar.";
    return true;
}

void MapEditor::EndRamp(EditorContext& ctx) {
    // Cleared before the outcome is known, so the gesture ends even when no ramp is made.
    terrain.rampActive = false;
    EditorContext* c = &ctx;
    const std::function<float(float, float)> ground = [c](float x, float z) {
        return c->Height(x, z);
    };
    float length = 0.0f;
    // A result of 0 means the drag gave no ramp and 1 that it was applied; for other values
    // brushes.refused separates an invalid map from unchanged ground.
    const int result = brushes.Ramp(ctx.document, terrain.rampStart, terrain.rampEnd,
                                    terrain.radius, terrain.profile.falloff, ground, length);
    if (result == 0) {
        status = "Rampa: arraste do começo ao fim dela.";
    } else if (result == 1) {
        status = "Rampa de " + HeightmapDecimals(length) + " m aplicada. Ctrl Z desfaz.";
    } else if (brushes.refused) {
        status = kInvalidTerrainChange;
    } else {
        status = "A rampa não mudou o relevo: o chão já tinha essa forma.";
    }
}

void MapEditor::SetWaterLevel(EditorContext& ctx, float level) {
    float placed = 0.0f;
    // The messages quote placed, the level the brushes report back, rather than the level asked
    // for.
    if (brushes.SetWaterLevel(ctx.document, level, placed)) {
        status = "Água do mapa colocada em " + HeightmapDecimals(placed) +
                 " m. Use Cavar água para abrir o leito. Ctrl Z desfaz.";
    } else if (brushes.refused) {
        status = kInvalidTerrainChange;
    } else {
        status = "A água do mapa já está em " + HeightmapDecimals(placed) + " m.";
    }
}

}  // namespace quorin::editor
