#pragma once
// One frame of the "detalhes" panel: the running cursor, the grid, the rows
// every view shares and the views themselves. Lives for one draw only; what
// lasts between frames is the editor's InspectorState and Widgets.

#include <string>

#include "core/scene/scene.h"
#include "studio/viewport/inspector.h"
#include "ui/ui.h"

namespace quorin::core {
class AssetLibrary;
struct SceneAsset;
}  // namespace quorin::core

namespace quorin::editor {

class MapEditor;
class EditorContext;

class InspectorPanel {
public:
    InspectorPanel(MapEditor& editor, EditorContext& context, const UI& ui);
    // Draws the chosen view; returns the content height (cursor + 12).
    float Draw();

private:
    // Rows (inspector.cpp).
    void Header(int icon, int shape, const std::string& title, const std::string& subtitle);
    void ValueRow(const std::string& label, const std::string& value, Color colour);
    bool NumberRow(const std::string& label, int id, float& value, float step, float min, float max,
                   const std::string& unit, int decimals, const std::string& tooltip, bool enabled);
    bool VectorRow(const std::string& label, int firstId, float* values, float step, float min,
                   float max, const std::string& unit, int decimals, const std::string& tooltip,
                   bool rgb, bool enabled);
    // A group header at the cursor; advances 30 when open, 26 when closed.
    bool Group(const std::string& label, bool& open, const std::string& badge);
    void Hint(const std::string& text, Color colour, float after);
    void ApplyEdit(const core::SceneObject& object);
    // The library entry of the asset id, null without a library or entry.
    const core::SceneAsset* AssetOf(const std::string& id) const;
    std::string AssetName(const std::string& id) const;
    std::string ObjectName(const core::SceneObject& object) const;

    // The views without an object (inspector_summaries.cpp).
    void NothingView();
    void TerrainView();
    void EnvironmentView();
    void GroupView();
    void MapSummary(const std::string& title, bool& open);

    // The object view (inspector_object.cpp, inspector_asset.cpp,
    // inspector_character.cpp), on the per-frame copy.
    void ObjectView(core::SceneObject& object);
    void ObjectHeader(const core::SceneObject& object);
    void GeneralGroup(core::SceneObject& object);
    void TransformGroup(core::SceneObject& object);
    void LookGroup(core::SceneObject& object);
    void CollisionGroup(const core::SceneObject& object);
    void BodyGroup(core::SceneObject& object);
    void CharacterGroup(core::SceneObject& object);
    void AnimationList(const std::string& label, std::string& field, bool firstIsDefault,
                       const std::string& tooltip, core::SceneObject& object);
    void DoorGroup(core::SceneObject& object);
    void BehaviourGroup();
    void DataGroup(const core::SceneObject& object);

    MapEditor& editor_;
    EditorContext& ctx_;
    const UI& ui_;
    InspectorGrid grid_;
    float y_ = 0.0f;
    bool placing_ = false;
    std::size_t placedCount_ = 0;
    core::AssetLibrary* library_ = nullptr;
    const core::SceneAsset* asset_ = nullptr;  // the shown object's entry
};

}  // namespace quorin::editor
