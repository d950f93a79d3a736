// The viewport camera as a plain value: its views, limits, moves and the
// conversions between orbit and flight.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/scene/scene.h"
#include "studio/viewport/camera.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Each test sets a ViewportCamera's public fields by hand, calls one or two of its methods and
// compares the fields, or the Camera3D that Camera() builds from them, with worked numbers. The
// map reaches the camera in two ways: as a Terrain of which only size and origin are set here, and
// as a callback giving the ground height at x, z. The origin is the map's centre, so a width of
// 100 at x 10 spans -40 to 60. In orbit the target and distance place the eye; in flight the eye
// field itself does, and SetFlying converts between the two.
qc::Terrain Map(float width, float depth, float x = 0.0f, float z = 0.0f) {
    qc::Terrain t;
    t.width = width;
    t.depth = depth;
    t.originX = x;
    t.originZ = z;
    return t;
}

// Ground at height zero everywhere, for the cases whose result should not depend on relief.
float Flat(float, float) { return 0.0f; }

float Length(Vector3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Compares axis by axis, so the tolerance bounds each coordinate and not the length of the
// difference.
void ExpectNear(Vector3 got, Vector3 want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(ViewportCameraTest, StartsAsTheThreeQuarterOrbit) {
    const ViewportCamera c{};
    ExpectNear(c.target, {0.0f, 1.0f, 0.0f});
    EXPECT_FLOAT_EQ(c.yaw, 0.45f);
    EXPECT_FLOAT_EQ(c.pitch, 0.78f);
    EXPECT_FLOAT_EQ(c.distance, 34.0f);
    EXPECT_FALSE(c.flying);
    EXPECT_FLOAT_EQ(c.speed, 1.0f);
    EXPECT_FALSE(c.orthographic);
    EXPECT_EQ(c.view, 0);
    const Camera3D view = c.Camera();
    // Half of this angle, 24.5°, is where the tangent 0.455726 in the orthographic and pan cases
    // comes from.
    EXPECT_FLOAT_EQ(view.fovy, 49.0f);
    EXPECT_EQ(view.projection, CAMERA_PERSPECTIVE);
    ExpectNear(view.target, c.target);
    // The eye lies on a sphere around the target whose radius is the distance field.
    EXPECT_NEAR(Length({view.position.x - c.target.x, view.position.y - c.target.y,
                        view.position.z - c.target.z}),
                34.0f, 1e-3f);
    // The eye is above the target and looks down at it.
    EXPECT_GT(view.position.y, c.target.y);
}

// The angles cover level, steep and below the horizon. Right must have no vertical part at any
// pitch, or the picture would roll as the camera turns.
TEST(ViewportCameraTest, DirectionsAreAnOrthonormalFrameForAnyAngles) {
    const float angles[][2] = {{0.0f, 0.0f}, {0.45f, 0.78f}, {-2.0f, 1.5f}, {3.0f, -1.2f}};
    for (const auto& a : angles) {
        ViewportCamera c;
        c.yaw = a[0];
        c.pitch = a[1];
        const Vector3 f = c.Forward(), r = c.Right(), u = c.Up();
        EXPECT_NEAR(Length(f), 1.0f, 1e-5f);
        EXPECT_NEAR(Length(r), 1.0f, 1e-5f);
        EXPECT_NEAR(Length(u), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(f, r), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(f, u), 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(r.y, 0.0f);
    }
    ViewportCamera level;
    level.yaw = 0.0f;
    level.pitch = 0.0f;
    ExpectNear(level.Forward(), {0.0f, 0.0f, -1.0f});  // yaw 0 looks along -z
}

// An orthographic Camera3D reads fovy as the height of the view in world units, not as an angle.
// At a distance of 10 that height is 2 * 10 * 0.4557, about 9.11 m, so switching projection leaves
// things at the target the same size.
TEST(ViewportCameraTest, OrthographicHeightKeepsTheSizeAtTheTarget) {
    ViewportCamera c;
    c.distance = 10.0f;
    c.orthographic = true;
    const Camera3D view = c.Camera();
    EXPECT_EQ(view.projection, CAMERA_ORTHOGRAPHIC);
    // The perspective view sees 2 d tan(24.5°) at the target's distance.
    EXPECT_NEAR(view.fovy, 2.0f * 10.0f * std::tan(24.5f * 3.14159265f / 180.0f), 1e-4f);
}

// A negative pitch does not sink the eye under the target. The eye stays at the target's height
// and at the full distance, z = 2 + 10 = 12 rather than 2 + 10 cos(0.5), about 10.78, and the
// Camera3D's own target rises instead. That target therefore differs from the camera's target
// field here.
TEST(ViewportCameraTest, BelowTheHorizonTheEyeStaysLevelWithTheTarget) {
    ViewportCamera c;
    c.target = {1.0f, 5.0f, 2.0f};
    c.yaw = 0.0f;
    c.pitch = -0.5f;
    c.distance = 10.0f;
    const Camera3D view = c.Camera();
    ExpectNear(view.position, {1.0f, 5.0f, 12.0f});
    ExpectNear(view.up, {0.0f, 1.0f, 0.0f});
    EXPECT_GT(view.target.y, view.position.y);  // looks up at the sky
}

TEST(ViewportCameraTest, ChooseViewSetsAnglesAndClampsTheRecordedView) {
    struct Case {
        int asked, recorded;
        float yaw, pitch;
    } cases[] = {
        {1, 1, 0.0f, 1.5707964f}, {2, 2, 0.45f, 0.78f},     {3, 3, 0.0f, 0.0f},
        {4, 4, 1.5707964f, 0.0f}, {7, 4, 1.5707964f, 0.0f}, {0, 0, 1.0f, 0.3f},
        {-3, 0, 1.0f, 0.3f},
    };
    for (const Case& k : cases) {
        ViewportCamera c;
        c.yaw = 1.0f;
        c.pitch = 0.3f;
        c.distance = 12.0f;
        c.ChooseView(k.asked);
        EXPECT_EQ(c.view, k.recorded) << k.asked;
        EXPECT_FLOAT_EQ(c.yaw, k.yaw) << k.asked;
        EXPECT_FLOAT_EQ(c.pitch, k.pitch) << k.asked;
        EXPECT_FLOAT_EQ(c.distance, 12.0f) << k.asked;
    }
}

// The second argument of Orbit is the lowest pitch allowed, while the highest is 1.48. The limits
// apply only when the drag moves: a pitch of 1.5 survives a zero drag, and one unit of vertical
// drag brings it to 1.48. LookAround has its own symmetric limits of 1.45 either way.
TEST(ViewportCameraTest, OrbitAndLookAroundKeepTheirLimits) {
    ViewportCamera c;
    c.pitch = 1.5f;
    c.Orbit({0.0f, 0.0f}, 0.2f);
    EXPECT_FLOAT_EQ(c.pitch, 1.5f);  // a saved view's pitch survives a still drag
    c.Orbit({0.0f, 1.0f}, 0.2f);
    EXPECT_FLOAT_EQ(c.pitch, 1.48f);
    c.Orbit({0.0f, -1000.0f}, 0.2f);
    EXPECT_FLOAT_EQ(c.pitch, 0.2f);
    c.Orbit({0.0f, -1000.0f}, -1.2f);
    EXPECT_FLOAT_EQ(c.pitch, -1.2f);
    const float yaw = c.yaw;
    c.Orbit({10.0f, 0.0f}, -1.2f);
    // Yaw turns against the drag by 0.005 rad per unit: 10 units give 0.05.
    EXPECT_FLOAT_EQ(c.yaw, yaw - 0.05f);

    ViewportCamera fly;
    fly.pitch = 0.0f;
    fly.LookAround({0.0f, 100.0f});
    // Looking around turns 0.004 rad per unit, so 100 units give 0.4; the next 1000 would reach
    // 4.4 and stop at 1.45.
    EXPECT_FLOAT_EQ(fly.pitch, 0.4f);
    fly.LookAround({0.0f, 1000.0f});
    EXPECT_FLOAT_EQ(fly.pitch, 1.45f);
    fly.LookAround({0.0f, -5000.0f});
    EXPECT_FLOAT_EQ(fly.pitch, -1.45f);
}

// One step in multiplies the distance by 0.88 and one step out divides by it, so two steps out
// from 34 give about 43.9. Huge step counts must land on a limit: 0.5 when near, and when far a
// ceiling that follows the map, 256 for a side of 128 but 75 for a side of 10, where twice the
// side would be only 20.
TEST(ViewportCameraTest, ZoomStaysWithinTheNearLimitAndTheMapCeiling) {
    struct Case {
        float side, steps, start, want;
    } cases[] = {
        {128.0f, 1e6f, 34.0f, 0.5f},
        {128.0f, -1e6f, 34.0f, 256.0f},
        {10.0f, -1e6f, 34.0f, 75.0f},
        {128.0f, 1.0f, 34.0f, 34.0f * 0.88f},
        {128.0f, -2.0f, 34.0f, 34.0f / (0.88f * 0.88f)},
    };
    for (const Case& k : cases) {
        ViewportCamera c;
        c.distance = k.start;
        // The depth is half the width, so the wanted ceilings hold for the longer side.
        c.Zoom(k.steps, Map(k.side, k.side * 0.5f));
        EXPECT_NEAR(c.distance, k.want, 1e-3f) << k.side << " " << k.steps;
    }
}

// Taking off must not make the picture jump: the eye takes the position the orbit had given it and
// the pitch stays as it was.
TEST(ViewportCameraTest, FlyingStartsWhereTheOrbitEyeWas) {
    ViewportCamera c;
    const Vector3 eye = c.Camera().position;
    c.SetFlying(true, Map(64.0f, 64.0f));
    EXPECT_TRUE(c.flying);
    ExpectNear(c.eye, eye);
    ExpectNear(c.Camera().position, eye);
    EXPECT_FLOAT_EQ(c.pitch, 0.78f);
    // Asking for the mode already on changes nothing.
    c.eye = {1.0f, 2.0f, 3.0f};
    c.SetFlying(true, Map(64.0f, 64.0f));
    ExpectNear(c.eye, {1.0f, 2.0f, 3.0f});
}

TEST(ViewportCameraTest, LeavingFlightRaisesALowPitchOnlyInTheFreeViews) {
    const qc::Terrain map = Map(64.0f, 64.0f);
    ViewportCamera front;
    front.ChooseView(3);
    front.SetFlying(true, map);
    front.eye = {0.0f, 2.0f, 10.0f};
    front.distance = 20.0f;
    front.SetFlying(false, map);
    EXPECT_FLOAT_EQ(front.pitch, 0.0f);
    // The eye at z 10 looks along -z, so 20 m ahead is z = -10, inside the map's edges at -32 and
    // 32.
    ExpectNear(front.target, {0.0f, 2.0f, -10.0f});

    // From the free view the target goes on the new look line, unclamped.
    ViewportCamera free;
    free.yaw = 0.0f;
    free.pitch = 0.0f;
    free.flying = true;
    free.eye = {0.0f, 30.0f, -25.0f};
    free.distance = 40.0f;
    free.SetFlying(false, map);
    EXPECT_FLOAT_EQ(free.pitch, 0.2f);
    ExpectNear(free.target,
               {0.0f, 30.0f - 40.0f * std::sin(0.2f), -25.0f - 40.0f * std::cos(0.2f)});
    EXPECT_LT(free.target.z, -32.0f);  // outside the map

    // A look line that leaves the map is clamped when the pitch stays.
    ViewportCamera high;
    high.yaw = 0.0f;
    high.pitch = 0.5f;
    high.flying = true;
    high.eye = {0.0f, 30.0f, -25.0f};
    high.distance = 40.0f;
    high.SetFlying(false, map);
    // Unclamped, z would be -25 - 40 cos(0.5), about -60.1. The pitch of 0.5 is already above 0.2
    // and is not raised, so the clamp applies.
    EXPECT_FLOAT_EQ(high.target.z, -32.0f);
}

// The ceiling is 512 m for a side of 256, twice the side, but 200 for a side of 50. The floor lies
// 0.3 m above the ground, hence 3.3 over ground at 3.
TEST(ViewportCameraTest, FlightStaysInItsBox) {
    struct Case {
        float side, eyeY, want;
    } cases[] = {{256.0f, 1000.0f, 512.0f}, {50.0f, 1000.0f, 200.0f}, {50.0f, -40.0f, 3.3f}};
    const auto ground = [](float, float) { return 3.0f; };
    for (const Case& k : cases) {
        ViewportCamera c;
        c.flying = true;
        c.eye = {0.0f, k.eyeY, 0.0f};
        c.KeepEyeInBounds(Map(k.side, k.side), ground);
        EXPECT_NEAR(c.eye.y, k.want, 1e-4f) << k.side << " " << k.eyeY;
    }
    // A quarter of the map plus 20 m beyond each edge.
    ViewportCamera far;
    far.flying = true;
    far.eye = {1000.0f, 10.0f, -1000.0f};
    far.KeepEyeInBounds(Map(100.0f, 40.0f, 10.0f, 0.0f), Flat);
    // Each axis uses its own side: 100 wide gives a margin of 25 + 20 = 45 past the edge at 60,
    // and 40 deep gives 10 + 20 = 30 past the edge at -20.
    EXPECT_FLOAT_EQ(far.eye.x, 10.0f + 50.0f + 45.0f);
    EXPECT_FLOAT_EQ(far.eye.z, -20.0f - 30.0f);
    // A ceiling lower than the ground wins.
    ViewportCamera under;
    // Flying is left off here: the clamp acts on the eye whatever the mode.
    under.eye = {0.0f, 10.0f, 0.0f};
    under.KeepEyeInBounds(Map(50.0f, 50.0f), [](float, float) { return 500.0f; });
    EXPECT_FLOAT_EQ(under.eye.y, 200.0f);
}

// After the time step come the forward, right and up inputs, then the Shift flag. Bounds are
// applied only when there is input, so an eye outside stays at x 500 until the first move pulls it
// to 50 + 45 = 95.
TEST(ViewportCameraTest, FlyMoveWithoutInputLeavesAnOutsideEyeAlone) {
    const qc::Terrain map = Map(100.0f, 100.0f);
    ViewportCamera c;
    c.flying = true;
    c.yaw = 0.0f;
    c.pitch = 0.0f;
    c.eye = {500.0f, 10.0f, 0.0f};
    c.FlyMove(map, Flat, 1.0f, 0.0f, 0.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(c.eye.x, 500.0f);
    c.FlyMove(map, Flat, 0.5f, 1.0f, 0.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(c.eye.x, 95.0f);
    EXPECT_FLOAT_EQ(c.eye.z, -3.0f);  // 6 m/s for half a second along -z
    c.FlyMove(map, Flat, 0.5f, 0.0f, 0.0f, 1.0f, true);
    // 6 m/s for half a second, tripled, is 9 m on top of the starting height of 10.
    EXPECT_FLOAT_EQ(c.eye.y, 19.0f);  // Shift triples
}

// The base speed fits a twentieth of the longer side, held between 6 and 120 m/s: 400 gives 20, 50
// would give 2.5 and gets 6, 5000 would give 250 and gets 120. The factor scales the result, and
// SetSpeed holds it between 0.1 and 10.
TEST(ViewportCameraTest, FlySpeedFollowsTheLargerSideAndTheFactor) {
    struct Case {
        float width, depth, speed, want;
    } cases[] = {{50.0f, 40.0f, 1.0f, 6.0f},
                 {400.0f, 100.0f, 1.0f, 20.0f},
                 {5000.0f, 10.0f, 1.0f, 120.0f},
                 {400.0f, 100.0f, 0.5f, 10.0f}};
    for (const Case& k : cases) {
        ViewportCamera c;
        c.SetSpeed(k.speed);
        EXPECT_FLOAT_EQ(c.FlySpeed(Map(k.width, k.depth)), k.want);
    }
    ViewportCamera c;
    c.SetSpeed(50.0f);
    EXPECT_FLOAT_EQ(c.speed, 10.0f);
    c.SetSpeed(0.0f);
    EXPECT_FLOAT_EQ(c.speed, 0.1f);
    // SetSpeed keeps this second field in step with speed.
    EXPECT_FLOAT_EQ(c.speedFactor, 0.1f);
}

TEST(ViewportCameraTest, PanGrabsTheWorld) {
    const qc::Terrain map = Map(1000.0f, 1000.0f);
    ViewportCamera c;
    c.yaw = 0.0f;
    c.pitch = 1.5707964f;  // from above: screen up is -z
    c.distance = 10.0f;
    c.target = {0.0f, 0.0f, 0.0f};
    // Metres per pixel at the target: the height seen there, 2 * 10 * tan(24.5°), over a viewport
    // of 100 pixels, about 0.091 m. Ten pixels move the target 0.91 m against the drag, so the
    // point under the cursor follows it.
    const float perPixel = 2.0f * 10.0f * 0.455726236f / 100.0f;
    c.Pan({10.0f, 0.0f}, 100.0f, map, Flat);
    EXPECT_NEAR(c.target.x, -10.0f * perPixel, 1e-4f);
    c.Pan({0.0f, 10.0f}, 100.0f, map, Flat);
    EXPECT_NEAR(c.target.z, -10.0f * perPixel, 1e-4f);
    // A viewport of no height counts as one pixel.
    ViewportCamera flat;
    flat.yaw = 0.0f;
    flat.pitch = 0.0f;
    flat.distance = 1.0f;
    flat.target = {0.0f, 0.0f, 0.0f};
    flat.Pan({1.0f, 0.0f}, 0.0f, map, Flat);
    EXPECT_NEAR(flat.target.x, -2.0f * 0.455726236f, 1e-5f);
    // The orbit target is kept on the map; the eye within its box.
    flat.Pan({-1e6f, 0.0f}, 1.0f, map, Flat);
    // A million pixels at about 0.91 m each go far beyond the map, so the target stops at its
    // edge, half of 1000.
    EXPECT_FLOAT_EQ(flat.target.x, 500.0f);
    flat.flying = true;
    flat.eye = {0.0f, 5.0f, 0.0f};
    flat.Pan({-1e6f, 0.0f}, 1.0f, map, Flat);
    // In flight the same drag moves the eye, which may go further: 500 + 250 + 20.
    EXPECT_FLOAT_EQ(flat.eye.x, 770.0f);
}

// The target rides 1 m above the ground: at x 12 the slope is 6 high, so y is 7. Travel ignores
// the pitch, 6 m in one second, and Shift only doubles it here, 12 m, where in flight it triples.
TEST(ViewportCameraTest, OrbitMoveTravelsOnTheGroundAndClamps) {
    const qc::Terrain map = Map(100.0f, 100.0f);
    const auto ground = [](float x, float) { return 0.5f * x; };
    ViewportCamera c;
    c.yaw = 0.0f;
    c.distance = 10.0f;
    c.target = {0.0f, 7.0f, 0.0f};
    c.OrbitMove(map, ground, 1.0f, 1.0f, 0.0f, false);
    ExpectNear(c.target, {0.0f, 1.0f, -6.0f});
    c.OrbitMove(map, ground, 1.0f, 0.0f, 1.0f, true);
    ExpectNear(c.target, {12.0f, 7.0f, -6.0f});
    // No input: an outside target is clamped but keeps its height.
    c.target = {80.0f, 42.0f, -90.0f};
    c.OrbitMove(map, ground, 1.0f, 0.0f, 0.0f, false);
    ExpectNear(c.target, {50.0f, 42.0f, -50.0f});
}

// Restore leaves the current speed alone, so 2.0 stays although the stored camera flew at 4.0. The
// target's height of 4 also comes back unchanged instead of being put on the flat ground.
TEST(ViewportCameraTest, StoreAndRestoreRoundTripWithoutTheSpeed) {
    const qc::Terrain map = Map(100.0f, 100.0f);
    ViewportCamera c;
    c.target = {3.0f, 4.0f, 5.0f};
    c.yaw = 7.0f;  // reduced into [-pi, pi]
    c.pitch = 0.5f;
    c.distance = 12.0f;
    c.orthographic = true;
    c.view = 3;
    c.speed = 4.0f;
    CameraBookmark record;
    ASSERT_TRUE(c.Store(record));
    EXPECT_TRUE(record.filled);
    EXPECT_NEAR(record.yaw, 7.0f - 6.28318548f, 1e-5f);
    ViewportCamera back;
    back.speed = 2.0f;
    back.Restore(record, map, Flat);
    ExpectNear(back.target, c.target);
    EXPECT_FLOAT_EQ(back.distance, 12.0f);
    EXPECT_TRUE(back.orthographic);
    EXPECT_EQ(back.view, 3);
    EXPECT_FLOAT_EQ(back.speed, 2.0f);

    c.distance = 0.7f;  // the wheel may come this close, a saved view may not
    ASSERT_FALSE(c.Store(record));
    // A refused Store returns false and leaves the record marked as filled by the earlier one.
    EXPECT_TRUE(record.filled);

    // A flying record has its eye kept in bounds and the target on the map.
    CameraBookmark flying;
    flying.flying = true;
    flying.distance = 5.0f;
    flying.target = {400.0f, 0.0f, 0.0f};
    flying.eye = {0.0f, 5000.0f, 0.0f};
    back.Restore(flying, map, Flat);
    EXPECT_FLOAT_EQ(back.target.x, 50.0f);
    EXPECT_FLOAT_EQ(back.eye.y, 200.0f);
}

TEST(ViewportCameraTest, FrameFitsTheBoxWithinTheMapLimits) {
    struct Case {
        float boxSize, side, want;
    } cases[] = {{0.01f, 128.0f, 6.0f},
                 {500.0f, 128.0f, 128.0f},
                 {500.0f, 8.0f, 32.0f},
                 {4.0f, 128.0f, 12.0f}};
    for (const Case& k : cases) {
        ViewportCamera c;
        const float h = 0.5f * k.boxSize;
        c.Frame({{10.0f - h, 2.0f - h, -4.0f - h}, {10.0f + h, 2.0f + h, -4.0f + h}},
                Map(k.side, k.side));
        EXPECT_NEAR(c.distance, k.want, 1e-4f) << k.boxSize << " " << k.side;
        ExpectNear(c.target, {10.0f, 2.0f, -4.0f});
    }
    ViewportCamera fly;
    fly.flying = true;
    fly.Frame({{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}, Map(64.0f, 64.0f));
    const Camera3D view = fly.Camera();
    // In flight the eye is moved instead: it backs off from the box's centre along the look
    // direction. A 1 m box asks for 3 m and gets the minimum of 6.
    ExpectNear(view.position, {0.5f - 6.0f * fly.Forward().x, 0.5f - 6.0f * fly.Forward().y,
                               0.5f - 6.0f * fly.Forward().z});
}

}  // namespace
}  // namespace quorin::editor
