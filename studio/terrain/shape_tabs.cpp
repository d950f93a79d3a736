// The water and layout tabs in the tool panel: the frame draws the relief,
// materials and plants tabs itself and hands these two to the terrain
// panel, whose form records the controls the probes look up and whose
// commit makes each change one undo step.

#include "studio/map_editor.h"
#include "ui/ui.h"

namespace quorin::editor {

void MapEditor::DrawShapeTabs(EditorContext& ctx, const UI& ui) {
    if (!terrainMode || (terrainTool != 3 && terrainTool != 4)) return;
    const Mode mode = CurrentMode();
    if (mode == Mode::Environment || mode == Mode::Physics) return;
    DrawTerrainPanel(ctx, ui);
}

}  // namespace quorin::editor
