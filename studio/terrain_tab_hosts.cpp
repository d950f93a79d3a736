// The water tab's host call, and the layout tab until its own panel is in
// place (it says what it will hold and edits nothing).

#include "studio/map_editor.h"
#include "studio/terrain_form.h"
#include "ui/palette.h"

namespace quorin::editor {

void MapEditor::DrawWaterTab(EditorContext&, const UI& ui, TerrainForm& form, core::Scene& scene,
                             bool& changed, bool& waterfallsChanged) {
    if (DrawWaterTab(ui, scene, form.y, waterfallsChanged)) changed = true;
}

bool MapEditor::DrawFeaturesPanel(EditorContext&, const UI& ui, core::Scene&, float& y, bool&) {
    TerrainForm form;
    form.ui = &ui;
    form.width = ToolWidth();
    form.y = y;
    form.Hint("Traçado: estradas, regiões e distribuição; arraste os pontos na vista e aplique.",
              -1.0f, -1.0f, tk::TextMuted);
    y = form.y;
    return false;
}

}  // namespace quorin::editor
