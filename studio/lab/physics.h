#pragma once
// The physics mode's own state beside the panel's: the joint anchor drag of
// the viewport's joint gizmo, and the small geometry the gizmo measures with.

#include <array>
#include <string>

#include "core/foundation/math_types.h"
#include "core/scene/scene.h"

namespace quorin::editor {

// The joint gesture's kind among the editor's gesture kinds.
inline constexpr int JointGestureKind = 9;

// The open joint drag: which arrow, the joint as it was at the press and
// where the press measured from. Only meaningful while the editor's gesture
// kind is JointGestureKind.
struct JointGestureState {
    int handle = -1;  // 0 X, 1 Y, 2 Z of the joint's object; -1 none
    core::SceneJoint saved;
    Vector3 startAnchor{0, 0, 0};
    Vector3 axis{0, 0, 0};
    float startOffset = 0.0f;
    bool moved = false;
    Vector2 pressPoint{0, 0};
};

// The joint anchor's offset along an object's own axis, applied to a joint:
// the coordinate `handle` moved by `delta` world metres over scale `s`, kept
// within the scene's anchor range.
core::SceneJoint JointAxisOffset(const core::SceneJoint& saved, int handle, float delta, float s);

// The first object of `scene` with that id, or null; for the gizmo and the
// joints panel, which look up a joint's objects.
const core::SceneObject* FindObject(const core::Scene& scene, int id);

// The names of the three joint kinds, by joint type (the mixing modes' names
// are the laboratory's MixNames).
inline constexpr std::array<const char*, 3> JointKindNames = {"Fixa", "Dobradiça", "Deslizante"};

// The line under the gravity slider that reads the value `g` in m/s².
const char* GravityHint(float g);

// "Âncora: +0,30 m no eixo X do objeto. Solte para confirmar, Esc cancela."
std::string JointDragStatus(float delta, int handle);

}  // namespace quorin::editor
