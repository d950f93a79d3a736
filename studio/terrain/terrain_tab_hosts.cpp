// The water tab's host call: the water panels draw at the form's cursor.

#include "studio/map_editor.h"
#include "studio/terrain/terrain_form.h"
#include "ui/palette.h"

namespace quorin::editor {

void MapEditor::DrawWaterTab(EditorContext& ctx, const UI& ui, TerrainForm& form,
                             core::Scene& scene, bool& changed, bool& waterfallsChanged) {
    if (WaterTabRows(&ctx, ui, form, scene, waterfallsChanged)) changed = true;
}

}  // namespace quorin::editor
