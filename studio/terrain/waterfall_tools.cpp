// The selected waterfall in the viewport (its placement click and overlay),
// and the frame of the water and layout tabs' viewport tools.

#include <algorithm>
#include <cmath>

#include "core/render/debug_draw.h"
#include "core/render/draw_state.h"
#include "core/render/overlay.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "studio/documents/editor_keys.h"
#include "studio/map_editor.h"
#include "studio/terrain/waterfalls.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {

// Runs the viewport side of the water and layout tabs: pointer input and the drawn marks.
// UpdateShapeTools first ends drags whose tab is hidden, then routes the frame's pointer to outlet
// placement, lake editing or feature editing, while ShapeOverlays draws the three overlays.
// PlaceWaterfall edits a copy of the scene and hands it to the document's Apply, so a refused
// change leaves the document's own scene as it was. The panel and this code share
// waterfallPanel.placingWaterfall; one placement click clears it, whether or not the outlet moved.
void MapEditor::PlaceWaterfall(EditorContext& ctx) {
    core::Scene copy = ctx.document.scene;
    const int id = waterfallPanel.selectedWaterfall;
    if (waterfalls::PlaceOutlet(copy, id, pointerGround) && ctx.document.Apply(std::move(copy))) {
        status = "Saída posicionada. Ajuste a direção e a altura; Ctrl Z desfaz.";
    }
    waterfallPanel.placingWaterfall = false;
}

void MapEditor::WaterfallOverlay(EditorContext& ctx) {
    if (!terrainMode || terrainTool != 3 || mapsDialog.mapsOpen) return;
    const core::Scene& scene = ctx.document.scene;
    const core::Waterfall* selected = waterfalls::Find(scene, waterfallPanel.selectedWaterfall);
    if (!selected) return;
    // The marks follow the outlet as resolved through the source body, which may differ from the
    // position stored in the record.
    const core::Waterfall w = waterfalls::Resolved(scene, *selected);
    const float level = LakeLevel(scene, w);
    // A NaN or infinity here would spread through the sine, cosine and throw into the end points
    // drawn below.
    if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z) ||
        !std::isfinite(level) || !std::isfinite(w.yaw) || !std::isfinite(w.width)) {
        return;
    }
    const core::OverlayLines lines(Camera(), core::FramebufferHeight());
    const float s = std::sin(w.yaw), c = std::cos(w.yaw);
    const float d = waterfalls::Throw(w, w.y, level);
    // Yaw 0 gives s = 0 and c = 1, so the water lands d metres along +Z; the 0.03 lifts the marks
    // just off the surface.
    const Vector3 landing{w.x + s * d, level + 0.03f, w.z + c * d};
    const float half = 0.5f * w.width;
    // The lip runs at right angles to the fall: at yaw 0 it lies along X, half the width to each
    // side.
    lines.Line({w.x - c * half, w.y, w.z + s * half}, {w.x + c * half, w.y, w.z - s * half}, 2.0f,
               tk::Accent, tk::Accent);
    lines.Line({w.x, w.y, w.z}, landing, 1.5f, tk::Accent, tk::Accent);
    const float radius = std::max(0.5f, 0.65f * w.width);
    // 48 steps of 7.5 degrees close the circle; a width of 2 gives a radius of 1.3, and narrow
    // falls keep 0.5.
    for (int k = 0; k < 48; ++k) {
        const float a0 = static_cast<float>(k) * 7.5f * 0.017453292f;
        const float a1 = static_cast<float>(k + 1) * 7.5f * 0.017453292f;
        lines.Line(
            {landing.x + std::sin(a0) * radius, landing.y, landing.z + std::cos(a0) * radius},
            {landing.x + std::sin(a1) * radius, landing.y, landing.z + std::cos(a1) * radius}, 1.5f,
            tk::Accent, tk::Accent);
    }
    if (waterfallPanel.placingWaterfall && pointerOnGround) {
        core::debug_draw::Sphere(pointerGround, 0.12f, tk::Accent);
    }
    core::rhi::FlushBatch();
    core::rhi::SetDepthWrite(true);
    core::rhi::SetCulling(true);
}

void MapEditor::UpdateShapeTools(EditorContext& ctx, const UI& ui) {
    const bool waterTab = terrainMode && terrainTool == 3;
    const bool layoutTab = terrainMode && terrainTool == 4;
    // A drag whose tab is no longer shown ends here: left open, it would keep
    // the document pinned, and authoring requests and autosave waiting.
    if (!waterTab && (waterStroke.open || terrain.waterDragged >= 0)) {
        if (waterStroke.open) waterStroke.Finish(ctx.document);
        terrain.waterDragged = -1;
    }
    if (!layoutTab && (features.stroke.open || features.dragged >= 0)) {
        if (features.stroke.open) features.stroke.Finish(ctx.document);
        features.dragged = -1;
    }
    if (!waterTab && !layoutTab) return;
    const bool over = frameInput.overViewport && !orbiting && !panning && menus.openMenu < 0;
    const bool pressed = frameInput.leftPressed;
    // The frame of the press counts as held too, so a drag can start on it.
    const bool held = frameInput.leftHeld || frameInput.leftPressed;
    const bool erase = KeyPressedNow(keys::Delete);
    if (waterTab) {
        // While placement is armed, lake editing is not called, so the placing click cannot also
        // grab or edit the lake. A click off the ground leaves placement armed.
        if (waterfallPanel.placingWaterfall) {
            if (pressed && over && pointerOnGround) PlaceWaterfall(ctx);
        } else {
            UpdateLakeEditing(ctx, ui, frameInput.pointer, over, pressed, held, erase);
        }
    } else {
        UpdateFeatureEditing(ctx, ui, frameInput.pointer, over, pressed, held, erase);
    }
}

void MapEditor::ShapeOverlays(EditorContext& ctx) {
    WaterfallOverlay(ctx);
    LakeOverlay(ctx);
    FeatureOverlay(ctx);
}

}  // namespace quorin::editor
