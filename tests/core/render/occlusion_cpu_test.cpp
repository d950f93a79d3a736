/*
 * Checks software occlusion culling first with hand-placed walls whose answers can be worked out
 * on paper, then with random scenes compared against a slower reference buffer. A frame runs in a
 * fixed order: Init once, Begin with the camera, Rasterize for the occluders, then Hidden for the
 * boxes. The fixture has done the first two when a test body starts, so a test that wants another
 * frame calls Begin again. The random scenes weigh errors unequally: missing some hidden boxes is
 * tolerated, hiding a visible one is not.
 */
#include "core/render/occlusion_cpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/render/occlusion_raster.h"
#include "tests/core/render/occlusion_reference.h"

namespace {

using quorin::core::CpuOcclusion;
using quorin::test::Identity;
using quorin::test::ReferenceOcclusion;
using quorin::test::ViewProjection;

constexpr double kPi = 3.14159265358979323846;

// A square wall of half size `half` at depth -distance in front of a camera
// at the origin looking down -z; counter-clockwise on screen unless `flipped`.
struct Wall {
    std::vector<float> vertices;
    std::vector<unsigned> indices;
    Wall(float half, float distance, bool flipped) {
        vertices = {-half, -half, -distance, half,  -half, -distance,
                    half,  half,  -distance, -half, half,  -distance};
        // Both orders split the square along the diagonal from corner 0 to corner 2; swapping the
        // last two indices of each triangle reverses its winding without moving a vertex.
        indices = flipped ? std::vector<unsigned>{0, 2, 1, 0, 3, 2}
                          : std::vector<unsigned>{0, 1, 2, 0, 2, 3};
    }
};

BoundingBox Box(Vector3 lo, Vector3 hi) { return BoundingBox{lo, hi}; }

class CpuOcclusionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(occlusion.Init());
        // With 90 degrees of vertical view and a 16:9 screen, depth 10 shows 10 units up and down
        // and about 17.8 to each side, so a wall of half size 40 there covers every pixel.
        viewProjection = ViewProjection({0, 0, 0}, 0.0, kPi / 2);
        occlusion.Begin(viewProjection, {0, 0, 0});
    }
    void AddWall(const Wall& wall, bool twoSided) {
        occlusion.Rasterize(wall.vertices.data(), wall.indices.data(), 2, Identity(), twoSided);
    }
    CpuOcclusion occlusion;
    // Kept so that a test can begin a further frame, or a second culler, with the same camera.
    Matrix viewProjection;
};

TEST_F(CpuOcclusionTest, WallHidesWhatIsBehindItOnlyAndCountsTheFrame) {
    AddWall(Wall(40, 10, false), false);
    EXPECT_TRUE(occlusion.Hidden(Box({-1, -1, -15}, {1, 1, -12})));
    EXPECT_FALSE(occlusion.Hidden(Box({-1, -1, -8}, {1, 1, -6})));       // in front
    // The nearest corner decides: depth 9 is in front of the wall at 10, although the box reaches
    // back to 12.
    EXPECT_FALSE(occlusion.Hidden(Box({-1, -1, -12}, {1, 1, -9})));      // through the wall
    EXPECT_TRUE(occlusion.Hidden(Box({-30, -20, -80}, {30, 20, -60})));  // large, far
    EXPECT_EQ(occlusion.meshesRasterized, 1);
    EXPECT_EQ(occlusion.trianglesRasterized, 2);
    EXPECT_EQ(occlusion.boxesTested, 4);
    EXPECT_EQ(occlusion.boxesHidden, 2);
    EXPECT_GE(occlusion.milliseconds, 0.0);
}

TEST_F(CpuOcclusionTest, ClockwiseOccludersAreDroppedUnlessTwoSided) {
    const BoundingBox behind = Box({-1, -1, -15}, {1, 1, -12});
    AddWall(Wall(40, 10, true), false);
    EXPECT_FALSE(occlusion.Hidden(behind));
    // No Begin in between: this wall joins the same frame, to which the dropped one contributed
    // nothing.
    AddWall(Wall(40, 10, true), true);
    EXPECT_TRUE(occlusion.Hidden(behind));
}

// At depth 15 the screen ends about 26.7 to the side and 15 up, so x = -400 and y = 300 are well
// outside. NAN makes ordered comparisons false, so such a box must still end up on the visible
// side.
TEST_F(CpuOcclusionTest, DoubtfulBoxesAreVisible) {
    AddWall(Wall(40, 10, false), false);
    struct Case {
        const char* what;
        BoundingBox box;
    } cases[] = {
        {"around the camera", Box({-1, -1, -1}, {1, 1, 1})},
        {"partly behind the camera", Box({-1, -1, -20}, {1, 1, 5})},
        {"wholly behind the camera", Box({-1, -1, 20}, {1, 1, 25})},
        {"left of the screen", Box({-500, -1, -15}, {-400, 1, -12})},
        {"above the screen", Box({-1, 300, -15}, {1, 400, -12})},
        {"not a number", Box({NAN, -1, -15}, {1, 1, -12})},
    };
    for (const Case& c : cases) EXPECT_FALSE(occlusion.Hidden(c.box)) << c.what;
    EXPECT_EQ(occlusion.boxesHidden, 0);
}

TEST_F(CpuOcclusionTest, BoxesWithinHalfAMetreOfTheCameraAreVisible) {
    // The wall at depth 0.2 is nearer than both boxes, so only their distance to the camera
    // separates them. Grown by 0.5, the first reaches z = 0.05 and encloses the camera; the second
    // stops at z = -0.1 and is tested normally.
    AddWall(Wall(40, 0.2f, false), false);
    EXPECT_FALSE(occlusion.Hidden(Box({0.3f, -1, -5}, {2, 1, -0.45f})));
    EXPECT_TRUE(occlusion.Hidden(Box({0.3f, -1, -5}, {2, 1, -0.6f})));
}

TEST_F(CpuOcclusionTest, NoOccluderNoBufferOrAnEmptyMeshAnswerVisibleWithoutCounting) {
    const BoundingBox behind = Box({-1, -1, -15}, {1, 1, -12});
    Wall wall(40, 10, false);
    occlusion.Rasterize(wall.vertices.data(), wall.indices.data(), 0, Identity(), false);
    EXPECT_FALSE(occlusion.Hidden(behind));
    EXPECT_EQ(occlusion.boxesTested, 0);
    EXPECT_EQ(occlusion.meshesRasterized, 0);

    CpuOcclusion never;  // no Init: culling silently stops
    never.Begin(viewProjection, {0, 0, 0});
    never.Rasterize(wall.vertices.data(), wall.indices.data(), 2, Identity(), false);
    EXPECT_FALSE(never.Hidden(behind));
    EXPECT_EQ(never.meshesRasterized, 0);
    EXPECT_EQ(never.boxesTested, 0);

    // The wall would hide the box, so the visible answer below comes from the released buffer and
    // not from an empty frame.
    AddWall(wall, false);
    occlusion.Release();
    EXPECT_FALSE(occlusion.Hidden(behind));
    EXPECT_EQ(occlusion.Buffer(), nullptr);
}

TEST_F(CpuOcclusionTest, EachFrameStartsEmptyWithFreshStatistics) {
    const BoundingBox behind = Box({-1, -1, -15}, {1, 1, -12});
    AddWall(Wall(40, 10, false), false);
    // Without this the visible answers below would not show that Begin cleared anything.
    ASSERT_TRUE(occlusion.Hidden(behind));

    occlusion.Begin(viewProjection, {0, 0, 0});
    EXPECT_EQ(occlusion.meshesRasterized, 0);
    EXPECT_EQ(occlusion.boxesTested, 0);
    EXPECT_EQ(occlusion.milliseconds, 0.0);
    EXPECT_FALSE(occlusion.Hidden(behind));

    // A small occluder elsewhere: last frame's wall must be gone.
    Wall small(1, 10, false);
    occlusion.Rasterize(small.vertices.data(), small.indices.data(), 2,
                        quorin::test::Translation(20, 0, 0), false);
    EXPECT_FALSE(occlusion.Hidden(behind));
    // Only the latest query counts; the one before it found no occluder in the frame and was
    // answered without a test.
    EXPECT_EQ(occlusion.boxesTested, 1);

    // The model matrix moves the mesh: the same wall moved aside hides nothing here.
    occlusion.Begin(viewProjection, {0, 0, 0});
    Wall wall(5, 10, false);
    // The shift puts the wall at depth 40, behind the first box but in front of the second. It
    // spans 5/40 = 0.125 of the depth to each side, the second box at most 0.5/50 = 0.01.
    occlusion.Rasterize(wall.vertices.data(), wall.indices.data(), 2,
                        quorin::test::Translation(0, 0, -30), false);
    EXPECT_FALSE(occlusion.Hidden(behind));
    EXPECT_TRUE(occlusion.Hidden(Box({-0.5f, -0.5f, -60}, {0.5f, 0.5f, -50})));
}

// Random occluders, some through the near plane and beyond the screen edges,
// against the brute-force buffer: never nearer than the truth, never a false
// "hidden", and most truly hidden boxes found.
TEST(CpuOcclusionRandom, NeverHidesWhatTheBruteForceBufferSees) {
    // The fixed seed makes a failure repeatable. Every draw advances this one generator, so adding
    // or removing a draw changes all later scenes.
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto range = [&](float lo, float hi) { return lo + (hi - lo) * unit(rng); };
    int falseHidden = 0, truthHidden = 0, foundHidden = 0, nearerThanTruth = 0;
    for (int scene = 0; scene < 24; ++scene) {
        const Vector3 eye{range(-5, 5), range(-2, 2), range(-5, 5)};
        const double yaw = range(-3.1f, 3.1f);
        const Matrix vp = ViewProjection(eye, yaw, range(0.8f, 1.6f));
        // The camera's horizontal view direction; yaw 0 gives (0, -1), straight down -z.
        const float forwardX = static_cast<float>(-std::sin(yaw));
        const float forwardZ = static_cast<float>(-std::cos(yaw));
        CpuOcclusion occlusion;
        ASSERT_TRUE(occlusion.Init());
        occlusion.Begin(vp, eye);
        ReferenceOcclusion reference;
        for (int mesh = 0; mesh < 5; ++mesh) {
            std::vector<float> vertices;
            std::vector<unsigned> indices;
            const int triangles = 1 + static_cast<int>(unit(rng) * 12);
            for (int t = 0; t < triangles; ++t) {
                // Negative depths put some centres behind the eye, and the vertex spread then
                // carries triangles across the near plane.
                const float depth = range(-2, 25);
                const Vector3 centre{eye.x + forwardX * depth + range(-12, 12),
                                     eye.y + range(-6, 6),
                                     eye.z + forwardZ * depth + range(-12, 12)};
                const float size = range(0.5f, 14);
                for (int k = 0; k < 3; ++k) {
                    vertices.push_back(centre.x + range(-size, size));
                    vertices.push_back(centre.y + range(-size, size));
                    vertices.push_back(centre.z + range(-size, size));
                    // Each vertex is used once, so triangles are independent and their winding is
                    // random, which gives twoSided something to decide.
                    indices.push_back(static_cast<unsigned>(indices.size()));
                }
            }
            const bool twoSided = unit(rng) < 0.5f;
            const Matrix model =
                quorin::test::Translation(range(-1, 1), range(-1, 1), range(-1, 1));
            occlusion.Rasterize(vertices.data(), indices.data(), triangles, model, twoSided);
            reference.Rasterize(vertices.data(), indices.data(), triangles, vp, model, twoSided);
        }
        const quorin::core::OcclusionRaster& buffer = *occlusion.Buffer();
        for (int y = 0; y < buffer.Height(); ++y)
            for (int x = 0; x < buffer.Width(); ++x) {
                // Nearness is the reciprocal of w, with 0 for a pixel without occluder. Pixel
                // coordinates go unchecked into the reference, so both buffers need the same size
                // and row order.
                const float nearness = buffer.PixelNearness(x, y);
                // The negated comparison also counts NAN as an error. Where the reference saw
                // nothing its w is infinite, so any covered pixel there is counted too.
                if (nearness > 0 && !(1.0 / nearness >= reference.NearestW(x, y)))
                    ++nearerThanTruth;
            }
        for (int b = 0; b < 300; ++b) {
            const float depth = range(-1, 40);
            const Vector3 lo{eye.x + forwardX * depth + range(-15, 15), eye.y + range(-6, 6),
                             eye.z + forwardZ * depth + range(-15, 15)};
            const Vector3 hi{lo.x + range(0.01f, 3), lo.y + range(0.01f, 3),
                             lo.z + range(0.01f, 3)};
            const bool truth = reference.Hidden({lo, hi}, vp, eye);
            const bool answer = occlusion.Hidden({lo, hi});
            truthHidden += truth;
            foundHidden += answer;
            falseHidden += answer && !truth;
        }
    }
    EXPECT_EQ(nearerThanTruth, 0);
    EXPECT_EQ(falseHidden, 0);
    // Guards against scenes so open that the checks above would pass with hardly anything hidden.
    EXPECT_GT(truthHidden, 200);
    // Integer form of at least 90 percent: 1000 truly hidden boxes require 900 found. With no
    // false answers, each one found is truly hidden.
    EXPECT_GE(foundHidden * 10, truthHidden * 9);
}

}  // namespace
