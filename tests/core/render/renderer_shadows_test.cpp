// Headless checks of the shadow cascades: split distances, the fitting of each
// slice of the view, texel snapping, the atlas tiles and which cascades are
// drawn on which frame. Nothing here draws.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/foundation/libm.h"
#include "core/foundation/math_types.h"
#include "core/render/graphics_options.h"
#include "core/render/renderer.h"

namespace qc = quorin::core;

namespace {

// Runs ShadowCascadeSetup on a plain renderer and reads the resulting cascades back as numbers.
// The setup marks cascades for redraw, and DrawFrame then plays the part of the shadow pass by
// turning those marks into valid drawings, so the two have to alternate for the frame-by-frame
// checks to mean anything. The small vector functions rebuild the axes of the camera and the
// light, against which centres, slice corners and texel steps are measured.
float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The vector must not have zero length, since the division has no guard.
Vector3 Normalise(Vector3 a) {
    const float l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// The target keeps a fixed offset from the position, so moving the camera does not turn it. The
// texel grid test relies on that.
Camera3D ViewCamera(Vector3 position = {3.0f, 20.0f, -7.0f}) {
    Camera3D camera;
    camera.position = position;
    camera.target = {position.x + 40.0f, position.y - 12.0f, position.z + 25.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 60.0f;
    camera.projection = CAMERA_PERSPECTIVE;
    return camera;
}

const Vector3 kLight = Normalise({0.4f, 0.8f, 0.3f});

// The test framework builds a new fixture for each test, so options and drawings carry over
// between the frames of one test but not into the next test.
struct ShadowFixture : ::testing::Test {
    qc::Renderer renderer;
    // Only stores the settings; they take effect at the next ShadowCascadeSetup.
    void Options(int cascades, int size, float distance) {
        renderer.options.shadowCascades = cascades;
        renderer.options.shadowSize = size;
        renderer.options.shadowDistance = distance;
    }
    void Place(const Camera3D& camera, bool force = false, Vector3 light = kLight) {
        renderer.ShadowCascadeSetup(camera, 16.0f / 9.0f, light, {0.0f, 0.0f, 0.0f}, 30.0f, 1000.0f,
                                    force);
    }
    // What the shadow pass does to the cascades it drew.
    std::set<int> DrawFrame() {
        std::set<int> drawn;
        // Stops at the number of cascades in use, so a mark on a cascade beyond it would not be
        // reported here.
        for (int k = 0; k < renderer.cascadeCount; ++k) {
            auto& cascade = renderer.cascades[static_cast<std::size_t>(k)];
            if (!cascade.redraw) continue;
            drawn.insert(k);
            // Without this the next setup would find no drawing and mark the cascade again, and
            // the far cascades would never start taking turns.
            cascade.valid = true;
            cascade.redraw = false;
        }
        return drawn;
    }
};

TEST_F(ShadowFixture, OneCascadeIsCentredOnTheFocusEveryFrame) {
    Options(1, 1024, 200.0f);
    const Vector3 focus{5.0f, 1.0f, -4.0f};
    // DrawFrame leaves a valid drawing behind and the camera stands still, yet the single cascade
    // must be marked again on each frame.
    for (int frame = 0; frame < 3; ++frame) {
        renderer.ShadowCascadeSetup(ViewCamera(), 1.5f, kLight, focus, 30.0f, 1000.0f, false);
        const auto& cascade = renderer.cascades[0];
        EXPECT_TRUE(cascade.redraw);
        EXPECT_FALSE(renderer.cascades[1].redraw);
        EXPECT_FLOAT_EQ(cascade.camera.target.x, focus.x);
        EXPECT_FLOAT_EQ(cascade.camera.target.z, focus.z);
        // The light camera stands 83 units from the focus along the light. The height of the unit
        // light is about 0.848, so the camera ends up near 1 + 70.38 = 71.38.
        EXPECT_NEAR(cascade.camera.position.y, focus.y + 83.0f * kLight.y, 1e-4f);
        // For an orthographic camera fovy is the height of the view in world units, here the whole
        // shadow distance.
        EXPECT_FLOAT_EQ(cascade.camera.fovy, 200.0f);
        EXPECT_EQ(cascade.camera.projection, CAMERA_ORTHOGRAPHIC);
        EXPECT_FLOAT_EQ(cascade.splitFar, 1e9f);
        EXPECT_FLOAT_EQ(cascade.texelSize, 200.0f / 1024.0f);
        EXPECT_EQ(cascade.tileX, 0);
        EXPECT_EQ(cascade.tileY, 0);
        // A single tile fills the atlas: the tile transform is the identity.
        EXPECT_FLOAT_EQ(cascade.tileProjection.m0, 1.0f / 100.0f);
        EXPECT_FLOAT_EQ(cascade.tileProjection.m3, 0.0f);
        DrawFrame();
    }
}

TEST_F(ShadowFixture, WhichCascadesAreDrawnOnWhichFrame) {
    Options(2, 512, 150.0f);
    for (int frame = 0; frame < 3; ++frame) {
        Place(ViewCamera());
        EXPECT_EQ(DrawFrame(), (std::set<int>{0, 1})) << "frame " << frame;
    }

    // Four cascades with a still camera: the near two every frame, the far
    // two taking turns once all four hold a drawing.
    Options(4, 512, 150.0f);
    Place(ViewCamera());
    EXPECT_EQ(DrawFrame(), (std::set<int>{0, 1, 2, 3}));  // the count changed: all invalid
    std::set<std::set<int>> seen;
    std::set<int> previous;
    // The previous set starts empty, so the first frame passes the inequality. After that each set
    // must differ from the one before, and as only two sets are allowed, they have to alternate
    // strictly.
    for (int frame = 0; frame < 6; ++frame) {
        Place(ViewCamera());
        const std::set<int> drawn = DrawFrame();
        EXPECT_TRUE(drawn == (std::set<int>{0, 1, 2}) || drawn == (std::set<int>{0, 1, 3}));
        EXPECT_NE(drawn, previous);
        previous = drawn;
        seen.insert(drawn);
    }
    EXPECT_EQ(seen.size(), 2u);

    // Force redraws every cascade in use; a lost drawing is redrawn at once.
    Place(ViewCamera(), true);
    EXPECT_EQ(DrawFrame(), (std::set<int>{0, 1, 2, 3}));
    // By turns only one of the far two would be drawn, but both have lost their drawing, so both
    // must come back in the same frame.
    renderer.cascades[2].valid = false;
    renderer.cascades[3].valid = false;
    Place(ViewCamera());
    EXPECT_EQ(DrawFrame(), (std::set<int>{0, 1, 2, 3}));

    // Three cascades: cascade 3 is never drawn, cascade 2 every other frame.
    Options(3, 512, 150.0f);
    Place(ViewCamera());
    EXPECT_EQ(DrawFrame(), (std::set<int>{0, 1, 2}));
    Place(ViewCamera());
    // Either of these two frames may be the one with cascade 2, so only the difference between
    // them is checked.
    const std::set<int> a = DrawFrame();
    Place(ViewCamera());
    const std::set<int> b = DrawFrame();
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.count(3) || b.count(3));
}

TEST_F(ShadowFixture, SplitsFollowTheMixedRuleAndShortDistancesActAsMinimum) {
    struct Case {
        int cascades;
        float distance;
    };
    // A new renderer for each case keeps earlier splits and drawings out of the result.
    for (const Case c : {Case{4, 250.0f}, Case{3, 90.0f}, Case{2, 0.5f}, Case{4, 1.0f}}) {
        qc::Renderer fresh;
        fresh.options.shadowCascades = c.cascades;
        fresh.options.shadowSize = 1024;
        fresh.options.shadowDistance = c.distance;
        fresh.ShadowCascadeSetup(ViewCamera(), 1.5f, kLight, {}, 30.0f, 1000.0f, true);
        // Distances of 0.5 and 1 are raised to 1.3, one unit past the near distance of 0.3, so the
        // slices keep some depth and the logarithm stays meaningful.
        const float far = std::max(1.3f, c.distance);
        for (int k = 0; k < c.cascades; ++k) {
            const float x = static_cast<float>(k + 1) / static_cast<float>(c.cascades);
            // For four cascades over 250 m the first split has x = 0.25: uniform 62.73 and
            // logarithmic 1.61, mixed to 0.25 * 62.73 + 0.75 * 1.61 = 16.89.
            const float uniform = 0.3f + (far - 0.3f) * x;
            const float logarithmic = 0.3f * quorin_libm_powf(far / 0.3f, x);
            EXPECT_NEAR(fresh.cascades[static_cast<std::size_t>(k)].splitFar,
                        0.25f * uniform + 0.75f * logarithmic, 1e-3f * far)
                << c.cascades << " cascades, " << c.distance << " m, cascade " << k;
        }
        // At x = 1 both rules give the far distance itself, so the last split is held to a tighter
        // tolerance.
        EXPECT_NEAR(fresh.cascades[static_cast<std::size_t>(c.cascades - 1)].splitFar, far,
                    1e-4f * far);
    }
}

TEST_F(ShadowFixture, EachCascadeCoversItsSliceOnTheTexelGridOfItsTile) {
    Options(4, 1024, 250.0f);
    const Camera3D camera = ViewCamera();
    Place(camera, true);
    const Vector3 d = Normalise(Sub(camera.target, camera.position));
    const Vector3 r = Normalise(Cross(d, camera.up));
    const Vector3 u = Cross(r, d);
    // Half of the 60 degree field of view. At depth 10 the slice reaches 5.77 up and down and,
    // times the aspect, 10.26 to each side.
    const float t = std::tan(30.0f * 3.14159265f / 180.0f);
    const float aspect = 16.0f / 9.0f;
    // b and a are unit vectors at right angles to the light and to each other. They span the plane
    // on which the shadow texels lie.
    const Vector3 b = Normalise(Cross({0.0f, 1.0f, 0.0f}, kLight));
    const Vector3 a = Cross(kLight, b);
    float previousSplit = 0.3f;
    float previousStart = 0.3f;
    for (int k = 0; k < 4; ++k) {
        const auto& cascade = renderer.cascades[static_cast<std::size_t>(k)];
        const float radius = cascade.camera.fovy * 0.5f;
        EXPECT_FLOAT_EQ(radius * 16.0f, std::round(radius * 16.0f)) << "radius on 1/16 m";
        EXPECT_FLOAT_EQ(cascade.texelSize, 2.0f * radius / 1024.0f);
        // Bit 0 of the index picks the column and bit 1 the row, so cascade 2 starts at (0, 1024)
        // and cascade 3 at (1024, 1024).
        EXPECT_EQ(cascade.tileX, (k & 1) * 1024);
        EXPECT_EQ(cascade.tileY, (k >> 1) * 1024);
        // A tile spans half the atlas, so the scale is half of 1 / radius. The offset of -0.5 or
        // 0.5 then moves the tile into its half: in the left column, -1 to 1 becomes -1 to 0.
        EXPECT_FLOAT_EQ(cascade.tileProjection.m0, 0.5f / radius);
        EXPECT_FLOAT_EQ(cascade.tileProjection.m3, (k & 1) != 0 ? 0.5f : -0.5f);
        EXPECT_FLOAT_EQ(cascade.tileProjection.m7, (k >> 1) != 0 ? 0.5f : -0.5f);
        EXPECT_FLOAT_EQ(cascade.camera.up.y, 1.0f);

        // The centre sits on whole texels of the light plane.
        const Vector3 centre = cascade.camera.target;
        for (const Vector3& axis : {b, a}) {
            const float cells = Dot(centre, axis) / cascade.texelSize;
            EXPECT_NEAR(cells, std::round(cells), 2e-3f);
        }
        // Every corner of the slice (10 % overlap with the one before) is
        // inside the sphere, give or take the snapping.
        const float start = k == 0 ? 0.3f : previousSplit - (previousSplit - previousStart) * 0.1f;
        // Has to come after the start is worked out, which still needs the old value. It stores
        // the split and not the overlapped start, so overlaps do not add up from slice to slice.
        if (k > 0) previousStart = previousSplit;
        // Bit 2 picks the near or far end, bit 1 the lower or upper edge and bit 0 the side.
        // Corner 5 is far, low and on the positive side of r.
        for (int c = 0; c < 8; ++c) {
            const float z = c < 4 ? (k == 0 ? 0.3f : start) : cascade.splitFar;
            const float h = t * z;
            const float w = h * aspect;
            const float v = (c & 2) != 0 ? h : -h;
            const float s = (c & 1) != 0 ? w : -w;
            const Vector3 corner{camera.position.x + d.x * z + u.x * v + r.x * s,
                                 camera.position.y + d.y * z + u.y * v + r.y * s,
                                 camera.position.z + d.z * z + u.z * v + r.z * s};
            const Vector3 off = Sub(corner, centre);
            EXPECT_LE(std::sqrt(Dot(off, off)), radius + cascade.texelSize) << k << "/" << c;
        }
        previousSplit = cascade.splitFar;
        // The light camera stands back along the light, at least radius + 10.
        const Vector3 back = Sub(cascade.camera.position, centre);
        const float length = std::sqrt(Dot(back, back));
        EXPECT_GE(length, radius + 10.0f - 1e-3f);
        // A cosine of 1 means that the offset points along the light and not away from it.
        EXPECT_NEAR(Dot(back, kLight) / length, 1.0f, 1e-5f);
    }
}

TEST_F(ShadowFixture, SmallCameraMovesKeepTheTexelGridStill) {
    Options(2, 1024, 120.0f);
    Place(ViewCamera(), true);
    const auto before = renderer.cascades;
    const Vector3 b = Normalise(Cross({0.0f, 1.0f, 0.0f}, kLight));
    const Vector3 a = Cross(kLight, b);
    // Moving the camera along the light leaves the slices' projections on the
    // light plane where they were, so nothing may move on the plane.
    const float step = before[0].texelSize * 0.25f;
    // The move is a quarter of a texel along the unit light, and the view direction stays the
    // same.
    Camera3D moved =
        ViewCamera({3.0f + kLight.x * step, 20.0f + kLight.y * step, -7.0f + kLight.z * step});
    Place(moved, true);
    for (int k = 0; k < 2; ++k) {
        const auto& was = before[static_cast<std::size_t>(k)];
        const auto& now = renderer.cascades[static_cast<std::size_t>(k)];
        for (const Vector3& axis : {b, a}) {
            const float cells =
                (Dot(now.camera.target, axis) - Dot(was.camera.target, axis)) / was.texelSize;
            EXPECT_NEAR(cells, std::round(cells), 2e-3f) << "cascade " << k;
            // A whole number of cells would still allow a jump by a full texel; this rules that
            // out too.
            EXPECT_NEAR(cells, 0.0f, 2e-3f) << "cascade " << k;
        }
    }
}

TEST_F(ShadowFixture, SunNearTheZenithUsesDepthAsUp) {
    Options(2, 1024, 120.0f);
    // This light is almost parallel to the y axis. With y as up, the view would have hardly any
    // sideways direction left to build on, hence the switch to z.
    Place(ViewCamera(), true, Normalise({0.01f, 1.0f, 0.02f}));
    for (int k = 0; k < 2; ++k) {
        const auto& cascade = renderer.cascades[static_cast<std::size_t>(k)];
        EXPECT_FLOAT_EQ(cascade.camera.up.z, 1.0f);
        EXPECT_TRUE(std::isfinite(cascade.viewProjection.m0));
        EXPECT_TRUE(std::isfinite(cascade.viewProjection.m3));
    }
    // A camera looking straight down still gets a right vector.
    Camera3D down = ViewCamera();
    // The view direction is now parallel to the camera's up vector, so their cross product is zero
    // and normalising it would give NaN. The light is the slanted default again, which leaves the
    // camera as the only special case.
    down.target = {down.position.x, 0.0f, down.position.z};
    Place(down, true);
    // A NaN in the right vector would spread through the slice corners into the centre and the
    // radius, so one finite coordinate and a positive size are enough to show it.
    EXPECT_TRUE(std::isfinite(renderer.cascades[1].camera.target.x));
    EXPECT_GT(renderer.cascades[1].camera.fovy, 0.0f);
}

}  // namespace
