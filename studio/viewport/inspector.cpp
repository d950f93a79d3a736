// The inspector's frame: the grid, the view choice, the rows every view
// shares and the routing of an edited object to the document or to the
// placement preview.

#include "studio/viewport/inspector.h"

#include <algorithm>
#include <cmath>

#include "asset_pipeline/asset_library.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "studio/viewport/inspector_panel.h"
#include "studio/viewport/objects.h"
#include "ui/kit.h"
#include "ui/number_field.h"
#include "ui/palette.h"
#include "ui/shapes.h"
#include "ui/small_controls.h"

namespace quorin::editor {

// Builds the details panel anew for each draw. Draw picks one view from the editor's state and,
// for a single object, gives that view a copy to edit; the shared rows draw at y_ and move it
// down. Changes come back through ApplyEdit, which sends them to the document or to the placement
// preview according to the placing_ flag that Draw set. The free functions hold no state and turn
// stored values into what the fields show or accept. This one fixes the columns: a width of 300
// gives a label of 120 and fields from 132, 156 wide.
InspectorGrid InspectorGridFor(float panelWidth) {
    InspectorGrid g;
    g.width = panelWidth;
    g.label = std::round(std::clamp(0.4f * panelWidth, 96.0f, 140.0f));
    g.fieldX = g.label + 12.0f;
    g.fieldW = panelWidth - 24.0f - g.label;
    return g;
}

// The order of the tests is the priority. Terrain mode wins only with nothing selected, so two
// selected objects in terrain mode give the group view, and a running placement hides any
// selection.
InspectorView ChooseInspectorView(bool environmentMode, bool terrainMode, std::size_t selected,
                                  bool placing, bool activeExists) {
    if (environmentMode) return InspectorView::Environment;
    if (terrainMode && selected == 0) return InspectorView::Terrain;
    if (placing) return InspectorView::Placement;
    if (selected > 1) return InspectorView::Group;
    if (activeExists) return InspectorView::Object;
    return InspectorView::Nothing;
}

// Converts to radians and wraps to the nearest turn, within half a turn either way: 270 degrees
// becomes about -1.571, not 4.712.
float InspectorAngle(float degrees) { return std::remainder(degrees * 0.017453292f, 6.2831855f); }

// In proportional mode the first axis that differs, in the order X, Y, Z, sets the ratio for all
// three. Old {1, 2, 3} with X edited to 1.5 gives {1.5, 3, 4}: Z would be 4.5 but is clamped, so
// proportions can shift at the limits.
std::array<float, 3> InspectorScale(const std::array<float, 3>& old,
                                    const std::array<float, 3>& edited, bool proportional) {
    if (!proportional) return edited;
    int axis = 2;
    if (edited[0] != old[0]) {
        axis = 0;
    } else if (edited[1] != old[1]) {
        axis = 1;
    }
    // A zero or broken old value has no ratio: the edit is taken as it is.
    if (!(old[axis] != 0.0f) || !std::isfinite(edited[axis] / old[axis])) return edited;
    const float ratio = edited[axis] / old[axis];
    std::array<float, 3> out{};
    for (int i = 0; i < 3; ++i) out[i] = std::clamp(old[i] * ratio, 0.1f, 4.0f);
    return out;
}

// Keeps negative values to the single marker -1, so a field can step across the gap. From 0.2, an
// edit to -0.05 gives -1; from -1, an edit up to -0.95 gives 0, and one to -1.2 stays at -1.
float InspectorColourVariation(float stored, float edited) {
    if (!(edited < 0.0f)) return edited;
    if (stored >= 0.0f) return -1.0f;
    return edited > -1.0f ? 0.0f : -1.0f;
}

core::SceneDoor NewDoorLeaf(float width) {
    core::SceneDoor door;
    door.kind = 0;
    // Puts the hinge 0.01 inside the negative edge: a width of 0.9 gives -0.44. A negative width
    // counts as unknown and gets that same -0.44, matching DoorHingeX for side -1.
    door.pivot_x = width >= 0.0f ? 0.01f - width / 2.0f : -0.44f;
    door.pivot_z = 0.0f;
    door.open_angle = 90.0f;
    door.speed = 120.0f;
    door.start_open = false;
    door.radius = 1.5f;
    door.auto_close = 0.0f;
    door.locked = false;
    return door;
}

// Any side below zero gives the negative edge; zero and above give the positive one. An unknown
// (negative) width uses a half width of 0.45.
float DoorHingeX(int side, float width) {
    const float half = width >= 0.0f ? width / 2.0f : 0.45f;
    return static_cast<float>(side < 0 ? -1 : 1) * (half - 0.01f);
}

float DoorOpening(float degrees) {
    if (std::fabs(degrees) < 1.0f) return degrees < 0.0f ? -1.0f : 1.0f;
    return degrees;
}

std::string MoonText(float p) {
    if (p < 0.1f || p > 0.9f) return "nova";
    if (p < 0.4f) return "crescente";
    if (p <= 0.6f) return "cheia";
    return "minguante";
}

// The negated test also sends a NaN to the "off" text.
std::string FogText(float fog) {
    if (!(fog > 0.0f)) return "desligada";
    return Fmt(fog, 2) + " ×";
}

// Rain is a fraction, so 0.35 reads "35 %".
std::string RainText(float rain) {
    if (!(rain > 0.0f)) return "não";
    return Fmt(rain * 100.0f, 0) + " %";
}

// ---- The frame. ----

InspectorPanel::InspectorPanel(MapEditor& editor, EditorContext& context, const UI& ui)
    : editor_(editor),
      ctx_(context),
      ui_(ui),
      grid_(InspectorGridFor(editor.PanelArea("detalhes").width)) {
    // The library is fetched only when the world has a runtime; AssetOf tests the pointer for null
    // before using it.
    if (ctx_.world.runtime != nullptr) library_ = &ctx_.Assets();
}

float InspectorPanel::Draw() {
    y_ = 0.0f;
    MapEditor& e = editor_;
    // A field drag that ended leaves no edit folding into the stroke.
    if (e.widgets.draggedId < 0) e.fieldDrag = false;
    // The name field's place is rewritten by the object view's name row; a
    // rename in a hierarchy row keeps the row's.
    const bool inRow = e.gesture.renameTarget != 0 && e.gesture.renameInRow;
    // Cleared before the view draws, so no old rectangle survives in a view without a name row.
    if (!inRow) e.renameRect = Rectangle{};
    const int active = e.selection.ids.empty() ? 0 : e.selection.ids.back();
    const core::SceneObject* found = active != 0 ? ctx_.document.Find(active) : nullptr;
    const std::vector<core::SceneObject> placed = e.PlacedObjects();
    // Must be set before the view draws, because ApplyEdit reads it to choose where an edit goes.
    placing_ = !placed.empty();
    placedCount_ = placed.size();
    const InspectorView view = ChooseInspectorView(
        e.environmentMode, e.terrainMode, e.selection.ids.size(), placing_, found != nullptr);
    switch (view) {
        case InspectorView::Environment:
            EnvironmentView();
            break;
        case InspectorView::Terrain:
            TerrainView();
            break;
        case InspectorView::Placement: {
            // The last placed object stands for the whole set. Rows change this copy, and only the
            // fields ApplyEdit lists get back to the preview.
            core::SceneObject copy = placed.back();
            ObjectView(copy);
            break;
        }
        case InspectorView::Group:
            GroupView();
            break;
        case InspectorView::Object: {
            // The pointer is valid here, since this view is chosen only when the object was found.
            core::SceneObject copy = *found;
            ObjectView(copy);
            break;
        }
        case InspectorView::Nothing:
            NothingView();
            break;
    }
    const float height = y_ + 12.0f;
    e.detailsContentHeight = height;
    return height;
}

// ---- Rows. ----

void InspectorPanel::Header(int icon, int shape, const std::string& title,
                            const std::string& subtitle) {
    const float w = grid_.width;
    ui_.Box(0.0f, y_, w, 44.0f, tk::PanelBg);
    // An icon of -1 selects a drawn primitive shape; shape is ignored for any other icon.
    if (icon == -1) {
        DrawShape(ui_, static_cast<Shape>(shape), 22.0f, y_ + 22.0f, 18.0f, tk::TextSecondary,
                  false);
    } else {
        ui_.Icon(icon, 22.0f, y_ + 22.0f, 20.0f, tk::TextSecondary);
    }
    ui_.Label(title, 40.0f, y_ + 4.0f, w - 52.0f, 22.0f, 15.0f, tk::Text, 0, true);
    ui_.Label(subtitle, 40.0f, y_ + 22.0f, w - 52.0f, 18.0f, 12.0f, tk::TextMuted, 0);
    y_ += 44.0f;
    tk::Separator(ui_, 0.0f, y_ - 1.0f, w);
    y_ += 4.0f;
}

void InspectorPanel::ValueRow(const std::string& label, const std::string& value, Color colour) {
    tk::PropertyLabel(ui_, label, 12.0f, y_, grid_.label, 26.0f, std::string(), true);
    ui_.Label(value, grid_.fieldX, y_, grid_.fieldW, 26.0f, 13.0f, colour, 2);
    y_ += 26.0f;
}

// Changes value in place and reports it, but applies nothing: the object it belongs to still has
// to go through ApplyEdit.
bool InspectorPanel::NumberRow(const std::string& label, int id, float& value, float step,
                               float min, float max, const std::string& unit, int decimals,
                               const std::string& tooltip, bool enabled) {
    tk::PropertyLabel(ui_, label, 12.0f, y_, grid_.label, 26.0f, tooltip, enabled);
    const bool changed =
        tk::NumberField(ui_, editor_.widgets, id, value, step, min, max, grid_.fieldX, y_ + 1.0f,
                        grid_.fieldW, 24.0f, unit, decimals, enabled);
    editor_.NoteControl(ui_, "Detalhes/" + label, grid_.fieldX, y_ + 1.0f, grid_.fieldW, 24.0f);
    y_ += 26.0f;
    return changed;
}

// Needs three consecutive floats and three free widget ids from firstId on. The fields are
// stacked, so the row takes 78 in height.
bool InspectorPanel::VectorRow(const std::string& label, int firstId, float* values, float step,
                               float min, float max, const std::string& unit, int decimals,
                               const std::string& tooltip, bool rgb, bool enabled) {
    tk::PropertyLabel(ui_, label, 12.0f, y_, grid_.label, 26.0f, tooltip, enabled);
    static const char* const kAxes[3] = {"X", "Y", "Z"};
    static const char* const kChannels[3] = {"R", "G", "B"};
    const Color tabs[3] = {tk::AxisX, tk::AxisY, tk::AxisZ};
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        ui_.Box(grid_.fieldX, y_ + 1.0f, 16.0f, 24.0f, tabs[i]);
        ui_.Label(rgb ? kChannels[i] : kAxes[i], grid_.fieldX, y_ + 1.0f, 16.0f, 24.0f, 12.0f,
                  tk::Canvas, 1, true);
        if (tk::NumberField(ui_, editor_.widgets, firstId + i, values[i], step, min, max,
                            grid_.fieldX + 18.0f, y_ + 1.0f, grid_.fieldW - 18.0f, 24.0f, unit,
                            decimals, enabled)) {
            // No early exit, so the remaining fields are still drawn and can take input in the
            // same frame.
            changed = true;
        }
        editor_.NoteControl(ui_, "Detalhes/" + label, grid_.fieldX + 18.0f, y_ + 1.0f,
                            grid_.fieldW - 18.0f, 24.0f, i);
        y_ += 26.0f;
    }
    return changed;
}

bool InspectorPanel::Group(const std::string& label, bool& open, const std::string& badge) {
    const bool shown = tk::Group(ui_, label, 0.0f, y_, grid_.width, open, badge, -1);
    y_ += shown ? 30.0f : 26.0f;
    return shown;
}

void InspectorPanel::Hint(const std::string& text, Color colour, float after) {
    y_ += tk::Hint(ui_, text, 12.0f, y_, grid_.width - 24.0f, colour) + after;
}

void InspectorPanel::ApplyEdit(const core::SceneObject& object) {
    MapEditor& e = editor_;
    if (!placing_) {
        // A dragged number field folds its frames into one undo step.
        e.fieldDrag = e.widgets.draggedId >= 0 && e.widgets.dragMoved;
        e.EditObject(ctx_, object);
        return;
    }
    // The flag came from PlacedObjects at the start of the frame, while this reads the gesture's
    // own list, and back() on an empty vector is undefined.
    if (e.gesture.placing.empty()) return;
    core::SceneObject& preview = e.gesture.placing.back();
    // Copied field by field, so the preview keeps its own x, z, name and asset. A further property
    // that should be editable during placement has to be added here, or its edits are lost.
    preview.y = object.y;
    preview.pitch = object.pitch;
    preview.yaw = object.yaw;
    preview.roll = object.roll;
    preview.scaleX = object.scaleX;
    preview.scaleY = object.scaleY;
    preview.scaleZ = object.scaleZ;
    preview.solid = object.solid;
    preview.character = object.character;
    preview.hasLife = object.hasLife;
    preview.life = object.life;
    preview.initialAnimation = object.initialAnimation;
    preview.walkAnimation = object.walkAnimation;
    preview.animate = object.animate;
    preview.animationSpeed = object.animationSpeed;
    preview.roamRadius = object.roamRadius;
    preview.walkSpeed = object.walkSpeed;
}

// Null both without a library and for an unknown id, so callers have to test it.
const core::SceneAsset* InspectorPanel::AssetOf(const std::string& id) const {
    return library_ != nullptr ? library_->Find(id) : nullptr;
}

// Falls back to the id itself, so a missing or unnamed asset still shows some text.
std::string InspectorPanel::AssetName(const std::string& id) const {
    const core::SceneAsset* asset = AssetOf(id);
    return asset != nullptr && !asset->name.empty() ? asset->name : id;
}

std::string InspectorPanel::ObjectName(const core::SceneObject& object) const {
    return object.name.empty() ? AssetName(object.asset) : object.name;
}

// The panel lives for one call; whatever must last between frames belongs in MapEditor.
float MapEditor::DrawInspector(EditorContext& context, const UI& ui) {
    InspectorPanel panel(*this, context, ui);
    return panel.Draw();
}

}  // namespace quorin::editor
