// Gizmo geometry: lengths that keep handles a constant size on screen, the
// ray measures, and the hit tests with their pixel tolerances and tie rules.

#include "studio/viewport/object_gizmo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorin::editor {
namespace {

// Looking straight down at the origin, 20 m seen over 600 pixels; +X runs
// right on screen and +Z down.
GizmoView TopView(float height = 20.0f) {
    GizmoView v;
    v.camera.position = {0, 50, 0};
    v.camera.target = {0, 0, 0};
    v.camera.up = {0, 0, -1};
    v.camera.fovy = height;
    v.camera.projection = CAMERA_ORTHOGRAPHIC;
    v.viewport = {0, 0, 800, 600};
    return v;
}

GizmoView ObliqueView() {
    GizmoView v;
    v.camera.position = {6, 7, 9};
    v.camera.target = {0, 0, 0};
    v.camera.up = {0, 1, 0};
    v.camera.fovy = 50;
    v.camera.projection = CAMERA_PERSPECTIVE;
    v.viewport = {100, 40, 900, 700};
    return v;
}

Vector2 Offset(Vector2 p, float dx, float dy) { return {p.x + dx, p.y + dy}; }

TEST(GizmoView, WorldLengthInBothProjections) {
    const GizmoView top = TopView();
    EXPECT_FLOAT_EQ(top.WorldLength({3, 0, 3}, 90.0f), 90.0f * 20.0f / 600.0f);
    GizmoView p = ObliqueView();
    const Vector3 f = p.Forward();
    const Vector3 at{p.camera.position.x + 10 * f.x, p.camera.position.y + 10 * f.y,
                     p.camera.position.z + 10 * f.z};
    EXPECT_NEAR(p.WorldLength(at, 78.0f),
                10.0f * 2.0f * 78.0f * std::tan(50.0f * 0.017453292f * 0.5f) / 700.0f, 1e-5);
    // Behind the camera the depth counts as 0.01 m.
    const Vector3 behind{p.camera.position.x - f.x, p.camera.position.y - f.y,
                         p.camera.position.z - f.z};
    EXPECT_NEAR(p.WorldLength(behind, 10.0f),
                0.01f * 2.0f * 10.0f * std::tan(50.0f * 0.017453292f * 0.5f) / 700.0f, 1e-9);
    // A viewport one pixel high or less divides by one.
    GizmoView flat = TopView();
    flat.viewport.height = 0.5f;
    EXPECT_FLOAT_EQ(flat.WorldLength({0, 0, 0}, 3.0f), 3.0f * 20.0f);
}

TEST(GizmoView, ZeroForwardLeavesOnlyTheMinimumDepth) {
    GizmoView v = ObliqueView();
    v.camera.target = v.camera.position;
    const Vector3 f = v.Forward();
    EXPECT_EQ(f.x, 0.0f);
    EXPECT_EQ(f.y, 0.0f);
    EXPECT_EQ(f.z, 0.0f);
    EXPECT_GT(v.WorldLength({0, 0, 0}, 78.0f), 0.0f);
    EXPECT_EQ(HitTurnGizmo(v, {0, 0, 0}, {300, 300}), GizmoHandle::None);
}

TEST(GizmoView, ScreenAndRayAtAgreeInsideAnOffsetViewport) {
    const GizmoView v = ObliqueView();
    for (Vector3 p : {Vector3{0, 0, 0}, Vector3{1, 2, -1}, Vector3{-2, 0.5f, 3}}) {
        const Vector2 s = v.Screen(p);
        const Ray r = v.RayAt(s);
        // The ray through the point's pixel passes through the point.
        const Vector3 w{p.x - r.position.x, p.y - r.position.y, p.z - r.position.z};
        const float along = w.x * r.direction.x + w.y * r.direction.y + w.z * r.direction.z;
        const Vector3 miss{w.x - along * r.direction.x, w.y - along * r.direction.y,
                           w.z - along * r.direction.z};
        EXPECT_LT(std::sqrt(miss.x * miss.x + miss.y * miss.y + miss.z * miss.z), 1e-3f);
    }
    // Top view: the window's y grows downwards, so +Z (down on screen) has a larger y.
    const GizmoView top = TopView();
    EXPECT_GT(top.Screen({0, 0, 1}).y, top.Screen({0, 0, 0}).y);
    EXPECT_GT(top.Screen({1, 0, 0}).x, top.Screen({0, 0, 0}).x);
}

TEST(GizmoGeometry, AxisDirectionsAndCollapsedSegments) {
    struct Case {
        int handle;
        Vector3 axis;
    } cases[] = {{0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {0, 1, 0}},  {3, {0, 0, 1}},
                 {4, {0, 0, 0}}, {5, {1, 0, 0}}, {6, {0, 1, 0}},  {7, {0, 0, 1}},
                 {8, {0, 0, 0}}, {9, {0, 0, 0}}, {11, {0, 0, 0}}, {40, {0, 0, 0}}};
    const GizmoView v = TopView();
    for (const Case& c : cases) {
        const Vector3 d = AxisDirection(static_cast<GizmoHandle>(c.handle));
        EXPECT_EQ(d.x, c.axis.x) << c.handle;
        EXPECT_EQ(d.y, c.axis.y) << c.handle;
        EXPECT_EQ(d.z, c.axis.z) << c.handle;
        if (c.axis.x == 0 && c.axis.y == 0 && c.axis.z == 0) {
            Vector3 from, to;
            AxisSegment(v, {1, 2, 3}, static_cast<GizmoHandle>(c.handle), from, to);
            EXPECT_EQ(from.x, 1.0f);
            EXPECT_EQ(to.z, 3.0f);
        }
    }
}

TEST(GizmoGeometry, RingPointsAndAnglesMeasureTheSameWay) {
    const GizmoView v = ObliqueView();
    const Vector3 c{0.5f, 0.2f, -0.3f};
    const Vector3 normals[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (Vector3 n : normals) {
        for (float a : {-2.5f, -0.7853982f, 0.3f, 1.9f}) {
            const Vector3 p = RingPoint(v, c, n, a);
            // A ray from off the plane through the ring point measures the same angle.
            const Vector3 origin{p.x + 2 * n.x + 0.3f, p.y + 2 * n.y + 0.2f, p.z + 2 * n.z + 0.1f};
            Vector3 d{p.x - origin.x, p.y - origin.y, p.z - origin.z};
            const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            d = {d.x / l, d.y / l, d.z / l};
            float measured = 0.0f;
            ASSERT_TRUE(RingAngle(Ray{origin, d}, c, n, measured));
            EXPECT_NEAR(measured, a, 1e-4);
        }
    }
    // Ring Y at angle 0 lies along +Z, at a quarter turn along +X.
    const float r = v.WorldLength(c, 78.0f);
    const Vector3 q = RingPoint(v, c, {0, 1, 0}, 1.5707964f);
    EXPECT_NEAR(q.x, c.x + r, 1e-5);
}

TEST(GizmoGeometry, RingAngleAndAxisOffsetRefusals) {
    float out = 42.0f;
    // Parallel to the ring's plane.
    EXPECT_FALSE(RingAngle(Ray{{0, 1, -5}, {0, 0, 1}}, {0, 0, 0}, {0, 1, 0}, out));
    // The plane behind the ray's origin.
    EXPECT_FALSE(RingAngle(Ray{{0, 1, 0}, {0, 1, 0}}, {0, 0, 0}, {0, 1, 0}, out));
    // Crossing at the centre.
    EXPECT_FALSE(RingAngle(Ray{{0, 1, 0}, {0, -1, 0}}, {0, 0, 0}, {0, 1, 0}, out));
    EXPECT_EQ(out, 42.0f);
    // Parallel to the axis.
    EXPECT_FALSE(AxisOffset(Ray{{0, 1, 0}, {1, 0, 0}}, {0, 0, 0}, {1, 0, 0}, out));
    // A ray straight down at x = 3 lies 3 m along the X axis.
    ASSERT_TRUE(AxisOffset(Ray{{3, 5, 1}, {0, -1, 0}}, {0, 0, 0}, {1, 0, 0}, out));
    EXPECT_NEAR(out, 3.0f, 1e-6);
}

TEST(GizmoGeometry, DistanceToSegment) {
    struct Case {
        Vector2 p, a, b;
        float d;
    } cases[] = {{{0, 5}, {-3, 0}, {3, 0}, 5},
                 {{6, 4}, {-3, 0}, {3, 0}, 5},
                 {{-7, 3}, {-3, 0}, {3, 0}, 5},
                 {{4, 3}, {0, 0}, {0, 0}, 5}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(DistanceToSegment(c.p, c.a, c.b), c.d);
}

TEST(GizmoHits, MoveGizmoTolerances) {
    const GizmoView v = TopView();
    const Vector3 centre{0, 0, 0};
    const Vector2 c = v.Screen(centre);
    Vector3 from, to;
    AxisSegment(v, centre, GizmoHandle::MoveX, from, to);
    const Vector2 mid{0.5f * (v.Screen(from).x + v.Screen(to).x), v.Screen(from).y};
    struct Case {
        Vector2 pointer;
        GizmoHandle expected;
    } cases[] = {
        {Offset(c, 11.0f, 0.0f), GizmoHandle::MoveCenter},
        {Offset(c, 0.0f, -11.0f), GizmoHandle::MoveCenter},
        {Offset(c, 8.0f, -8.2f), GizmoHandle::None},  // beyond 11, before the arrows
        {Offset(mid, 0.0f, 9.0f), GizmoHandle::MoveX},
        {Offset(mid, 0.0f, -8.99f), GizmoHandle::MoveX},
        {Offset(mid, 0.0f, 9.1f), GizmoHandle::None},
        {Offset(c, 0.0f, 60.0f), GizmoHandle::MoveZ},  // +Z runs down the screen
        {Offset(c, 0.0f, -60.0f), GizmoHandle::None},  // nothing along -Z
        {Offset(c, 98.0f, 0.0f), GizmoHandle::MoveX},  // 8 pixels past the end
        {Offset(c, 100.0f, 0.0f), GizmoHandle::None},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(HitMoveGizmo(v, centre, k.pointer), k.expected)
            << k.pointer.x - c.x << ", " << k.pointer.y - c.y;
    }
}

TEST(GizmoHits, AnArrowPointingAtTheViewerCannotBePicked) {
    // Straight down the Y axis: its arrow ends on the centre (under 18 pixels).
    const GizmoView v = TopView();
    Vector3 from, to;
    AxisSegment(v, {0, 0, 0}, GizmoHandle::MoveY, from, to);
    const Vector2 c = v.Screen({0, 0, 0});
    const Vector2 end = v.Screen(to);
    EXPECT_LT(std::hypot(end.x - c.x, end.y - c.y), 18.0f);
    for (float dx : {-12.0f, 12.0f}) {
        EXPECT_NE(HitMoveGizmo(v, {0, 0, 0}, Offset(c, dx, -12.0f)), GizmoHandle::MoveY);
    }
    EXPECT_EQ(HitMoveGizmo(v, {0, 0, 0}, c), GizmoHandle::MoveCenter);
}

TEST(GizmoHits, EdgeOnRingsAreSkippedAndTheHeadingRingIsFirst) {
    const GizmoView v = TopView();
    const Vector3 centre{0, 0, 0};
    const float r = 78.0f;
    const Vector2 c = v.Screen(centre);
    // Seen from above rings X and Z are edge-on: only the heading ring answers.
    EXPECT_EQ(HitTurnGizmo(v, centre, Offset(c, 0.0f, r)), GizmoHandle::TurnY);
    EXPECT_EQ(HitTurnGizmo(v, centre, Offset(c, r + 8.5f, 0.0f)), GizmoHandle::TurnY);
    EXPECT_EQ(HitTurnGizmo(v, centre, Offset(c, r + 9.5f, 0.0f)), GizmoHandle::None);
    EXPECT_EQ(HitTurnGizmo(v, centre, c), GizmoHandle::None);
    // Where ring X crosses ring Y (along +Z) the heading ring wins: it is
    // tested first and a tilt ring must be strictly nearer.
    const GizmoView o = ObliqueView();
    const Vector2 crossing = o.Screen(RingPoint(o, centre, {0, 1, 0}, 0.0f));
    EXPECT_EQ(HitTurnGizmo(o, centre, crossing), GizmoHandle::TurnY);
    // Points on the tilt rings away from the crossings pick those rings.
    EXPECT_EQ(HitTurnGizmo(o, centre, o.Screen(RingPoint(o, centre, {1, 0, 0}, -0.7853982f))),
              GizmoHandle::TurnX);
    EXPECT_EQ(HitTurnGizmo(o, centre, o.Screen(RingPoint(o, centre, {0, 0, 1}, 0.7853982f))),
              GizmoHandle::TurnZ);
}

TEST(GizmoHits, StretchHandleWinsWithinHalfAPixelOfTheFrame) {
    const GizmoView v = TopView();
    const Vector3 centre{0, 0, 0};
    const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vector3 corners[4];
    FrameCorners(v, centre, corners);
    const float edgeX = v.Screen(corners[1]).x;  // the frame's right edge
    Vector3 from, to;
    StretchSegment(v, centre, axes[0], from, to);
    const float handleY = v.Screen(from).y;  // the X handle runs along this row
    struct Case {
        float frame, stretch;
        GizmoHandle expected;
    } cases[] = {
        {8.6f, 9.0f, GizmoHandle::StretchX},    // within half a pixel and within 9
        {8.0f, 8.6f, GizmoHandle::ScaleFrame},  // more than half a pixel farther
        {8.7f, 9.1f, GizmoHandle::ScaleFrame},  // the handle beyond 9 never wins
        {20.0f, 9.1f, GizmoHandle::None},      {20.0f, 4.0f, GizmoHandle::StretchX},
    };
    for (const Case& k : cases) {
        const Vector2 pointer{edgeX + k.frame, handleY + k.stretch};
        EXPECT_EQ(HitScaleGizmo(v, centre, axes, pointer), k.expected)
            << k.frame << " / " << k.stretch;
    }
    // The Y handle points at the viewer and is skipped; Z runs down the screen.
    const Vector2 c = v.Screen(centre);
    EXPECT_EQ(HitScaleGizmo(v, centre, axes, Offset(c, 0.0f, 50.0f)), GizmoHandle::StretchZ);
    EXPECT_EQ(HitScaleGizmo(v, centre, axes, Offset(c, 0.0f, -40.0f)), GizmoHandle::None);
}

TEST(GizmoHits, JointArrowsAnswerIndexesAndMinusOne) {
    const GizmoView v = TopView();
    const Vector3 axes[3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    const Vector2 c = v.Screen({0, 0, 0});
    EXPECT_EQ(HitJointGizmo(v, {0, 0, 0}, axes, Offset(c, 50.0f, 3.0f)), 1);
    EXPECT_EQ(HitJointGizmo(v, {0, 0, 0}, axes, Offset(c, 2.0f, 60.0f)), 0);
    EXPECT_EQ(HitJointGizmo(v, {0, 0, 0}, axes, Offset(c, -50.0f, -50.0f)), -1);
    EXPECT_EQ(HitJointGizmo(v, {0, 0, 0}, axes, c), -1);
}

TEST(GizmoHits, ACentreBehindTheCameraIsNeverHit) {
    // Handles behind the viewer project mirrored onto the screen; a gizmo
    // whose centre is not in front of the camera must not answer there.
    GizmoView v = ObliqueView();
    const Vector3 f = v.Forward();
    const Vector3 behind{v.camera.position.x - 2 * f.x, v.camera.position.y - 2 * f.y,
                         v.camera.position.z - 2 * f.z};
    const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Vector2 mirrored = v.Screen(behind);
    for (float dx = -100.0f; dx <= 100.0f; dx += 5.0f) {
        for (float dy = -100.0f; dy <= 100.0f; dy += 5.0f) {
            const Vector2 p = Offset(mirrored, dx, dy);
            ASSERT_EQ(HitMoveGizmo(v, behind, p), GizmoHandle::None);
            ASSERT_EQ(HitTurnGizmo(v, behind, p), GizmoHandle::None);
            ASSERT_EQ(HitScaleGizmo(v, behind, axes, p), GizmoHandle::None);
            ASSERT_EQ(HitJointGizmo(v, behind, axes, p), -1);
        }
    }
    // Just in front (0.05 m) it answers again.
    const Vector3 near{v.camera.position.x + 0.06f * f.x, v.camera.position.y + 0.06f * f.y,
                       v.camera.position.z + 0.06f * f.z};
    EXPECT_EQ(HitMoveGizmo(v, near, v.Screen(near)), GizmoHandle::MoveCenter);
}

}  // namespace
}  // namespace quorin::editor
