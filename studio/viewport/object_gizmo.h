#pragma once
// Geometry of the viewport's transform gizmos: where each handle lies in the
// world so that it keeps a constant size on screen, the conversions between
// world points and window pixels, the measures of a pointer ray along an axis
// or around a ring, and the hit tests with their pixel tolerances and tie
// orders. Pure functions of one frame's view; nothing here allocates, so the
// hit tests can run for the pointer every frame. The drawing uses the same
// segments, rings and frames, so what is drawn is what can be grabbed.

#include <cstdint>

#include "core/foundation/math_types.h"

namespace quorin::editor {

// Handles of the object gizmo; 0 means none.
enum class GizmoHandle : std::int32_t {
    None = 0,
    MoveX = 1,
    MoveY = 2,
    MoveZ = 3,
    MoveCenter = 4,
    TurnX = 5,
    TurnY = 6,
    TurnZ = 7,
    ScaleFrame = 8,
    StretchX = 9,
    StretchY = 10,
    StretchZ = 11
};

// Screen sizes of the handles, in pixels.
namespace gizmo_px {
inline constexpr float HandleStart = 17.6f;  // gap around the centre
inline constexpr float ArrowEnd = 90.0f;     // move and joint arrows
inline constexpr float StretchEnd = 82.0f;
inline constexpr float RingRadius = 78.0f;
inline constexpr float FrameHalf = 58.0f;
inline constexpr float Tolerance = 9.0f;  // every segment
inline constexpr float CenterRadius = 11.0f;
inline constexpr float MinReach = 18.0f;    // far end closer than this to the centre: not pickable
inline constexpr float StretchBias = 0.5f;  // lets a stretch handle win a near tie
inline constexpr float EdgeOnCosine = 0.12f;
inline constexpr int RingSegments = 64;
// A gizmo whose centre lies less than this in front of the camera would
// project mirrored; it is neither hit nor offered as a grab point.
inline constexpr float MinCentreDepth = 0.05f;
}  // namespace gizmo_px

// The camera and the viewport rectangle (window pixels) of one frame.
struct GizmoView {
    Camera3D camera;
    Rectangle viewport;

    // Unit view direction; the zero vector when target equals position.
    Vector3 Forward() const;
    // Window pixel of a world point.
    Vector2 Screen(Vector3 p) const;
    // World ray through a window pixel.
    Ray RayAt(Vector2 s) const;
    // World length that shows as n pixels at p.
    float WorldLength(Vector3 p, float n) const;
    // Whether p lies at least `MinCentreDepth` in front of the camera.
    bool InFront(Vector3 p) const;
};

Vector3 AxisDirection(GizmoHandle h);
void AxisSegment(const GizmoView& view, Vector3 centre, GizmoHandle h, Vector3& from, Vector3& to);
void StretchSegment(const GizmoView& view, Vector3 centre, Vector3 direction, Vector3& from,
                    Vector3& to);
void JointSegment(const GizmoView& view, Vector3 centre, Vector3 direction, Vector3& from,
                  Vector3& to);
// Corners (x-r, z-r), (x+r, z-r), (x+r, z+r), (x-r, z+r) at the centre's height.
void FrameCorners(const GizmoView& view, Vector3 centre, Vector3* corners);
Vector3 RingPoint(const GizmoView& view, Vector3 centre, Vector3 normal, float angle);
// Where the ray crosses the ring's plane, as an angle in RingPoint's measure.
bool RingAngle(Ray ray, Vector3 centre, Vector3 normal, float& angle);
// Signed distance along the unit axis from origin of the axis point nearest the ray.
bool AxisOffset(Ray ray, Vector3 origin, Vector3 axis, float& t);
float DistanceToSegment(Vector2 p, Vector2 a, Vector2 b);

GizmoHandle HitMoveGizmo(const GizmoView& view, Vector3 centre, Vector2 pointer);
GizmoHandle HitTurnGizmo(const GizmoView& view, Vector3 centre, Vector2 pointer);
// `axes` points to the three unit selection axes.
GizmoHandle HitScaleGizmo(const GizmoView& view, Vector3 centre, const Vector3* axes,
                          Vector2 pointer);
// Index 0..2 of the joint arrow under the pointer, or -1.
int HitJointGizmo(const GizmoView& view, Vector3 centre, const Vector3* axes, Vector2 pointer);

}  // namespace quorin::editor
