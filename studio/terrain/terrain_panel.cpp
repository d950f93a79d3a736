// The terrain panel in the tools panel: the working copy of the map, the form
// every tab lays its rows out in, the tab of the open terrain tab, and the
// commit of what the frame changed as one undo step. The relief tab lives
// here; the other tabs in their own files.

#include <algorithm>
#include <cmath>

#include "core/scene/scene.h"
#include "core/scene/scene_validation.h"
#include "studio/map_editor.h"
#include "studio/terrain/terrain_form.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// Lays out the terrain tools panel for one frame and turns what the user changed into a commit.
// The open tab edits the working copy of the scene in place and raises flags; the panel reads
// those flags afterwards and chooses the kind of commit. Rows are stacked by advancing form.y,
// whose final value becomes the scrollable height. Operations that change the document directly
// need the opposite path: the working copy is reloaded from the document and the flag is cleared,
// or a stale copy would be committed over them. Dropped files are routed by the same tab index.
struct BrushLook {
    Shape shape;
    const char* key;
    const char* hint;
};

// The row number is the tool number: the palette stores the index of the clicked button in
// terrain.tool, and BrushNames is read with the same index. Reordering the rows therefore changes
// which tool an icon selects. The last row, index 9, shows the key "0".
const BrushLook kBrushLooks[10] = {
    {Shape::Raise, "1", "Sobe o chão sob o pincel; Shift rebaixa."},
    {Shape::Lower, "2", "Afunda o chão sob o pincel; Shift eleva."},
    {Shape::Smooth, "3", "Aplaina as diferenças entre vizinhos."},
    {Shape::Flatten, "4", "Nivela na altura onde o traço começou."},
    {Shape::DigWater, "5", "Abre o leito abaixo da água do mapa."},
    {Shape::Noise, "6", "Relevo irregular pela semente do mapa; Shift inverte."},
    {Shape::Ramp, "7", "Liga duas alturas: arraste do começo ao fim."},
    {Shape::Terraces, "8", "Corta a encosta em degraus."},
    {Shape::Erosion, "9", "Desgasta as encostas: térmica ou hidráulica."},
    {Shape::PlaceWater, "0", "Clique no terreno para pôr a água do mapa ali."}};

}  // namespace

// A cell is a 32-unit button plus a 4-unit gap, and the added 4 makes up for the gap the last
// column does not need. The result is at least 1, because the caller divides and takes remainders
// by it.
int TerrainPaletteColumns(float width, float pad) {
    int c = static_cast<int>((width - 2.0f * pad + 4.0f) / 36.0f);
    c = std::max(1, c);
    // Ten buttons in 5 to 9 columns are laid out as two full rows of five. With width 300 and pad
    // 12, 280 / 36 gives 7, which would leave rows of 7 and 3; ten or more columns stay as they
    // are and fit one row.
    if (c >= 5 && c <= 9) c = 5;
    return c;
}

void MapEditor::DrawTerrainPanel(EditorContext& ctx, const UI& ui) {
    // 1. Leaving the water tab disarms waterfall placement.
    if (terrainTool != static_cast<int>(TerrainTab::Water)) waterfallPanel.placingWaterfall = false;
    // 2. The working copy and the frame's flags.
    core::Scene& scene = PanelScene(ctx);
    // Three flags because the commits differ: changed advances the terrain revision and refreshes
    // the terrain, waterfallsChanged does neither, and commitRequest comes from the layout tab and
    // also decides its refresh.
    bool changed = false, commitRequest = false, waterfallsChanged = false;
    // 3. The form.
    terrain.records.clear();
    TerrainForm form;
    form.ui = &ui;
    form.widgets = &widgets;
    form.width = ToolWidth();
    form.pad = 12.0f;
    // Labels take 40% of the width within limits: 300 gives 120, 200 would give 80 and is raised
    // to 96, 400 would give 160 and is cut to 140.
    form.labelWidth = std::clamp(std::round(form.width * 0.4f), 96.0f, 140.0f);
    form.y = 0.0f;
    form.records = &terrain.records;
    // 4. The tab.
    bool commitFeatures = false;
    switch (static_cast<TerrainTab>(std::clamp(terrainTool, 0, 4))) {
        case TerrainTab::Relief:
            DrawReliefTab(ctx, ui, form, scene, changed);
            break;
        case TerrainTab::Materials:
            DrawMaterialsTab(ctx, ui, form, scene, changed);
            break;
        case TerrainTab::Plants:
            DrawPlantsTab(ctx, ui, form, scene, changed);
            break;
        case TerrainTab::Water:
            DrawWaterTab(ctx, ui, form, scene, changed, waterfallsChanged);
            break;
        case TerrainTab::Layout:
            // The layout tab receives only the vertical position, not the form, and answers
            // through its return value and commitRequest instead of changed.
            commitFeatures = DrawFeaturesPanel(ctx, ui, scene, form.y, commitRequest);
            break;
    }
    // 5. The commit of what this frame changed.
    if (terrainTool == static_cast<int>(TerrainTab::Layout)) {
        // Either signal is enough to commit, but only commitRequest asks for the terrain refresh.
        if (commitFeatures || commitRequest) CommitPanel(ctx, scene, commitRequest);
    } else if (changed) {
        // Must come before the commit, which moves the scene away; advanced later, the new
        // revision would not be part of what is committed.
        scene.terrain.AdvanceRevision();
        CommitPanel(ctx, scene, true);
    } else if (terrainTool == static_cast<int>(TerrainTab::Water) && waterfallsChanged) {
        CommitPanel(ctx, scene, false);
    }
    // 6. The content height by which the dock scrolls the tools panel.
    toolContentHeight = form.y + 12.0f;
}

// On success the scene is moved into Commit, so a caller must not read it after this returns. On
// refusal it is left in place, with the rejected edits still in it.
void MapEditor::CommitPanel(EditorContext& ctx, core::Scene& scene, bool refreshTerrain) {
    // A refused panel change is said rather than dropped without a word.
    const bool dragging = widgets.draggedId >= 0 && widgets.dragMoved;
    // Validation waits until no widget is being dragged and no field stroke is open, so values
    // passed through in the middle of a gesture are not refused.
    if (!dragging && !fieldStroke.open && !core::Valid(scene)) {
        status = "A mudança deixaria o mapa inválido; nada mudou.";
        panelSceneClean = false;
        return;
    }
    Commit(ctx, std::move(scene), refreshTerrain);
}

void MapEditor::DrawReliefTab(EditorContext& ctx, const UI& ui, TerrainForm& form,
                              core::Scene& scene, bool& changed) {
    const float width = form.width, pad = form.pad;
    // Clamped only for indexing BrushNames; terrain.tool itself keeps its value.
    const int tool = std::clamp(terrain.tool, 0, 9);
    // 1. The palette.
    form.Group("Pincéis", terrain.paletteOpen, terrain.paletteOpen ? "" : BrushNames[tool]);
    if (terrain.paletteOpen) {
        const int c = TerrainPaletteColumns(width, pad);
        for (int i = 0; i < 10; ++i) {
            const float x = pad + static_cast<float>(i % c) * 36.0f;
            const float y = form.y + static_cast<float>(i / c) * 36.0f;
            const std::string tip = std::string(BrushNames[i]) + " \xc2\xb7 " + kBrushLooks[i].key;
            if (terrain_widgets::PaletteButton(ui, kBrushLooks[i].shape, x, y, 32.0f, tip,
                                               i == terrain.tool)) {
                // The open stroke is finished while terrain.tool still names the tool it was made
                // with.
                FinishStroke(ctx);
                terrain.tool = i;
            }
        }
        // Rounds the row count up: 5 columns give 14 / 5 = 2 rows, 4 columns give 13 / 4 = 3 rows.
        form.y += static_cast<float>((10 + c - 1) / c) * 36.0f + 4.0f;
        // Read again because a click in the loop above may have changed the tool, and the earlier
        // value would show the old name and hint for this frame.
        const int now = std::clamp(terrain.tool, 0, 9);
        // The name and the key share one line, so the name gives up 60 units to the key.
        ui.Label(BrushNames[now], pad, form.y, std::max(0.0f, width - 2.0f * pad - 60.0f), 18.0f,
                 13.0f, tk::Text, 0, true);
        ui.Label(std::string("tecla ") + kBrushLooks[now].key, pad, form.y,
                 std::max(0.0f, width - 2.0f * pad), 18.0f, 12.0f, tk::TextMuted, 2, false);
        form.y += 20.0f;
        form.y +=
            tk::Hint(ui, kBrushLooks[now].hint, pad, form.y, width - 2.0f * pad, tk::TextMuted) +
            4.0f;
        form.y += 8.0f;
    }
    // 2. The brush.
    form.Group("Pincel", terrain.brushOpen, "");
    if (terrain.brushOpen) {
        DrawBrushSection(ctx, ui, form, scene.terrain);
        form.y += 8.0f;
    }
    // 3. Advanced.
    form.Group("Avançado", terrain.reliefAdvancedOpen, "");
    if (terrain.reliefAdvancedOpen) {
        // Placing water acts on a single press and ignores continuous painting, so these two
        // options are hidden for it.
        const bool water = terrain.tool == static_cast<int>(ReliefTool::PlaceWater);
        if (!water) {
            tk::Checkbox(ui, "Ajustar à grade", snapping, pad, form.y + 3.0f, width - 2.0f * pad,
                         true, "O encaixe do editor, o mesmo da barra de ferramentas");
            form.y += 26.0f;
            tk::Checkbox(ui, "Pintura contínua", terrain.continuousPaint, pad, form.y + 3.0f,
                         width - 2.0f * pad, true,
                         "Ligada, o pincel age a cada quadro com o botão apertado; desligada, "
                         "uma vez por clique");
            form.y += 26.0f;
        }
        tk::ButtonStyle danger;
        danger.kind = 3;
        danger.icon = 34;
        danger.fontSize = 13.0f;
        if (tk::Button(ui, "Restaurar relevo", pad, form.y, width - 2.0f * pad, 24.0f, danger,
                       "Volta o relevo ao inicial e a água do mapa ao nível padrão; Ctrl Z "
                       "desfaz")) {
            // This edits the working copy, not the document, so raising changed is what gets it
            // committed.
            RestoreRelief(ctx, scene);
            changed = true;
        }
        form.y += 32.0f;
        form.y += tk::Hint(ui,
                           water ? "A Água do mapa usa um nível único."
                                 : "Shift inverte; Aplanar usa a altura inicial.",
                           pad, form.y, width - 2.0f * pad, tk::TextMuted) +
                  4.0f;
        form.y += 8.0f;
    }
    // 4. Heightmap.
    form.Group("Heightmap", terrain.heightmapOpen, "");
    if (terrain.heightmapOpen) {
        // The two heights are panel settings and not part of the scene, so the results of these
        // fields are not used to raise changed.
        form.Number(270, "Preto", terrain.heightmapBlack, 0.5f, -4000.0f, 8000.0f, "m", 2,
                    "A altura do preto ao importar; exportar a reescreve");
        form.Number(271, "Branco", terrain.heightmapWhite, 0.5f, -4000.0f, 8000.0f, "m", 2,
                    "A altura do branco ao importar; exportar a reescreve");
        form.y += 4.0f;
        const float half = (width - 2.0f * pad - 8.0f) / 2.0f;
        tk::ButtonStyle normal;
        normal.icon = 54;
        normal.fontSize = 13.0f;
        // Both clicks are only noted here and acted on once the group is laid out.
        bool import = tk::Button(ui, "Importar...", pad, form.y, half, 24.0f, normal,
                                 "Trocar o relevo por uma imagem de heightmap; Ctrl Z desfaz");
        normal.icon = 149;
        bool exportNow = tk::Button(ui, "Exportar...", pad + half + 8.0f, form.y, half, 24.0f,
                                    normal, "Gravar o relevo num PNG de 16 bits");
        form.y += 32.0f;
        form.Hint(
            "PNG 8 ou 16 bits, JPG, BMP ou TGA. Soltar a imagem na janela, nesta aba, "
            "também vale.",
            -1.0f, -1.0f, tk::TextMuted);
        form.y += 8.0f;
        if (import) PickReliefHeightmap(ctx);
        if (exportNow) PickHeightmapExport(ctx);
        if (import) {
            // The import changed the document itself; this frame's copy is stale.
            scene = ctx.document.scene;
            // Clearing the flag also drops any other edit of this same frame, since the copy
            // holding it has just been replaced.
            changed = false;
        }
    }
    // 5. The view group.
    DrawViewGroup(ctx, ui, form);
}

// Changes only the scene it is given; the caller has to raise the flag that commits it. Terrain
// with legacyField set goes back to the context's baseline height, other terrain to a flat 0.
void MapEditor::RestoreRelief(EditorContext& ctx, core::Scene& scene) {
    core::Terrain& t = scene.terrain;
    EditorContext* c = &ctx;
    const bool baseline = t.legacyField;
    t.Fill([c, baseline](float x, float z) { return baseline ? c->Baseline(x, z) : 0.0f; });
    // Only the first body that is neither a river nor outlined gets its level reset; rivers,
    // outlined bodies and later matches keep theirs.
    for (core::WaterBody& body : t.bodies) {
        if (body.kind != core::WaterBody::River && body.outline.empty()) {
            body.level = -0.17f;
            break;
        }
    }
    status = "Relevo restaurado. Ctrl Z desfaz.";
}

}  // namespace quorin::editor

namespace quorin::editor {

// Finishes any open stroke before an import can change the scene, then hands the files to the
// importer of the open tab. The layout tab imports nothing and only sets a status message.
void MapEditor::DropOnTerrainTab(EditorContext& ctx,
                                 const std::vector<std::filesystem::path>& files) {
    FinishStroke(ctx);
    switch (static_cast<TerrainTab>(std::clamp(terrainTool, 0, 4))) {
        case TerrainTab::Relief:
            ImportReliefHeightmap(ctx, files);
            break;
        case TerrainTab::Materials:
            ImportTerrainMaps(ctx, files, -1);
            break;
        case TerrainTab::Plants:
            ImportPlantSheet(ctx, files, true);
            break;
        case TerrainTab::Water:
            ImportWaterMaterial(ctx, files, -1);
            break;
        case TerrainTab::Layout:
            status =
                "Solte relevo, materiais, plantas ou o material da água nas outras abas de "
                "Terreno.";
            break;
    }
}

}  // namespace quorin::editor
