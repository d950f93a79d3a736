// The physics mode's joints in the viewport: a marker per joint, and the
// gizmo of the selected joint whose arrows move its anchor along its object's
// own axes or, clicked, make one of them the joint's axis.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/foundation/vector_ops.h"
#include "core/render/debug_draw.h"
#include "core/render/draw_state.h"
#include "core/render/overlay.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/scene/object_pose.h"
#include "core/scene/scene_validation.h"
#include "studio/lab/physics.h"
#include "studio/map_editor.h"
#include "studio/viewport/object_gizmo.h"
#include "studio/viewport/object_tools.h"
#include "ui/palette.h"

namespace quorin::editor {

namespace {

namespace ops = core::vector_ops;

// The pointer leads into the scene passed in, so a joint found in the live scene can't be used to
// edit a copy of it; EndJointGesture looks the id up again for that reason. An unknown id gives
// null.
const core::SceneJoint* FindJoint(const core::Scene& scene, int id) {
    for (const core::SceneJoint& joint : scene.joints) {
        if (joint.id == id) return &joint;
    }
    return nullptr;
}

core::SceneJoint* FindJoint(core::Scene& scene, int id) {
    for (core::SceneJoint& joint : scene.joints) {
        if (joint.id == id) return &joint;
    }
    return nullptr;
}

bool ObjectWorldPose(const EditorContext& ctx, const core::Scene& scene,
                     const core::SceneObject& object, core::ObjectPose& pose) {
    return core::WorldPose(
        scene, object, [&ctx](float x, float z) { return ctx.Height(x, z); }, pose);
}

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

const char* const kAxisLetters[3] = {"X", "Y", "Z"};

}  // namespace

const core::SceneObject* FindObject(const core::Scene& scene, int id) {
    for (const core::SceneObject& object : scene.objects) {
        if (object.id == id) return &object;
    }
    return nullptr;
}

// Works from the joint as saved at the press, not from its current value, so calling it again with
// a new total delta replaces the last preview instead of adding to it. Dividing by the scale turns
// world metres into the object's own units: a delta of 0.5 at scale 2 moves the coordinate by
// 0.25.
core::SceneJoint JointAxisOffset(const core::SceneJoint& saved, int handle, float delta, float s) {
    core::SceneJoint joint = saved;
    // The floor keeps the division below from dividing by zero on an axis scaled flat; the clamp
    // then bounds the large quotient.
    s = std::max(0.0001f, s);
    float* coordinate = handle == 0 ? &joint.x : handle == 1 ? &joint.y : &joint.z;
    const float base = handle == 0 ? saved.x : handle == 1 ? saved.y : saved.z;
    *coordinate = std::clamp(base + delta / s, -1000.0f, 1000.0f);
    return joint;
}

std::string JointDragStatus(float delta, int handle) {
    // Room enough for the largest finite float in fixed notation: 39 digits, a sign, the point and
    // two decimals.
    char digits[64];
    // Rounded first, so -0.001 reads "+0,00" rather than a signed zero.
    float shown = std::round(delta * 100.0f) / 100.0f;
    // Negative zero compares equal to zero, so this assignment drops the sign that to_chars would
    // otherwise print.
    if (shown == 0.0f) shown = 0.0f;
    const auto result =
        std::to_chars(digits, digits + sizeof digits, shown, std::chars_format::fixed, 2);
    // to_chars writes no terminating null, so the string must end at the pointer it returns. It
    // also ignores the locale and writes a point, which is why the comma is put in by hand: 0.304
    // becomes "0.30", then "0,30".
    std::string number(digits, result.ptr);
    std::replace(number.begin(), number.end(), '.', ',');
    return "Âncora: " + std::string(shown >= 0.0f ? "+" : "") + number + " m no eixo " +
           kAxisLetters[std::clamp(handle, 0, 2)] +
           " do objeto. Solte para confirmar, Esc cancela.";
}

bool MapEditor::JointGizmoShown(const EditorContext& ctx) const {
    if (!physicsMode) return false;
    if (physicsPanel.simulating || physicsPanel.stepped) return false;
    if (viewer.viewerIndex >= 0 || mapsDialog.mapsOpen || !gesture.placing.empty()) return false;
    // The joint's own gesture is let through along with none, or the gizmo would vanish as soon as
    // one of its arrows was pressed.
    if (gesture.kind != Gesture::None && gesture.kind != Gesture::Joint) return false;
    const core::Scene& scene = ctx.document.scene;
    const core::SceneJoint* joint = FindJoint(scene, physicsPanel.selectedJoint);
    // Id 0 stands for no selection, so it is refused whatever the lookup finds.
    if (physicsPanel.selectedJoint == 0 || joint == nullptr) return false;
    const core::SceneObject* object = FindObject(scene, joint->a);
    return object != nullptr && !object->locked;
}

// Gives the anchor in world space and the object's axes at unit length, and leaves them unfit for
// use when it returns false. It doesn't check the mode or the lock, so callers ask JointGizmoShown
// as well.
bool MapEditor::JointFrame(const EditorContext& ctx, Vector3& anchor,
                           std::array<Vector3, 3>& axes) const {
    const core::Scene& scene = ctx.document.scene;
    const core::SceneJoint* joint = FindJoint(scene, physicsPanel.selectedJoint);
    if (physicsPanel.selectedJoint == 0 || joint == nullptr) return false;
    const core::SceneObject* object = FindObject(scene, joint->a);
    core::ObjectPose pose;
    if (object == nullptr || !ObjectWorldPose(ctx, scene, *object, pose)) return false;
    anchor = pose.Point({joint->x, joint->y, joint->z});
    static const Vector3 unit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (std::size_t k = 0; k < 3; ++k) {
        // An axis scaled to nothing has no direction to normalise, so the matching world axis
        // stands in and the arrow can still be drawn and picked.
        const float length = ops::Length(pose.axes[k]);
        axes[k] = length > 1e-6f && std::isfinite(length) ? ops::Scale(pose.axes[k], 1.0f / length)
                                                          : unit[k];
    }
    return Finite(anchor);
}

int MapEditor::HitJointHandle(const EditorContext& ctx, Vector2 point) const {
    Vector3 anchor;
    std::array<Vector3, 3> axes;
    if (!JointGizmoShown(ctx) || !JointFrame(ctx, anchor, axes)) return -1;
    return HitJointGizmo(GizmoView{Camera(), viewportPixels}, anchor, axes.data(), point);
}

// Opens the gesture only after the hit, the frame and the offset along the axis have all been
// found; a false return leaves the gesture, its saved state and the status as they were.
bool MapEditor::PressJointGizmo(EditorContext& ctx, Vector2 point) {
    const int handle = HitJointHandle(ctx, point);
    if (handle < 0) return false;
    Vector3 anchor;
    std::array<Vector3, 3> axes;
    if (!JointFrame(ctx, anchor, axes)) return false;
    const GizmoView view{Camera(), viewportPixels};
    const Vector3 axis = axes[static_cast<std::size_t>(handle)];
    float t0 = 0.0f;
    if (!AxisOffset(view.RayAt(point), anchor, axis, t0)) return false;
    const core::SceneJoint* joint = FindJoint(ctx.document.scene, physicsPanel.selectedJoint);
    if (joint == nullptr) return false;
    ctx.document.Pin();
    gesture.kind = Gesture::Joint;
    // The anchor and axis are frozen here for the whole drag. Measuring from the live anchor would
    // feed each preview back into the next offset.
    jointGesture = JointGestureState{handle, *joint, anchor, axis, t0, false, point};
    status =
        "Arraste a seta para mover a âncora nesse eixo do objeto; um clique a escolhe como eixo "
        "da junta. Esc cancela.";
    return true;
}

// Previews the drag by writing straight into the document's scene; the change is only applied as
// an edit on release, through EndJointGesture.
void MapEditor::UpdateJointGesture(EditorContext& ctx, Vector2 point, Ray ray, bool held,
                                   bool snap) {
    if (gesture.kind != Gesture::Joint) return;
    core::Scene& scene = ctx.document.scene;
    core::SceneJoint* joint = FindJoint(scene, jointGesture.saved.id);
    const core::SceneObject* object = joint ? FindObject(scene, joint->a) : nullptr;
    if (joint == nullptr || object == nullptr) {
        gesture.kind = Gesture::None;
        jointGesture = JointGestureState{};
        return;
    }
    JointGestureState& g = jointGesture;
    // Up to 4 units of pointer travel still count as a click: (3, 2) is about 3.6 and stays one,
    // (3, 3) is about 4.2 and starts a drag. Once set, the flag stays set, so coming back to the
    // press point doesn't turn the drag into a click.
    if (!g.moved && std::hypot(point.x - g.pressPoint.x, point.y - g.pressPoint.y) > 4.0f) {
        g.moved = true;
    }
    float t = 0.0f;
    if (g.moved && AxisOffset(ray, g.startAnchor, g.axis, t)) {
        // Subtracting the offset of the press keeps the anchor from jumping to the pointer:
        // pressed at 0.4 along the axis and now at 0.7, it moves 0.3. Snapping rounds this travel,
        // not the final coordinate.
        float delta = t - g.startOffset;
        if (snap) delta = Snapped(delta, steps.move);
        core::ObjectPose pose;
        float s = 1.0f;
        if (ObjectWorldPose(ctx, scene, *object, pose)) {
            // The length of the pose's axis is the object's scale along it, which JointAxisOffset
            // needs to undo; without a pose the scale stays 1.
            s = ops::Length(pose.axes[static_cast<std::size_t>(std::clamp(g.handle, 0, 2))]);
        }
        if (!std::isfinite(s)) s = 1.0f;
        if (std::isfinite(delta)) {
            *joint = JointAxisOffset(g.saved, g.handle, delta, s);
            status = JointDragStatus(delta, g.handle);
        }
    }
    // Runs after the update above, so the pointer's position in the release frame is part of what
    // gets committed.
    if (!held) EndJointGesture(ctx, true);
}

// Closes the gesture as a drag or as a click. A drag is committed whatever pickAxis says; the flag
// only decides whether a click sets the joint's axis.
void MapEditor::EndJointGesture(EditorContext& ctx, bool pickAxis) {
    if (gesture.kind != Gesture::Joint) return;
    const int handle = jointGesture.handle;
    const bool moved = jointGesture.moved;
    const core::SceneJoint saved = jointGesture.saved;
    gesture.kind = Gesture::None;
    jointGesture = JointGestureState{};
    core::SceneJoint* current = FindJoint(ctx.document.scene, saved.id);
    if (current == nullptr || handle < 0) return;
    // The preview is lifted out and the saved joint put back before anything else, so a return
    // without Apply leaves the joint as it was at the press. The copy must be taken after that,
    // since it carries the edit to Apply.
    const core::SceneJoint edited = *current;
    *current = saved;
    core::Scene copy = ctx.document.scene;
    core::SceneJoint* target = FindJoint(copy, saved.id);
    if (moved) {
        *target = edited;
        if (!core::Valid(copy)) {
            status = "A âncora não pode ir tão longe: a junta ficou como estava.";
            return;
        }
        if (ctx.document.Apply(std::move(copy))) status = "Âncora movida. Ctrl Z desfaz.";
        return;
    }
    if (!pickAxis) return;
    if (saved.type == 0) {
        status = "Uma junta fixa não tem eixo: arraste a seta para mover a âncora.";
        return;
    }
    // The axis is stored in the object's own coordinates, so the handle maps straight to a unit
    // vector: handle 1 gives (0, 1, 0).
    target->axisX = handle == 0 ? 1.0f : 0.0f;
    target->axisY = handle == 1 ? 1.0f : 0.0f;
    target->axisZ = handle == 2 ? 1.0f : 0.0f;
    const std::string prefix = saved.type == 1 ? "Eixo de giro" : "Eixo do trilho";
    const char* letter = kAxisLetters[handle];
    // Choosing the axis the joint already has only reports it and never reaches Apply.
    if (*target == saved) {
        status = prefix + " já é o " + letter + " do objeto.";
        return;
    }
    if (ctx.document.Apply(std::move(copy))) {
        status = prefix + ": " + letter + " do objeto. Ctrl Z desfaz.";
    }
}

// Undoes the preview by writing the saved joint back directly, without Apply, as the preview
// itself was written.
void MapEditor::CancelJointGesture(EditorContext& ctx) {
    if (gesture.kind != Gesture::Joint) return;
    if (core::SceneJoint* joint = FindJoint(ctx.document.scene, jointGesture.saved.id)) {
        *joint = jointGesture.saved;
    }
    if (jointGesture.moved) status = "Cancelado: a âncora voltou.";
    gesture.kind = Gesture::None;
    jointGesture = JointGestureState{};
}

void MapEditor::DrawJointMarkers(EditorContext& ctx) {
    if (!physicsMode || physicsPanel.stepped) return;
    const core::Scene& scene = ctx.document.scene;
    for (const core::SceneJoint& joint : scene.joints) {
        const core::SceneObject* a = FindObject(scene, joint.a);
        core::ObjectPose pose;
        if (a == nullptr || !ObjectWorldPose(ctx, scene, *a, pose)) continue;
        const Vector3 anchor = pose.Point({joint.x, joint.y, joint.z});
        if (!Finite(anchor)) continue;
        const bool selected = joint.id == physicsPanel.selectedJoint;
        const Color colour = selected ? tk::Focus : tk::Warning;
        core::debug_draw::Sphere(anchor, selected ? 0.09f : 0.06f, colour);
        if (joint.type != 0) {
            Vector3 axis = pose.Direction({joint.axisX, joint.axisY, joint.axisZ});
            const float length = ops::Length(axis);
            // Normalised so the line reaches 0.6 to each side of the anchor whatever the object's
            // scale or the stored axis's length.
            if (length > 0.0f) axis = ops::Scale(axis, 1.0f / length);
            if (Finite(axis)) {
                core::debug_draw::Line(ops::Sub(anchor, ops::Scale(axis, 0.6f)),
                                       ops::Add(anchor, ops::Scale(axis, 0.6f)), colour);
            }
        }
        // Id 0 means the joint has no second object, so no link is drawn.
        if (joint.b != 0) {
            const core::SceneObject* b = FindObject(scene, joint.b);
            core::ObjectPose other;
            if (b != nullptr && ObjectWorldPose(ctx, scene, *b, other) && Finite(other.position)) {
                core::debug_draw::Line(anchor, other.position, WithAlpha(colour, 127));
            }
        }
    }
}

void MapEditor::DrawJointGizmo(EditorContext& ctx) {
    if (!JointGizmoShown(ctx)) return;
    Vector3 anchor;
    std::array<Vector3, 3> axes;
    if (!JointFrame(ctx, anchor, axes)) return;
    const GizmoView view{Camera(), viewportPixels};
    const bool open = gesture.kind == Gesture::Joint;
    // During a drag the pressed arrow stays lit, even if the pointer passes over another.
    const int highlighted = open ? jointGesture.handle : jointHover;
    static const Color colours[3] = {tk::AxisX, tk::AxisY, tk::AxisZ};
    core::BeginOnTop();
    {
        const core::OverlayLines lines(Camera(),
                                       std::max(1, static_cast<int>(view.viewport.height)));
        for (int i = 0; i < 3; ++i) {
            Vector3 from, to;
            JointSegment(view, anchor, axes[static_cast<std::size_t>(i)], from, to);
            const bool hot = i == highlighted;
            const Color c = hot ? tk::Warning : colours[i];
            lines.Line(from, to, hot ? 4.5f : 3.0f, c, c);
        }
        if (open && jointGesture.moved) {
            const Color c = WithAlpha(tk::Text, 153);
            lines.Line(jointGesture.startAnchor, anchor, 2.0f, c, c);
        }
    }
    core::rhi::FlushBatch();
    core::rhi::SetDepthWrite(true);
    core::rhi::SetCulling(true);
    // Both sizes are worked out by the view at the anchor and shared by the three tips, which
    // taper from this radius to zero.
    const float length = view.WorldLength(anchor, 14.0f), radius = view.WorldLength(anchor, 5.5f);
    for (int i = 0; i < 3; ++i) {
        Vector3 from, to;
        const Vector3 axis = axes[static_cast<std::size_t>(i)];
        JointSegment(view, anchor, axis, from, to);
        const Color c = i == highlighted ? tk::Warning : colours[i];
        if (Finite(to) && std::isfinite(length) && length > 0.0f) {
            core::debug_draw::Cylinder(to, ops::Add(to, ops::Scale(axis, length)), radius, 0.0f, 12,
                                       c);
        }
    }
    core::EndOnTop();
}

}  // namespace quorin::editor
