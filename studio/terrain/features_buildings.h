#pragma once
// The layout tab's "Construções" and "Compostos" sections, drawn by the
// layout panel after its other sections. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/generators/report.h"
#include "core/scene/scene.h"
#include "studio/property_form.h"

namespace quorin::editor {

class MapEditor;
class UI;
class EditorContext;

// What the layout panel's sections draw besides the form's property rows:
// list rows, the details header, sub-list titles, hints and the action row.
// Each advances the form's cursor.
struct FeatureRows {
    const UI& ui;
    PropertyForm& form;

    float Width() const { return form.width; }
    // A row whose vertical span meets the clip, or any row when nothing clips.
    bool Visible(float top) const;
    // One list row 24 high (drawn only when visible); true when clicked.
    // Records a "linha:<name>" anchor when anchors are recorded.
    bool Row(const UI& scope, std::uint64_t id, int icon, const std::string& name,
             const std::string& right, bool selected);
    // The separator, the feature's name and the section's hint.
    void Details(const std::string& name, const std::string& hint);
    // A sub-list title ("Assets", "Portas").
    void Title(const std::string& text);
    void Hint(const std::string& text);
    // The action button beside "Excluir"; records an "Excluir" anchor when
    // anchors are recorded.
    void ActionRow(const std::string& label, int icon, const std::string& tip,
                   const std::string& deleteTip, bool& act, bool& erase);
    // Adds an anchor for a visible layout rectangle when anchors are recorded.
    void Anchor(const std::string& name, float x, float top, float w, float h);
};

// Draws both sections at the form's cursor; sets `changed` for an edit of the
// scene and `commitRequest` for a house made by the generator.
void DrawBuildingSections(MapEditor& editor, EditorContext& context, FeatureRows& rows,
                          core::Scene& scene, bool& commitRequest, bool& changed,
                          const authoring::AssetTable& table);

}  // namespace quorin::editor
