/*
 * Places gizmo handles in the world at a fixed pixel size and decides which one lies under the
 * pointer. Pixel sizes pass through WorldLength at the gizmo's centre to become world segments,
 * frames and rings, and Screen projects these back to window pixels for the hit tests. A hit test
 * first asks InFront, then keeps the nearest handle within the pixel tolerance, with loop order
 * and comparisons settling ties. RingAngle and AxisOffset go the other way, from a pointer ray to
 * an angle or a distance. No state is kept between calls.
 */
#include "studio/viewport/object_gizmo.h"

#include <cmath>
#include <limits>

#include "core/rhi/frame_state.h"

namespace quorin::editor {

namespace {

Vector3 Add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Mul(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(Vector2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
Vector2 Minus(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }

// The ring's reference axis and its perpendicular in the ring's plane.
void RingBasis(Vector3 normal, Vector3& ref, Vector3& u) {
    // With a normal along Z, Z itself would give a zero cross product, so X takes over. For normal
    // Y the pair is ref = Z and u = X, so angle 0 lies on +Z and a quarter turn on +X. ref lies in
    // the ring's plane for normals along a world axis.
    ref = std::fabs(normal.z) > 0.9f ? Vector3{1, 0, 0} : Vector3{0, 0, 1};
    u = Cross(normal, ref);
}

void Segment(const GizmoView& view, Vector3 centre, Vector3 d, float start, float end,
             Vector3& from, Vector3& to) {
    from = Add(centre, Mul(d, view.WorldLength(centre, start)));
    to = Add(centre, Mul(d, view.WorldLength(centre, end)));
}

// Integer screen size of the viewport; a degenerate rectangle counts as one
// pixel so that the projection never divides by zero.
int Pixels(float size) {
    // Converting NaN or infinity to int is undefined, so they are replaced before the cast. The
    // cast truncates: 0.6 becomes 0 and is then raised to 1.
    const int n = std::isfinite(size) ? static_cast<int>(size) : 1;
    return n < 1 ? 1 : n;
}

}  // namespace

Vector3 GizmoView::Forward() const {
    const Vector3 d = Sub(camera.target, camera.position);
    const float length = std::sqrt(Dot(d, d));
    if (length == 0.0f) return d;
    return Mul(d, 1.0f / length);
}

Vector2 GizmoView::Screen(Vector3 p) const {
    const Vector2 s =
        core::rhi::WorldToScreen(p, camera, Pixels(viewport.width), Pixels(viewport.height));
    // The projection works relative to the viewport's corner; adding the corner gives window
    // pixels, and RayAt subtracts it again.
    return {s.x + viewport.x, s.y + viewport.y};
}

Ray GizmoView::RayAt(Vector2 s) const {
    return core::rhi::ScreenToWorldRay(Vector2{s.x - viewport.x, s.y - viewport.y}, camera,
                                       Pixels(viewport.width), Pixels(viewport.height));
}

float GizmoView::WorldLength(Vector3 p, float n) const {
    const float h = viewport.height > 1.0f ? viewport.height : 1.0f;
    // In an orthographic view fovy is the visible height in world units, so depth plays no part:
    // fovy 10 over 500 pixels makes 50 pixels 1 unit.
    if (camera.projection == CAMERA_ORTHOGRAPHIC) return n * camera.fovy / h;
    float depth = Dot(Sub(p, camera.position), Forward());
    // The negated test also catches NaN. The floor keeps lengths positive for points beside or
    // behind the camera.
    if (!(depth >= 0.01f)) depth = 0.01f;
    // The factor 0.017453292 turns degrees into radians. At depth 10 with fovy 90 and height 1000,
    // 100 pixels give 10 * 2 * 100 * 1 / 1000 = 2 units.
    return depth * (2.0f * n * std::tan(camera.fovy * 0.017453292f * 0.5f)) / h;
}

bool GizmoView::InFront(Vector3 p) const {
    const Vector3 f = Forward();
    // Without a view direction nothing counts as in front, so the hit tests report no handle.
    if (Dot(f, f) == 0.0f) return false;
    return Dot(Sub(p, camera.position), f) >= gizmo_px::MinCentreDepth;
}

Vector3 AxisDirection(GizmoHandle h) {
    switch (h) {
        case GizmoHandle::MoveX:
        case GizmoHandle::TurnX:
            return {1, 0, 0};
        case GizmoHandle::MoveY:
        case GizmoHandle::TurnY:
            return {0, 1, 0};
        case GizmoHandle::MoveZ:
        case GizmoHandle::TurnZ:
            return {0, 0, 1};
        default:
            // Handles without a fixed world axis get the zero vector, which collapses a segment
            // onto the centre. Stretch handles take their directions from the caller instead.
            return {0, 0, 0};
    }
}

void AxisSegment(const GizmoView& view, Vector3 centre, GizmoHandle h, Vector3& from, Vector3& to) {
    Segment(view, centre, AxisDirection(h), gizmo_px::HandleStart, gizmo_px::ArrowEnd, from, to);
}

void StretchSegment(const GizmoView& view, Vector3 centre, Vector3 direction, Vector3& from,
                    Vector3& to) {
    Segment(view, centre, direction, gizmo_px::HandleStart, gizmo_px::StretchEnd, from, to);
}

void JointSegment(const GizmoView& view, Vector3 centre, Vector3 direction, Vector3& from,
                  Vector3& to) {
    Segment(view, centre, direction, gizmo_px::HandleStart, gizmo_px::ArrowEnd, from, to);
}

void FrameCorners(const GizmoView& view, Vector3 centre, Vector3* corners) {
    const float r = view.WorldLength(centre, gizmo_px::FrameHalf);
    corners[0] = {centre.x - r, centre.y, centre.z - r};
    corners[1] = {centre.x + r, centre.y, centre.z - r};
    corners[2] = {centre.x + r, centre.y, centre.z + r};
    corners[3] = {centre.x - r, centre.y, centre.z + r};
}

Vector3 RingPoint(const GizmoView& view, Vector3 centre, Vector3 normal, float angle) {
    const float r = view.WorldLength(centre, gizmo_px::RingRadius);
    Vector3 ref, u;
    RingBasis(normal, ref, u);
    return Add(centre, Mul(Add(Mul(ref, std::cos(angle)), Mul(u, std::sin(angle))), r));
}

bool RingAngle(Ray ray, Vector3 centre, Vector3 normal, float& angle) {
    const float k = Dot(ray.direction, normal);
    // A ray almost parallel to the plane would divide by nearly zero. On each false return angle
    // keeps the caller's value.
    if (!(std::fabs(k) >= 1e-4f)) return false;
    const float t = Dot(Sub(centre, ray.position), normal) / k;
    // A crossing at or behind the ray's start does not count.
    if (!(t > 0.0f)) return false;
    const Vector3 d = Sub(Add(ray.position, Mul(ray.direction, t)), centre);
    Vector3 ref, u;
    RingBasis(normal, ref, u);
    const float x = Dot(d, ref), y = Dot(d, u);
    // Within 1e-4 units of the centre the direction is too uncertain to yield an angle.
    if (!(x * x + y * y >= 1e-8f)) return false;
    angle = std::atan2(y, x);
    return true;
}

bool AxisOffset(Ray ray, Vector3 origin, Vector3 axis, float& t) {
    const float k = Dot(ray.direction, axis);
    // For unit vectors this is the squared sine of the angle between ray and axis; below 1e-5,
    // about 0.18 degrees, the nearest point is ill-defined.
    const float q = 1.0f - k * k;
    if (!(q >= 1e-5f)) return false;
    const Vector3 w = Sub(origin, ray.position);
    // Solves for the closest points of two infinite lines. A ray from (3, 5, 0) pointing down -Y,
    // against the X axis through the origin, has k = 0, q = 1 and w = (-3, -5, 0), giving 3.
    const float value = (k * Dot(ray.direction, w) - Dot(axis, w)) / q;
    if (!(std::fabs(value) <= std::numeric_limits<float>::max())) return false;
    t = value;
    return true;
}

float DistanceToSegment(Vector2 p, Vector2 a, Vector2 b) {
    const Vector2 ab = Minus(b, a);
    const float l = ab.x * ab.x + ab.y * ab.y;
    float s = 0.0f;
    // A segment of zero length leaves s at 0, so the result is the distance to a.
    if (l > 0.0f) {
        const Vector2 ap = Minus(p, a);
        s = (ap.x * ab.x + ap.y * ab.y) / l;
        // Clamping makes the ends count as round caps: for a segment from (0, 0) to (10, 0), point
        // (14, 3) has s = 1.4, clamped to 1, and distance 5.
        s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
    }
    return Length(Minus(p, Vector2{a.x + s * ab.x, a.y + s * ab.y}));
}

GizmoHandle HitMoveGizmo(const GizmoView& view, Vector3 centre, Vector2 pointer) {
    if (!view.InFront(centre)) return GizmoHandle::None;
    const Vector2 c = view.Screen(centre);
    // The centre goes first because the arrows' tolerance reaches into its disc: 17.6 - 9 = 8.6
    // pixels, inside the radius of 11.
    if (Length(Minus(pointer, c)) <= gizmo_px::CenterRadius) return GizmoHandle::MoveCenter;
    float best = gizmo_px::Tolerance;
    GizmoHandle result = GizmoHandle::None;
    for (GizmoHandle h : {GizmoHandle::MoveX, GizmoHandle::MoveY, GizmoHandle::MoveZ}) {
        Vector3 from, to;
        AxisSegment(view, centre, h, from, to);
        const Vector2 sb = view.Screen(to);
        // An arrow pointing nearly along the view shrinks to a stub on screen and is skipped, so
        // it cannot take the pointer from the others.
        if (Length(Minus(c, sb)) < gizmo_px::MinReach) continue;
        const float d = DistanceToSegment(pointer, view.Screen(from), sb);
        // Equality lets a distance of exactly 9 pixels count and gives a tie to the later axis.
        if (d <= best) {
            result = h;
            best = d;
        }
    }
    return result;
}

GizmoHandle HitTurnGizmo(const GizmoView& view, Vector3 centre, Vector2 pointer) {
    if (!view.InFront(centre)) return GizmoHandle::None;
    float best = gizmo_px::Tolerance;
    GizmoHandle result = GizmoHandle::None;
    const Vector3 forward = view.Forward();
    // 0.015625 is 1/64 and must change together with RingSegments, or the polyline no longer
    // closes after one turn.
    const float step = 6.2831855f * 0.015625f;
    for (GizmoHandle h : {GizmoHandle::TurnY, GizmoHandle::TurnX, GizmoHandle::TurnZ}) {
        const Vector3 n = AxisDirection(h);
        // A ring seen within about 7 degrees of edge-on is nearly a line and is left out.
        if (!(std::fabs(Dot(n, forward)) >= gizmo_px::EdgeOnCosine)) continue;
        Vector2 previous = view.Screen(RingPoint(view, centre, n, 0.0f));
        for (int k = 1; k <= gizmo_px::RingSegments; ++k) {
            const Vector2 next =
                view.Screen(RingPoint(view, centre, n, static_cast<float>(k) * step));
            const float d = DistanceToSegment(pointer, previous, next);
            // TurnY is tested first and accepts equality; the others must be strictly nearer. If Y
            // and X are both 4 pixels away, Y stays.
            const bool taken = h == GizmoHandle::TurnY ? d <= best : d < best;
            if (taken) {
                result = h;
                best = d;
            }
            previous = next;
        }
    }
    return result;
}

GizmoHandle HitScaleGizmo(const GizmoView& view, Vector3 centre, const Vector3* axes,
                          Vector2 pointer) {
    if (!view.InFront(centre)) return GizmoHandle::None;
    Vector3 corners[4];
    FrameCorners(view, centre, corners);
    float best = gizmo_px::Tolerance;
    GizmoHandle result = GizmoHandle::None;
    for (int i = 0; i < 4; ++i) {
        const float d =
            DistanceToSegment(pointer, view.Screen(corners[i]), view.Screen(corners[(i + 1) % 4]));
        if (d <= best) {
            result = GizmoHandle::ScaleFrame;
            best = d;
        }
    }
    const Vector2 c = view.Screen(centre);
    for (int j = 0; j < 3; ++j) {
        Vector3 from, to;
        StretchSegment(view, centre, axes[j], from, to);
        const Vector2 sb = view.Screen(to);
        if (Length(Minus(c, sb)) < gizmo_px::MinReach) continue;
        const float d = DistanceToSegment(pointer, view.Screen(from), sb);
        // With the frame at 3.0 pixels, a stretch handle at 3.4 wins and one at 3.6 loses. The
        // separate tolerance test is needed because best plus the bias can reach 9.5. The bias
        // also applies between stretch handles, in favour of the later one.
        if (d <= gizmo_px::Tolerance && d <= best + gizmo_px::StretchBias) {
            // Maps j = 0..2 to StretchX..StretchZ, which relies on those enum values staying
            // consecutive from 9.
            result = static_cast<GizmoHandle>(9 + j);
            best = d;
        }
    }
    return result;
}

int HitJointGizmo(const GizmoView& view, Vector3 centre, const Vector3* axes, Vector2 pointer) {
    if (!view.InFront(centre)) return -1;
    float best = gizmo_px::Tolerance;
    int result = -1;
    const Vector2 c = view.Screen(centre);
    for (int i = 0; i < 3; ++i) {
        Vector3 from, to;
        JointSegment(view, centre, axes[i], from, to);
        const Vector2 sb = view.Screen(to);
        if (Length(Minus(c, sb)) < gizmo_px::MinReach) continue;
        const float d = DistanceToSegment(pointer, view.Screen(from), sb);
        // The result indexes the caller's axes, and equal distances go to the higher index.
        if (d <= best) {
            result = i;
            best = d;
        }
    }
    return result;
}

}  // namespace quorin::editor
