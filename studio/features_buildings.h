#pragma once
// The layout tab's "Construções" and "Compostos" sections, drawn by the
// layout panel after its other sections. Main thread only.

#include "authoring/generators/report.h"
#include "core/scene/scene.h"

namespace quorin::editor {

class MapEditor;
class UI;
class EditorContext;

// Draws both sections at `y` (advanced); sets `changed` for an edit of the
// scene and `commitRequest` for a house made by the generator.
void DrawBuildingSections(MapEditor& editor, EditorContext& context, const UI& ui,
                          core::Scene& scene, float& y, bool& commitRequest, bool& changed,
                          const authoring::AssetTable& table);

}  // namespace quorin::editor
