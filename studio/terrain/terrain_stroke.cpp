// The map editor's terrain brush commands: the brush built from the panel's
// state, the callbacks bound to the context, the stroke calls, the radius
// steps, entering the terrain mode on a tab, and the screen probes.

#include <algorithm>
#include <cmath>

#include "core/foundation/libm.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "ui/ui.h"

namespace quorin::editor {

// Connects the panel's state to the terrain brush. Begin and Apply each receive settings freshly
// built from the panel and callbacks bound to the editor context, while End needs only the
// callbacks. ToggleTerrain closes whatever was in progress and puts the editor in terrain mode on
// one of five tabs. The last methods report screen points for controls from the records of the
// drawn form.
const char* const MapEditor::BrushNames[10] = {"Elevar",     "Rebaixar",    "Suavizar", "Aplanar",
                                               "Cavar água", "Ruído",       "Rampa",    "Terraços",
                                               "Erosão",     "Colocar água"};

const char* const MapEditor::RoleNames[4] = {"Só pintada", "Base", "Encosta", "Margem"};

namespace {

// Indexed by `terrainTool`, which ToggleTerrain clamps to 0 to 4; a new tab needs an entry here
// and a wider clamp.
const char* const kTabHints[5] = {
    "Relevo: arraste para esculpir; Shift inverte; [ ] mudam o raio.",
    "Materiais: crie camadas, dê a cada uma um papel e pinte; Shift devolve o automático.",
    "Plantas: crie uma planta e pinte onde ela cresce; Shift apaga.",
    "Água: estilo visual, nível, transparência, ondas e material da superfície.",
    "Traçado: estradas, regiões e distribuição; arraste os pontos na vista e aplique."};

}  // namespace

BrushSettings MapEditor::CurrentBrush() const {
    BrushSettings b;
    b.mode = terrainTool;
    b.layer = terrain.selectedLayer;
    b.species = terrain.selectedSpecies;
    b.tool = terrain.tool;
    b.profile = terrain.profile;
    b.radius = terrain.radius;
    b.strength = terrain.strength;
    b.terraceStep = terrain.terraceStep;
    b.terraceSharpness = terrain.terraceSharpness;
    b.erosion = terrain.erosion;
    b.talusAngle = terrain.talusAngle;
    return b;
}

// The callbacks hold pointers to the context and to this editor, so they must not outlive either.
TerrainEffects MapEditor::Effects(EditorContext& ctx) {
    TerrainEffects e;
    EditorContext* c = &ctx;
    e.height = [c](float x, float z) { return c->Height(x, z); };
    // Without a world runtime (a headless editor) there is no terrain to follow.
    e.updateTerrain = [this, c] {
        // The request is raised even without a runtime; only the direct terrain update depends on
        // one.
        syncRequested = true;
        if (c->world.runtime != nullptr) c->UpdateTerrain();
    };
    e.initializeMaterials = [c] { c->InitializeTerrainMaterials(); };
    return e;
}

void MapEditor::BeginStroke(EditorContext& ctx) {
    brushes.Begin(ctx.document, CurrentBrush(), brushPoint, Effects(ctx));
}

void MapEditor::ApplyBrush(EditorContext& ctx, float dt, bool invert) {
    brushes.Apply(ctx.document, CurrentBrush(), brushPoint, dt, invert, Effects(ctx));
}

void MapEditor::EndStroke(EditorContext& ctx) { brushes.End(ctx.document, Effects(ctx)); }

void MapEditor::StepBrushRadius(const core::Terrain& t, float steps) {
    const RadiusBounds b = BrushRadiusBounds(t);
    // Steps multiply, so they feel alike at any size: from radius 4, two steps up give 6.25 and
    // one step down gives 3.2.
    const float grown = quorin_libm_powf(1.25f, steps) * terrain.radius;
    // A NaN radius (or step) comes back to the lower bound.
    terrain.radius = std::isnan(grown) ? b.lower : std::min(b.upper, std::max(b.lower, grown));
}

void MapEditor::ToggleTerrain(EditorContext& ctx, int tab) {
    // The running stroke ends first, while the mode and tool it was drawn with are still set.
    FinishStroke(ctx);
    Cancel();
    selection.ids.clear();
    textField = -1;
    toolScroll = 0.0f;
    ShowPanel("ferramentas");
    // The mode flags exclude each other, so the other three are lowered together with raising this
    // one.
    environmentMode = false;
    physicsMode = false;
    terrainMode = true;
    charactersMode = false;
    terrainTool = std::clamp(tab, 0, 4);
    status = kTabHints[terrainTool];
}

Vector2 MapEditor::TestTerrainTab(const UI&, int) const { return Vector2{-1.0f, -1.0f}; }

Vector2 MapEditor::TestWaterPlus(const UI&, int row) const {
    for (const TerrainPanelState::FormRecord& r : terrain.records) {
        // Matches the ids WaterTabRows gives its numeric rows, so row 2 is id 302, the waves. The
        // rows must have been drawn, or no record matches and the result is (-1, -1).
        if (r.id == 300 + row) {
            // A point 9 pixels in from the right edge at mid height: a row at x 100, y 50, sized
            // 24 by 20, gives (115, 60).
            return Vector2{r.screen.x + r.screen.width - 9.0f, r.screen.y + r.screen.height / 2.0f};
        }
    }
    return Vector2{-1.0f, -1.0f};
}

}  // namespace quorin::editor
