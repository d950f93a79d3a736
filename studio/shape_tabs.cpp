// The water and layout tabs in the tool panel, on the panels' working copy
// of the map, committed as one undo step per change.

#include "studio/map_editor.h"
#include "ui/ui.h"

namespace quorin::editor {

void MapEditor::DrawShapeTabs(EditorContext& ctx, const UI& ui) {
    if (!terrainMode || (terrainTool != 3 && terrainTool != 4)) return;
    core::Scene& scene = PanelScene(ctx);
    float y = 8.0f;
    bool changed = false, terrainChange = false;
    if (terrainTool == 3) {
        bool falls = false;
        changed = DrawWaterTab(ui, scene, y, falls);
        terrainChange = changed;
        if (changed) scene.terrain.AdvanceRevision();
        changed |= falls;
    } else {
        bool request = false;
        changed = DrawFeaturesPanel(ctx, ui, scene, y, request);
        terrainChange = request;
        changed |= request;
    }
    toolContentHeight = y + 8.0f;
    if (changed) Commit(ctx, std::move(scene), terrainChange);
}

}  // namespace quorin::editor
