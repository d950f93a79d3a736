// The water and layout tabs of the terrain panel until their own panels are
// in place: each says what it will hold and edits nothing.

#include "studio/map_editor.h"
#include "studio/terrain_form.h"
#include "ui/palette.h"

namespace quorin::editor {

void MapEditor::DrawWaterTab(EditorContext&, const UI&, TerrainForm& form, core::Scene&, bool&,
                             bool&) {
    form.Hint("Água: estilo visual, nível, transparência, ondas e material da superfície.", -1.0f,
              -1.0f, tk::TextMuted);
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
