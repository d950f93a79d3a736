// The viewport's pointer and camera: right drag and the context click, the
// middle-button pan, the pitch floor, the camera keys, the wheel, the ground
// readout, the terrain brush, ramp and stroke routing and the placement point.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/rhi/frame_state.h"
#include "studio/documents/editor_keys.h"
#include "studio/map_editor.h"
#include "studio/viewport/object_tools.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace in = keys;

namespace {

// Straight-line distance in pixels; the right-button code compares it with the click limit of 4.
float Distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// The ray function wants a point relative to the view whose size it is given, so the view's corner
// is subtracted first. With the corner at (200, 100), a pointer at (500, 300) becomes (300, 200).
Ray MapEditor::PointerRayAt(const UI& ui, Vector2 pointer) const {
    const Rectangle r =
        ui.R(viewportRect.x, viewportRect.y, viewportRect.width, viewportRect.height);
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
        // A new press withdraws a request left by an earlier click, so this press starts from a
        // clear state.
        contextMenuRequested = false;
        orbiting = true;
        rightMoved = false;
        rightPressPoint = pointer;
        // Judged at the press, not at the release: a click begun in terrain mode opens no menu
        // even if the mode ends while the button is down.
        contextMenuCandidate = gesture.kind == Gesture::None && gesture.placing.empty() &&
                               !terrainMode && !environmentMode;
    }
    // Latches for the whole press, so dragging away and back still counts as a drag. The first
    // test catches slow drags, the second a single jump: a movement of (3, 3) has length 4.24 and
    // passes 4.
    if (orbiting &&
        (Distance(pointer, rightPressPoint) > 4.0f || std::hypot(movement.x, movement.y) > 4.0f)) {
        rightMoved = true;
    }
    if (frameInput.rightHeld && orbiting) {
        if (movement.x != 0.0f || movement.y != 0.0f) {
            // Turning by hand leaves the preset view. Both fields are reset together, and the
            // value 0 also brings the camera under the pitch floor of step 3.
            cameraView = 0;
            camera.view = 0;
            if (camera.flying) {
                LookAround(movement);
            } else {
                camera.Orbit(movement, environmentMode ? -1.2f : 0.2f);
            }
        }
    } else if (!frameInput.rightHeld) {
        // Must run before orbiting and the candidate flag are cleared below, since they tell that
        // this release ends a press made over the view. The gesture is tested again because one
        // may have started meanwhile.
        if (orbiting && contextMenuCandidate && !rightMoved && gesture.kind == Gesture::None) {
            contextMenuRequested = true;
            contextMenuPoint = rightPressPoint;
            if (gesture.placing.empty()) OpenContextMenu(ctx, ui, contextMenuPoint);
        }
        orbiting = false;
        contextMenuCandidate = false;
    }
    // 2. Middle drag pans.
    if (frameInput.middlePressed && over) panning = true;
    // A pan begun over the view goes on when the pointer leaves it; releasing the button ends it.
    if (frameInput.middleHeld && panning) {
        if (movement.x != 0.0f || movement.y != 0.0f) PanView(ctx, ui, movement);
    } else if (!frameInput.middleHeld) {
        panning = false;
    }
    // 3. The pitch floor.
    if (!environmentMode && !camera.flying && (cameraView == 0 || cameraView == 2) &&
        camera.pitch < 0.2f) {
        // Runs after the drag, so the limit holds within the same frame. It also lifts a camera
        // that comes out of environment mode, where the pitch may go down to -1.2.
        camera.pitch = 0.2f;
    }
    // 4. Camera keys, without Ctrl.
    if (!ctrlHeld) {
        const float forward = (KeyDownNow('W') ? 1.0f : 0.0f) - (KeyDownNow('S') ? 1.0f : 0.0f);
        const float right = (KeyDownNow('D') ? 1.0f : 0.0f) - (KeyDownNow('A') ? 1.0f : 0.0f);
        const bool eitherShift = KeyDownNow(in::LeftShift) || KeyDownNow(in::RightShift);
        if (walking) {
            WalkStep(ctx, dt, forward, right, eitherShift);
            if (KeyPressedNow('E')) WalkInteract(ctx);
        } else if (camera.flying) {
            // E and Q change the height only while a right drag is on; otherwise up stays 0 and
            // the keys do not move the camera.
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
            if (w != 0.0f) StepBrushRadius(ctx.document.scene.terrain, w);
        } else if (!camera.flying) {
            if (w != 0.0f) camera.Zoom(w, ctx.document.scene.terrain);
        } else if (orbiting && frameInput.rightHeld && w != 0.0f) {
            // Speed changes by a ratio: one notch up multiplies it by 1.25, two by 1.5625, and one
            // notch down by 0.8.
            SetCameraSpeed(camera.speed * std::pow(1.25f, w));
        } else if (w != 0.0f) {
            // Passes a fixed 0.2 in place of dt, so a notch does not depend on the frame rate.
            FlyMove(ctx, w, 0.0f, 0.0f, 0.2f, false);
        }
    }
}

// The ground readout and the terrain or object tools.
void MapEditor::PointerTools(EditorContext& ctx, const UI& ui, float dt) {
    const bool active = frameInput.overViewport && !orbiting;
    Vector3 hit;
    pointerOnGround = active && GroundRay(PointerRayAt(ui, frameInput.pointer), hit, ctx);
    // Copied on a hit alone, so the readout keeps its last ground point while the pointer is
    // elsewhere.
    if (pointerOnGround) pointerGround = hit;
    // Stands before the mode branches, which return early, so it runs in terrain and environment
    // mode too.
    UpdateShapeTools(ctx, ui);
    if (terrainMode) {
        TerrainPointer(ctx, ui, dt);
        return;
    }
    if (environmentMode) {
        gizmoHover = 0;
        jointHover = -1;
        return;
    }
    const Vector2 pointer = frameInput.pointer;
    // The placement preview follows the pointer over the ground.
    if (!gesture.placing.empty()) {
        if (gesture.kind == Gesture::None && menus.openMenu < 0 && active) {
            // NaN marks a point that GroundRay did not write. The result and the point are read
            // separately: the preview follows a written point, while committing also needs the
            // result to be true.
            const float unset = std::numeric_limits<float>::quiet_NaN();
            Vector3 point{unset, unset, unset};
            const bool inside = GroundRay(PointerRayAt(ui, pointer), point, ctx);
            gesture.placeHit = !std::isnan(point.x);
            if (gesture.placeHit) {
                // Ctrl inverts the setting: it turns snapping off when it is on, and on when it is
                // off.
                const bool snap = snapping != ctrlHeld;
                gesture.placeX = snap ? Snapped(point.x, steps.move) : point.x;
                gesture.placeZ = snap ? Snapped(point.z, steps.move) : point.z;
            }
            // Comes after placeX and placeZ are updated, so the test can use this frame's
            // position.
            gesture.placeFits = gesture.placeHit && PlacementFits(ctx);
            placementOnGround = gesture.placeHit;
            placementFits = gesture.placeFits;
            placementPoint = {gesture.placeX, gesture.placeZ};
            if (inside && frameInput.leftPressed) CommitPlacement(ctx);
        }
        // Returns even when the preview was not updated, so a click during placement does not
        // reach the gizmo or select objects.
        return;
    }
    // An open gesture takes the pointer; otherwise the gizmo's hover and a press.
    if (gesture.kind != Gesture::None) {
        UpdateGesture(ctx, ui, pointer, frameInput.overViewport && !orbiting,
                      frameInput.leftPressed, frameInput.leftHeld, frameInput.rightPressed,
                      ctrlHeld);
        return;
    }
    gesture.hovered = active ? HitGizmo(ctx, pointer) : GizmoHandle::None;
    gizmoHover = static_cast<int>(gesture.hovered);
    jointHover = active ? HitJointHandle(ctx, pointer) : -1;
    if (frameInput.leftPressed && active) {
        // The order gives joint handles priority over the gizmo, and the gizmo over objects; the
        // first that takes the press stops the rest.
        if (!PressJointGizmo(ctx, pointer) && !PressGizmo(ctx, pointer)) {
            PressObjects(ctx, ui, pointer, ctrlHeld, shiftHeld);
        }
    }
    (void)dt;
}

std::string MapEditor::RampReadout(const EditorContext& ctx) const {
    const Vector3 a = terrain.rampStart, b = terrain.rampEnd;
    const float length = std::hypot(b.x - a.x, b.z - a.z);
    const float rise = ctx.Height(b.x, b.z) - ctx.Height(a.x, a.z);
    // The length is horizontal and at least 0.001, and the angle drops the sign of the rise. A
    // length of 10 with a rise of -5 gives 26.57, shown as 27, while the text keeps -5.00.
    const float angle =
        std::round(std::atan2(std::fabs(rise), std::max(length, 0.001f)) * 57.295776f);
    char text[160];
    // The finite test comes before the cast because converting NaN to int is undefined; such an
    // angle shows as 0.
    std::snprintf(text, sizeof text,
                  "Rampa: %.2f m, desnível %.2f m (%d°). Solte para aplicar; "
                  "Esc cancela.",
                  static_cast<double>(length), static_cast<double>(rise),
                  std::isfinite(angle) ? static_cast<int>(angle) : 0);
    return text;
}

}  // namespace quorin::editor
