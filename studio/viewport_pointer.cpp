// The viewport's pointer and camera: right drag and the context click, the
// middle-button pan, the pitch floor, the camera keys, the wheel, the ground
// readout, the terrain brush, ramp and stroke routing and the placement point.

#include <algorithm>
#include <cmath>

#include "core/rhi/frame_state.h"
#include "studio/editor_keys.h"
#include "studio/map_editor.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace in = keys;

namespace {

float Distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

Ray MapEditor::PointerRayAt(const UI& ui, Vector2 pointer) const {
    const Rectangle r =
        ui.R(viewportRect.x, viewportRect.y, viewportRect.width, viewportRect.height);
    // The ray needs a position relative to the viewport's corner, with the size taken from the
    // same converted rectangle.
    const Vector2 local{pointer.x - r.x, pointer.y - r.y};
    return core::rhi::ScreenToWorldRay(local, camera.Camera(), static_cast<int>(r.width),
                                       static_cast<int>(r.height));
}

// Right and middle buttons, the pitch floor, the camera keys and the wheel.
void MapEditor::PointerCamera(EditorContext& ctx, const UI& ui, float dt) {
    const Vector2 pointer = frameInput.pointer, movement = frameInput.movement;
    const bool over = frameInput.overViewport;
    // 1. Right drag turns the camera; a click of at most 4 pixels opens the
    // context menu.
    if (frameInput.rightPressed && over) {
        orbiting = true;
        rightMoved = false;
        rightPressPoint = pointer;
        // Decided at the press, so a click that starts during a gesture, a placement or one of
        // these modes cannot open the menu later.
        contextMenuCandidate = gesture.gestureKind == 0 && gesture.placement.empty() &&
                               !terrainMode && !environmentMode;
    }
    // Once set, the flag holds until the next press, so coming back to the starting point does not
    // turn a drag into a click. The second test catches a jump within a single frame.
    if (orbiting &&
        (Distance(pointer, rightPressPoint) > 4.0f || std::hypot(movement.x, movement.y) > 4.0f)) {
        rightMoved = true;
    }
    if (frameInput.rightHeld && orbiting) {
        // Turning does not wait for the 4 pixels: a click that wobbles by 2 turns the view
        // slightly and still opens the menu.
        if (movement.x != 0.0f || movement.y != 0.0f) {
            // A turned view is no longer a fixed one. Both records are cleared, since the pitch
            // floor below reads cameraView and ViewportCamera::SetFlying reads camera.view.
            cameraView = 0;
            camera.view = 0;
            if (camera.flying) {
                LookAround(movement);
            } else {
                camera.Orbit(movement, environmentMode ? -1.2f : 0.2f);
            }
        }
    } else if (!frameInput.rightHeld) {
        // Runs on the first frame with the button up, while orbiting still tells that a press came
        // before; clearing it afterwards keeps the request from repeating.
        if (orbiting && contextMenuCandidate && !rightMoved && gesture.gestureKind == 0) {
            contextMenuRequested = true;
            contextMenuPoint = rightPressPoint;
        }
        orbiting = false;
        contextMenuCandidate = false;
    }
    // 2. Middle drag pans.
    if (frameInput.middlePressed && over) panning = true;
    if (frameInput.middleHeld && panning) {
        if (movement.x != 0.0f || movement.y != 0.0f) PanView(ctx, ui, movement);
    } else if (!frameInput.middleHeld) {
        panning = false;
    }
    // 3. The pitch floor.
    if (!environmentMode && !camera.flying && (cameraView == 0 || cameraView == 2) &&
        camera.pitch < 0.2f) {
        camera.pitch = 0.2f;
    }
    // 4. Camera keys, without Ctrl.
    if (!ctrlHeld) {
        const float forward = (KeyDownNow('W') ? 1.0f : 0.0f) - (KeyDownNow('S') ? 1.0f : 0.0f);
        const float right = (KeyDownNow('D') ? 1.0f : 0.0f) - (KeyDownNow('A') ? 1.0f : 0.0f);
        const bool eitherShift = KeyDownNow(in::LeftShift) || KeyDownNow(in::RightShift);
        // Walking is tested first and steps without any key held, unlike the other two branches.
        if (walking) {
            WalkStep(ctx, dt, forward, right, eitherShift);
            if (KeyPressedNow('E')) WalkInteract(ctx);
        } else if (camera.flying) {
            // E and Q change height only during a right drag.
            const float up =
                orbiting ? (KeyDownNow('E') ? 1.0f : 0.0f) - (KeyDownNow('Q') ? 1.0f : 0.0f) : 0.0f;
            if (forward != 0.0f || right != 0.0f || up != 0.0f) {
                FlyMove(ctx, forward, right, up, dt, eitherShift);
            }
        } else if (forward != 0.0f || right != 0.0f) {
            camera.OrbitMove(
                ctx.document.scene.terrain, [&ctx](float x, float z) { return ctx.Height(x, z); },
                dt, forward, right, eitherShift);
        }
    }
    // 5. The wheel, over the viewport.
    if (over) {
        const float w = frameInput.wheel;
        if (terrainMode && ctrlHeld) {
            terrain.brushRadius += w;
        } else if (!camera.flying) {
            if (w != 0.0f) camera.Zoom(w, ctx.document.scene.terrain);
        } else if (orbiting && frameInput.rightHeld && w != 0.0f) {
            // Notches multiply the speed, so up and down cancel out: three up from 1 give about
            // 1.95.
            SetCameraSpeed(camera.speed * std::pow(1.25f, w));
        } else if (w != 0.0f) {
            // The notch count stands in for the key balance and 0.2 for the frame time, so a notch
            // travels equally far at any frame rate.
            FlyMove(ctx, w, 0.0f, 0.0f, 0.2f, false);
        }
    }
}

// The ground readout and the terrain or object tools.
void MapEditor::PointerTools(EditorContext& ctx, const UI& ui, float dt) {
    const bool active = frameInput.overViewport && !orbiting;
    Vector3 hit;
    pointerOnGround = active && GroundRay(PointerRayAt(ui, frameInput.pointer), hit, ctx);
    // Keeps the last hit when the pointer leaves the ground, so pointerOnGround must be checked
    // before this is used.
    if (pointerOnGround) pointerGround = hit;
    UpdateShapeTools(ctx, ui);
    const bool click = frameInput.leftPressed && !ctrlHeld;
    if (terrainMode) {
        const core::Terrain& t = ctx.document.scene.terrain;
        brushHover = false;
        if (active && GroundRay(PointerRayAt(ui, frameInput.pointer), hit, ctx)) {
            brushPoint = hit;
            // The ray can meet the ground plane or terrain data outside the map's rectangle, so
            // brushPoint counts only while this is true.
            brushHover = std::fabs(hit.x - t.originX) <= 0.5f * t.width &&
                         std::fabs(hit.z - t.originZ) <= 0.5f * t.depth;
        }
        // The water and layout tabs' own editing joins with their tools.
        if (terrainTool == 3 || terrainTool == 4) return;
        const bool relief = terrainTool == 0;
        if (relief && terrain.brushKind == 6) {
            if (click && brushHover) {
                terrain.rampOpen = true;
                terrain.rampStart = terrain.rampEnd = brushPoint;
            }
            // Follows the pointer only over the map, so the ramp keeps its last valid end when the
            // pointer strays off.
            if (terrain.rampOpen && brushHover) terrain.rampEnd = brushPoint;
            if (terrain.rampOpen && frameInput.leftHeld) {
                status = RampReadout(ctx);
            } else if (terrain.rampOpen && !frameInput.leftHeld) {
                terrain.rampStroke.Finish(ctx.document);
                terrain.rampOpen = false;
            }
        } else if (relief && terrain.brushKind == 9) {
            // The water level joins with the water tools.
        } else {
            DocumentStroke& stroke = brushes.stroke;
            if (click && brushHover && !stroke.open) {
                stroke.Begin(ctx.document);
            }
            // Leaving the map, turning the camera or pressing Ctrl ends the stroke as a release
            // does. Coming back with the button still down does not resume it, because opening
            // needs a new press.
            if (stroke.open && (!frameInput.leftHeld || !brushHover || orbiting || ctrlHeld)) {
                stroke.Finish(ctx.document);
            }
        }
        (void)dt;
        return;
    }
    if (environmentMode) {
        gizmoHover = 0;
        jointHover = -1;
        return;
    }
    if (!gesture.placement.empty() && gesture.gestureKind == 0 && active) {
        placementOnGround = GroundRay(PointerRayAt(ui, frameInput.pointer), hit, ctx);
        if (placementOnGround) {
            // Ctrl inverts the snapping setting for as long as it is held. With a step of 0.5, 3.3
            // becomes 3.5; a step of zero or less leaves the value alone.
            const bool snap = snapping != ctrlHeld;
            auto snapped = [&](float v) {
                return snap && steps.move > 0.0f ? std::round(v / steps.move) * steps.move : v;
            };
            placementPoint = {snapped(hit.x), snapped(hit.z)};
        } else {
            placementFits = false;
        }
    }
}

std::string MapEditor::RampReadout(const EditorContext& ctx) const {
    const Vector3 a = terrain.rampStart, b = terrain.rampEnd;
    const float length = std::hypot(b.x - a.x, b.z - a.z);
    // Signed from start to end, so a descending ramp reads negative, while the angle below uses
    // its size: 2 up or down over 10 gives 11°.
    const float rise = ctx.Height(b.x, b.z) - ctx.Height(a.x, a.z);
    const float angle =
        std::round(std::atan2(std::fabs(rise), std::max(length, 0.001f)) * 57.29578f);
    return "Rampa: " + Number(length) + " m, desnível " + Number(rise) + " m (" +
           std::to_string(static_cast<int>(angle)) + "°). Solte para aplicar; Esc cancela.";
}

}  // namespace quorin::editor
