// Object gestures: presses and drags in the viewport that move, turn, tilt,
// scale and stretch the selection with a live preview written into the
// document's scene, snapping, a readout on the status line, one undo step at
// the end and a full restore on cancel.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "studio/map_editor.h"
#include "studio/viewport/object_tools.h"
#include "ui/ui.h"

namespace quorin::editor {

namespace {

// "%.*f" with the decimal point turned into a comma.
std::string Decimal(float value, int decimals) {
    // With zero decimals there is no point to replace; 1.25 with two decimals becomes "1,25".
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    std::string out = text;
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

float Distance(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Gives uniform scaling one number to snap and to show: sizes 1, 2 and 0.5 give 2.
float LargestSize(const core::SceneObject& o) { return std::max({o.scaleX, o.scaleY, o.scaleZ}); }

// Each text starts with a space because CommitGesture appends it straight to "Objeto" or "3
// objetos". The default serves the gestures that move: Drag, Grab and AxisMove.
const char* Verb(Gesture kind, bool plural) {
    switch (kind) {
        case Gesture::Turn:
            return plural ? " girados" : " girado";
        case Gesture::Scale:
        case Gesture::Stretch:
            return plural ? " redimensionados" : " redimensionado";
        default:
            return plural ? " movidos" : " movido";
    }
}

// Tells which gestures write a preview into the scene and so need placing back on commit or
// cancel. It relies on the order of the enum: every value from Drag to Stretch counts, so a new
// gesture put between them is treated as one that moves objects.
bool Moving(Gesture kind) {
    const int k = static_cast<int>(kind);
    return k >= static_cast<int>(Gesture::Drag) && k <= static_cast<int>(Gesture::Stretch);
}

}  // namespace

// The cast checks nothing, so the number has to be a valid Gesture value.
void MapEditor::BeginGesture(EditorContext& ctx, int kind, Vector3 from) {
    BeginGesture(ctx, static_cast<Gesture>(kind), from);
}

// Reports its result through gesture.kind: the requested kind when it started, None when it was
// refused. Callers such as PressGizmo compare the kind afterwards and must not fill in the rest of
// the gesture before that.
void MapEditor::BeginGesture(EditorContext& ctx, Gesture kind, Vector3 anchor) {
    if (selection.ids.empty() || RefuseLocked(ctx.document)) {
        gesture.kind = Gesture::None;
        gesture.moveSet = MoveSet{};
        return;
    }
    gesture.moveSet = PrepareMove(ctx);
    // A selection can be non-empty and still yield nothing to move, when none of its ids is found
    // in the scene.
    if (gesture.moveSet.saved.empty()) {
        gesture.kind = Gesture::None;
        return;
    }
    // Comes before the first ApplyMove, which writes into the document's scene in place;
    // TransformSelection keeps the same order.
    ctx.document.Pin();
    // The last proxy is the reference for snapping and readouts. The others follow by the same
    // transform, so only this one is sure to land on the grid.
    const core::SceneObject& reference = gesture.moveSet.proxies.back();
    gesture.startX = reference.x;
    gesture.startZ = reference.z;
    gesture.startHeight = reference.y;
    gesture.kind = kind;
    // Keeps the grabbed point under the pointer. An object at x 10 taken at 10.5 stores 0.5; with
    // the pointer at 13.5 the move is 13.5 - 0.5 - 10 = 3, with no jump at the start.
    gesture.grabX = anchor.x - gesture.startX;
    gesture.grabZ = anchor.z - gesture.startZ;
}

// Returns true when the press was taken by a handle. It returns false when no handle is hit, when
// the ring or axis gives no reading for this ray, or when BeginGesture refuses.
bool MapEditor::PressGizmo(EditorContext& ctx, Vector2 pointer) {
    const GizmoHandle h = HitGizmo(ctx, pointer);
    if (h == GizmoHandle::None) return false;
    const Vector3 c = SelectionPivot(ctx);
    const GizmoView view = ViewNow();
    const Ray ray = view.RayAt(pointer);
    switch (h) {
        // The centre only arms a Press, and no move set is prepared until UpdateGesture sees the
        // pointer travel. Object 0 means that a release without a drag leaves the selection alone.
        case GizmoHandle::MoveCenter:
            gesture.pressedObject = 0;
            gesture.pressPoint = pointer;
            gesture.kind = Gesture::Press;
            gesture.active = GizmoHandle::MoveCenter;
            return true;
        case GizmoHandle::TurnX:
        case GizmoHandle::TurnY:
        case GizmoHandle::TurnZ: {
            float a = 0.0f;
            // The reading is taken before BeginGesture, so a ray that misses leaves the gesture
            // and the document untouched.
            if (!RingAngle(ray, c, AxisDirection(h), a)) return false;
            BeginGesture(ctx, Gesture::Turn, c);
            if (gesture.kind != Gesture::Turn) return false;
            gesture.active = h;
            // The pivot is frozen at its place on press. SelectionPivot would follow the preview,
            // and later angles would be measured round a moving centre.
            gesture.pivot = c;
            gesture.startAngle = gesture.previousAngle = a;
            gesture.accumulated = 0.0f;
            status = h == GizmoHandle::TurnY
                         ? "Arraste em volta do anel para girar; solte para confirmar, Esc cancela."
                         : "Arraste em volta do anel para inclinar cada objeto no lugar; solte "
                           "para confirmar, Esc cancela.";
            return true;
        }
        case GizmoHandle::ScaleFrame: {
            BeginGesture(ctx, Gesture::Scale, c);
            if (gesture.kind != Gesture::Scale) return false;
            gesture.active = h;
            gesture.pivotScreen = view.Screen(c);
            // UpdateGesture divides by this distance; at least one pixel keeps a press right on
            // the centre from dividing by zero.
            gesture.scaleStart = std::max(Distance(pointer, gesture.pivotScreen), 1.0f);
            status =
                "Arraste para fora para aumentar, para dentro para diminuir; solte para "
                "confirmar.";
            return true;
        }
        case GizmoHandle::StretchX:
        case GizmoHandle::StretchY:
        case GizmoHandle::StretchZ: {
            Vector3 axes[3];
            SelectionAxes(ctx, axes);
            // Depends on the handle numbering: the stretch handles are 9, 10 and 11 and map to
            // axes 0, 1 and 2, as in TestGizmoHandle.
            const Vector3 axis = axes[static_cast<int>(h) - 9];
            float t = 0.0f;
            if (!AxisOffset(ray, c, axis, t)) return false;
            // t becomes the divisor of the stretch factor. Refusing values inside the centre's
            // radius rules out zero and negative starts and keeps a tiny drag from becoming a huge
            // factor.
            if (t < view.WorldLength(c, gizmo_px::CenterRadius)) return false;
            BeginGesture(ctx, Gesture::Stretch, c);
            if (gesture.kind != Gesture::Stretch) return false;
            gesture.active = h;
            gesture.pivot = c;
            gesture.t0 = t;
            gesture.stretchAxis = axis;
            status =
                "Arraste ao longo da alça para esticar esse eixo de cada objeto; solte para "
                "confirmar.";
            return true;
        }
        // The handles left here are the three move axes, each measured as an offset along its own
        // direction.
        default: {
            float t = 0.0f;
            if (!AxisOffset(ray, c, AxisDirection(h), t)) return false;
            BeginGesture(ctx, Gesture::AxisMove, c);
            if (gesture.kind != Gesture::AxisMove) return false;
            gesture.active = h;
            gesture.pivot = c;
            gesture.t0 = t;
            status = h == GizmoHandle::MoveY
                         ? "Arraste para subir ou descer; solte para confirmar, Esc cancela."
                         : "Arraste ao longo do eixo; solte para confirmar, Esc cancela.";
            return true;
        }
    }
}

// Runs one frame of the active gesture. The transform starts from identity each time and holds the
// total since the press, which ApplyMove applies to the stored starting objects, so rounding and
// limits do not pile up from frame to frame.
void MapEditor::UpdateGesture(EditorContext& ctx, const UI& ui, Vector2 pointer, bool inViewport,
                              bool pressed, bool held, bool cancel, bool ctrl) {
    // Ctrl inverts the setting: it snaps when snapping is off and moves freely when it is on.
    const bool snap = ctrl != snapping;
    GroupTransform t;
    GroupTransform r;
    auto apply = [&] {
        // r is the transform that took effect after the limits and may be smaller than t. The sync
        // request also makes ObjectUnder measure its boxes afresh while the preview is live.
        r = ApplyMove(ctx, gesture.moveSet, t);
        syncRequested = true;
    };
    auto commitOnRelease = [&] {
        // Called after apply, so the position on the release frame is part of what gets committed.
        if (!held) CommitGesture(ctx);
    };
    const Ray ray = PointerRay(ui, pointer);
    Vector3 ground;
    // ground holds a usable point only when this is true; outside the viewport the ray is not even
    // tried.
    const bool groundValid = inViewport && GroundRay(ray, ground, ctx);
    auto groundMove = [&] {
        if (!groundValid) return false;
        if (snap) {
            // Snaps where the reference ends up, not the distance moved. From 1.2 with a snapped
            // target of 2.5 the move is 1.3; the rest of the group moves by the same 1.3 and keeps
            // its spacing.
            t.x = Snapped(ground.x - gesture.grabX, steps.move) - gesture.startX;
            t.z = Snapped(ground.z - gesture.grabZ, steps.move) - gesture.startZ;
        } else {
            t.x = ground.x - gesture.grabX - gesture.startX;
            t.z = ground.z - gesture.grabZ - gesture.startZ;
        }
        apply();
        return true;
    };
    // Null while no move set is prepared. The Press branch below may replace the set through
    // BeginGesture, which would leave this pointer dangling, so that branch must not use it.
    const core::SceneObject* reference =
        gesture.moveSet.proxies.empty() ? nullptr : &gesture.moveSet.proxies.back();
    switch (gesture.kind) {
        case Gesture::Press: {
            // Up to 4 pixels of travel still count as a click, so a slightly shaky press does not
            // move anything.
            if (held && Distance(pointer, gesture.pressPoint) > 4.0f) {
                Vector3 at;
                // The ray goes through the press point, not the current pointer, so the travel
                // used up by the threshold becomes part of the move.
                if (GroundRay(PointerRay(ui, gesture.pressPoint), at, ctx)) {
                    BeginGesture(ctx, Gesture::Drag, at);
                    if (gesture.kind == Gesture::Drag) {
                        status = "Arraste para mover; solte para confirmar, Esc cancela.";
                        return;
                    }
                } else {
                    gesture.kind = Gesture::None;
                }
                // Reached when there is no ground under the press point or BeginGesture refused;
                // the kind is None in both cases and the handle must be let go as well.
                gesture.active = GizmoHandle::None;
            } else if (!held) {
                // A plain click on one object of a group narrows the selection to it, but only on
                // release, because the press might have begun a drag of the whole group.
                if (gesture.pressedObject != 0) selection.ids = {gesture.pressedObject};
                gesture.kind = Gesture::None;
                gesture.active = GizmoHandle::None;
            }
            return;
        }
        case Gesture::Drag:
            // The result is ignored on purpose: a release off the ground or outside the viewport
            // still commits the last preview.
            groundMove();
            commitOnRelease();
            return;
        case Gesture::Grab:
            if (cancel) {
                CancelGesture(ctx);
                return;
            }
            // No button is held during a grab, so a click ends it, and only where the pointer
            // gives a valid ground point.
            if (groundMove() && pressed) CommitGesture(ctx);
            return;
        case Gesture::AxisMove: {
            float along = 0.0f;
            if (AxisOffset(ray, gesture.pivot, AxisDirection(gesture.active), along)) {
                const float d = along - gesture.t0;
                if (gesture.active == GizmoHandle::MoveX) {
                    t.x = snap ? Snapped(d + gesture.startX, steps.move) - gesture.startX : d;
                } else if (gesture.active == GizmoHandle::MoveZ) {
                    t.z = snap ? Snapped(d + gesture.startZ, steps.move) - gesture.startZ : d;
                } else {
                    // startHeight is the proxy's height above the ground, so the snapped value is
                    // that height and not the world y.
                    t.y = snap ? Snapped(d + gesture.startHeight, steps.move) - gesture.startHeight
                               : d;
                }
            }
            apply();
            commitOnRelease();
            return;
        }
        case Gesture::Turn: {
            float a = 0.0f;
            if (RingAngle(ray, gesture.pivot, AxisDirection(gesture.active), a)) {
                // Wraps the step into half a turn either way. Going from 3.1 to -3.1 rad is a
                // difference of -6.2, which becomes about +0.083, so crossing the seam does not
                // spin the object back and several full turns add up.
                gesture.accumulated += std::remainder(a - gesture.previousAngle, 6.2831855f);
                gesture.previousAngle = a;
            }
            float u = gesture.accumulated;
            if (gesture.active == GizmoHandle::TurnY) {
                // A turn about Y snaps the final yaw. A reference at 10° dragged by 7° asks for
                // 17°; if that snaps to 15° the turn is 5°.
                const float yaw0 = reference != nullptr ? reference->yaw : 0.0f;
                if (snap) u = Snapped(u + yaw0, steps.turn) - yaw0;
                t.yaw = u;
            } else {
                // For a tilt the amount turned is snapped itself; the tilt the object already has
                // plays no part.
                if (snap) u = Snapped(u, steps.turn);
                (gesture.active == GizmoHandle::TurnX ? t.tiltX : t.tiltZ) = u;
            }
            apply();
            // The readout shows the angle that took effect, which a limit may
            // have cut short of the one asked for.
            if (gesture.active == GizmoHandle::TurnY) {
                status = "Giro: " + Decimal(r.yaw * 57.295776f, 0) +
                         "°. Solte para confirmar, Esc cancela.";
            } else {
                const bool x = gesture.active == GizmoHandle::TurnX;
                status = std::string("Inclinação em ") + (x ? "X" : "Z") + ": " +
                         Decimal((x ? r.tiltX : r.tiltZ) * 57.295776f, 0) +
                         "°. Solte para confirmar, Esc cancela.";
            }
            commitOnRelease();
            return;
        }
        case Gesture::Scale: {
            // A press 50 pixels from the centre with the pointer now at 75 gives a factor of 1.5.
            float f = Distance(pointer, gesture.pivotScreen) / gesture.scaleStart;
            const float m = reference != nullptr ? LargestSize(*reference) : 1.0f;
            // Snaps the resulting largest size and converts it back into a factor. With size 2,
            // factor 1.3 and step 0.5, 2.6 becomes 2.5 and the factor 1.25. The inner maximum
            // keeps at least one step, so snapping never reaches zero; the test on m avoids
            // dividing by it.
            if (snap && m > 0.0f) f = std::max(Snapped(f * m, steps.scale), steps.scale) / m;
            t.scale = f;
            apply();
            status =
                "Tamanho: " + Decimal(r.scale * m, 2) + " ×. Solte para confirmar, Esc cancela.";
            commitOnRelease();
            return;
        }
        case Gesture::Stretch: {
            const int j = static_cast<int>(gesture.active) - 9;
            // The clamp keeps the index inside the three letters used for the status text.
            const int axis = std::clamp(j, 0, 2);
            float v = 1.0f;
            if (reference != nullptr) {
                v = axis == 0 ? reference->scaleX
                              : (axis == 1 ? reference->scaleY : reference->scaleZ);
            }
            float along = 0.0f;
            if (AxisOffset(ray, gesture.pivot, gesture.stretchAxis, along)) {
                // Dragging past the pivot makes the offset negative; the floor of 0.01 keeps the
                // factor positive. A start of 2 and an offset of 3 give 1.5.
                float f = std::max(along / gesture.t0, 0.01f);
                if (snap && v > 0.0f) f = std::max(Snapped(f * v, steps.scale), steps.scale) / v;
                (axis == 0 ? t.stretchX : (axis == 1 ? t.stretchY : t.stretchZ)) = f;
                apply();
                // Turns v from the starting size into the size actually reached, limits included,
                // for the readout.
                v = (axis == 0 ? r.stretchX : (axis == 1 ? r.stretchY : r.stretchZ)) * v;
            }
            status = std::string("Escala em ") + "XYZ"[axis] + ": " + Decimal(v, 2) +
                     " ×. Solte para confirmar, Esc cancela.";
            commitOnRelease();
            return;
        }
        case Gesture::Box: {
            if (cancel) {
                CancelGesture(ctx);
                return;
            }
            gesture.boxEnd = pointer;
            // Once set, the flag stays: bringing the pointer back to the start does not turn the
            // box into a click again.
            if (!gesture.boxDragged && Distance(pointer, gesture.boxStart) > 4.0f) {
                gesture.boxDragged = true;
            }
            if (gesture.boxDragged) {
                commitOnRelease();
            } else if (!held) {
                // A click on empty space clears the selection only without Ctrl or Shift, which
                // PressObjects stored as mode 0.
                if (gesture.boxMode == 0) {
                    selection.ids.clear();
                    status = "Nada selecionado.";
                }
                CommitGesture(ctx);
            }
            return;
        }
        case Gesture::Joint:
            UpdateJointGesture(ctx, pointer, ray, held, snap);
            return;
        default:
            return;
    }
}

// Ends the gesture as a single undo step. The preview is already in the scene, so the moved
// objects are copied out, the originals put back, and the result handed to Apply as a new scene.
void MapEditor::CommitGesture(EditorContext& ctx) {
    const Gesture kind = gesture.kind;
    // Joint gestures return before the shared reset below, so ending their state is left to
    // EndJointGesture.
    if (kind == Gesture::Joint) {
        EndJointGesture(ctx, false);
        return;
    }
    if (kind == Gesture::Box && gesture.boxDragged) SelectInBox(ctx);
    if (Moving(kind)) {
        const MoveSet& set = gesture.moveSet;
        core::Scene& scene = ctx.document.scene;
        std::vector<core::SceneObject> moved;
        for (std::uint64_t at : set.indexes) {
            if (at < scene.objects.size()) moved.push_back(scene.objects[at]);
        }
        // Must follow the copying above, which would otherwise pick up the originals, and come
        // before the scene is copied, so that Apply starts from the state before the gesture.
        PlaceObjects(scene, set.saved);
        core::Scene next = scene;
        PlaceObjects(next, moved);
        if (ctx.document.Apply(std::move(next))) {
            // Counts the objects of the move set; a selected child of another selected object
            // travels with it and is not counted.
            const std::size_t n = set.saved.size();
            status = (n == 1 ? std::string("Objeto") : std::to_string(n) + " objetos") +
                     Verb(kind, n != 1) + ". Ctrl Z desfaz.";
        }
        syncRequested = true;
    }
    gesture.kind = Gesture::None;
    // set above refers to this member, so nothing may read it from here on.
    gesture.moveSet = MoveSet{};
    gesture.boxDragged = false;
    gesture.active = GizmoHandle::None;
}

void MapEditor::CancelGesture(EditorContext& ctx) {
    const Gesture kind = gesture.kind;
    if (kind == Gesture::Joint) {
        CancelJointGesture(ctx);
        return;
    }
    if (kind == Gesture::Box && gesture.boxDragged) status = "Seleção por caixa cancelada.";
    if (Moving(kind)) {
        // Putting the saved objects back is enough to undo the preview, and without a call to
        // Apply no undo step appears.
        PlaceObjects(ctx.document.scene, gesture.moveSet.saved);
        syncRequested = true;
        status = "Cancelado: os objetos voltaram a como estavam.";
    }
    gesture.kind = Gesture::None;
    gesture.moveSet = MoveSet{};
    gesture.boxDragged = false;
    gesture.active = GizmoHandle::None;
}

// Drives the running gesture with a given transform. It counts from the gesture's start, not from
// the previous call, and the return value is what the limits allowed.
GroupTransform MapEditor::MoveGesture(EditorContext& ctx, const GroupTransform& transform) {
    const GroupTransform r = ApplyMove(ctx, gesture.moveSet, transform);
    syncRequested = true;
    return r;
}

// Does a whole move in one call with its own move set, leaving the gesture state alone. Returns
// true only when Apply accepted the new scene.
bool MapEditor::TransformSelection(EditorContext& ctx, const GroupTransform& transform) {
    if (selection.ids.empty() || RefuseLocked(ctx.document)) return false;
    const MoveSet set = PrepareMove(ctx);
    if (set.saved.empty()) return false;
    ctx.document.Pin();
    const GroupTransform r = ApplyMove(ctx, set, transform);
    core::Scene& scene = ctx.document.scene;
    std::vector<core::SceneObject> moved;
    for (std::uint64_t at : set.indexes) {
        if (at < scene.objects.size()) moved.push_back(scene.objects[at]);
    }
    // Restored before the identity test, so the early return leaves the scene as it was found.
    PlaceObjects(scene, set.saved);
    // An identity result means that nothing is left to apply, so no undo step is made for it.
    if (r.IsIdentity()) {
        status =
            "O objeto já está no limite: tamanho de 0,1 a 4, altura de -0,5 a 15 m, dentro do "
            "mapa.";
        return false;
    }
    core::Scene next = scene;
    PlaceObjects(next, moved);
    return ctx.document.Apply(std::move(next));
}

}  // namespace quorin::editor
