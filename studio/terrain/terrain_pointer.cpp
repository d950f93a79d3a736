// The viewport's pointer in the terrain mode: the brush point on the ground,
// the brush stroke of the relief, materials and plants tabs, the ramp drag and
// the water-level click.

#include <cmath>

#include "studio/map_editor.h"
#include "ui/ui.h"

namespace quorin::editor {

void MapEditor::TerrainPointer(EditorContext& ctx, const UI& ui, float dt) {
    const bool active = frameInput.overViewport && !orbiting;
    const core::Terrain& t = ctx.document.scene.terrain;
    brushHover = false;
    Vector3 hit;
    if (active && GroundRay(PointerRayAt(ui, frameInput.pointer), hit, ctx) &&
        std::isfinite(hit.x) && std::isfinite(hit.y) && std::isfinite(hit.z)) {
        brushPoint = hit;
        brushHover = std::fabs(hit.x - t.originX) <= 0.5f * t.width &&
                     std::fabs(hit.z - t.originZ) <= 0.5f * t.depth;
    }
    const int tab = terrainTool;
    // The water and layout tabs run their own editing.
    if (tab == 3 || tab == 4) {
        if (brushes.stroke.open) EndStroke(ctx);
        return;
    }
    const bool press = frameInput.leftPressed;
    const bool held = frameInput.leftHeld;
    const int tool = terrain.tool;
    if (tab == 0 && tool == static_cast<int>(ReliefTool::Ramp)) {
        if (brushes.stroke.open) EndStroke(ctx);
        if (press && brushHover && !ctrlHeld && !terrain.rampActive) {
            terrain.rampActive = true;
            terrain.rampStart = terrain.rampEnd = brushPoint;
        }
        if (!terrain.rampActive) return;
        if (brushHover) terrain.rampEnd = brushPoint;
        if (held) {
            status = RampReadout(ctx);
        } else {
            EndRamp(ctx);
        }
        return;
    }
    if (tab == 0 && tool == static_cast<int>(ReliefTool::PlaceWater)) {
        if (brushes.stroke.open) EndStroke(ctx);
        if (press && brushHover && !ctrlHeld)
            SetWaterLevel(ctx, ctx.Height(brushPoint.x, brushPoint.z) + 0.3f);
        return;
    }
    if (press && brushHover && !ctrlHeld && !brushes.stroke.open) BeginStroke(ctx);
    if (brushes.stroke.open && held && brushHover && !ctrlHeld) {
        if (terrain.continuousPaint || press) ApplyBrush(ctx, dt, shiftHeld);
    } else if (brushes.stroke.open) {
        EndStroke(ctx);
    }
}

}  // namespace quorin::editor
