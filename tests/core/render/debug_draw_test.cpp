// Debug shapes against the shared batch's recorded vertices: modes, counts,
// vertex orders where they are fixed, geometry where they are computed, and
// one depth step per call. Nothing here flushes, so no GPU is needed.
#include "core/render/debug_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "core/render/render2d.h"
#include "core/rhi/immediate.h"
#include "tests/core/render/batch_record.h"

namespace dd = quorin::core::debug_draw;
using quorin::core::rhi::Immediate;

namespace {

using render_test::Recorded;
using render_test::Take;

float Distance(Vector3 a, Vector3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The limit is inclusive and measures distance, not each axis apart. A NaN coordinate makes the
// comparison false, so it counts as not near.
bool Near(Vector3 a, Vector3 b, float eps = 1e-5f) { return Distance(a, b) <= eps; }

// Right-handed: x cross y gives z. For a counter-clockwise triangle the result points towards the
// viewer.
Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector3 Sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The channels differ from each other, so a swapped red and blue would show in the recorded
// colours.
const Color kRed{200, 10, 20, 255};

// The batch is shared by the whole process. SetUp prepares it and throws away whatever an earlier
// test left, and each test then calls Take after a shape, because vertices pile up until they are
// taken.
class DebugDraw : public ::testing::Test {
protected:
    void SetUp() override {
        quorin::core::rhi::Shapes().Init();
        Take();
    }
};

}  // namespace

TEST_F(DebugDraw, BoxTrianglesFaceOutwardInTheFixedOrder) {
    dd::Box({10, 20, 30}, 2, 4, 6, kRed);
    const std::vector<Recorded> v = Take();
    // Six faces of two triangles with three corners each. The half sizes are 1, 2 and 3, so the
    // corners lie at x 9 or 11, y 18 or 22 and z 27 or 33.
    ASSERT_EQ(v.size(), 36u);
    const Vector3 c{10, 20, 30};
    // The front face opens the stream.
    EXPECT_TRUE(Near(v[0].p, {9, 18, 33}));
    EXPECT_TRUE(Near(v[1].p, {11, 18, 33}));
    EXPECT_TRUE(Near(v[2].p, {9, 22, 33}));
    // Faces in the order front, back, top, bottom, right, left; each triangle
    // winds counter-clockwise seen from outside.
    const Vector3 outward[6] = {{0, 0, 1},  {0, 0, -1}, {0, 1, 0},
                                {0, -1, 0}, {1, 0, 0},  {-1, 0, 0}};
    for (int t = 0; t < 12; ++t) {
        // The cross product of two edges gives the facing. For the first triangle it is (2, 0, 0)
        // x (0, 4, 0) = (0, 0, 8), which agrees with the front direction.
        const Vector3 n = Cross(Sub(v[3 * t + 1].p, v[3 * t].p), Sub(v[3 * t + 2].p, v[3 * t].p));
        // Two triangles in a row share a face, so t / 2 picks it: 0 and 1 are front, 10 and 11
        // left.
        const Vector3 o = outward[t / 2];
        EXPECT_GT(n.x * o.x + n.y * o.y + n.z * o.z, 0.0f) << t;
        // The two sides are equal just when the normal lies wholly along the face's axis; a tilt
        // would add to the left side alone. Exact comparison works because the coordinates are
        // small whole numbers.
        EXPECT_EQ(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z),
                  std::fabs(n.x * o.x + n.y * o.y + n.z * o.z))
            << t;
        for (int k = 0; k < 3; ++k) {
            const Vector3 p = Sub(v[3 * t + k].p, c);
            EXPECT_EQ(std::fabs(p.x), 1.0f);
            EXPECT_EQ(std::fabs(p.y), 2.0f);
            EXPECT_EQ(std::fabs(p.z), 3.0f);
        }
    }
    for (const Recorded& r : v) {
        EXPECT_EQ(r.mode, Immediate::kTriangles);
        EXPECT_EQ(r.c.r, 200);
        EXPECT_EQ(r.c.b, 20);
    }
    // The overload taking the size as a vector must produce the same vertices in the same order.
    dd::Box({10, 20, 30}, Vector3{2, 4, 6}, kRed);
    const std::vector<Recorded> same = Take();
    ASSERT_EQ(same.size(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_TRUE(Near(same[i].p, v[i].p));
}

TEST_F(DebugDraw, WireBoxesAndBoundsDrawTheTwelveEdges) {
    dd::BoxWires({0, 0, 0}, 2, 4, 6, kRed);
    const std::vector<Recorded> v = Take();
    ASSERT_EQ(v.size(), 24u);
    EXPECT_TRUE(Near(v[0].p, {-1, -2, 3}));
    EXPECT_TRUE(Near(v[1].p, {1, -2, 3}));
    // Collects each edge as its two end points, so a repeated edge shrinks the set below twelve.
    std::set<std::tuple<float, float, float, float, float, float>> edges;
    for (std::size_t i = 0; i < v.size(); i += 2) {
        EXPECT_EQ(v[i].mode, Immediate::kLines);
        Vector3 a = v[i].p, b = v[i + 1].p;
        const float length = Distance(a, b);
        // An edge must be as long as one side. A face diagonal such as sqrt(4 + 16) = 4.47 would
        // fail here.
        EXPECT_TRUE(length == 2.0f || length == 4.0f || length == 6.0f) << i;
        // The smaller end point goes first, so an edge drawn in either direction counts as the
        // same one.
        if (std::tie(a.x, a.y, a.z) > std::tie(b.x, b.y, b.z)) std::swap(a, b);
        edges.insert({a.x, a.y, a.z, b.x, b.y, b.z});
    }
    EXPECT_EQ(edges.size(), 12u);

    // Corners swapped on one axis draw the same box.
    dd::Bounds({{-1, 2, -3}, {1, -2, 3}}, kRed);
    // Here y runs from 2 down to -2. The size must still come out as 4 and the centre as 0 for the
    // order to match the box above.
    const std::vector<Recorded> swapped = Take();
    ASSERT_EQ(swapped.size(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_TRUE(Near(swapped[i].p, v[i].p)) << i;
}

TEST_F(DebugDraw, SpheresLieOnTheirRadius) {
    const Vector3 c{1, 2, 3};
    dd::Sphere(c, 2.0f, kRed);
    const std::vector<Recorded> v = Take();
    ASSERT_EQ(v.size(), 544u * 3u);
    // The stream opens at the top pole, centre y 2 plus radius 2. The bottom pole may be any
    // corner of the last triangle, so three vertices are tried.
    EXPECT_TRUE(Near(v[0].p, {1, 4, 3}));
    EXPECT_TRUE(Near(v.back().p, {1, 0, 3}, 1e-4f) || Near(v[v.size() - 2].p, {1, 0, 3}, 1e-4f) ||
                Near(v[v.size() - 3].p, {1, 0, 3}, 1e-4f));
    for (const Recorded& r : v) EXPECT_NEAR(Distance(r.p, c), 2.0f, 1e-4f);

    struct Case {
        int rings;
        int slices;
        // Drawn bands are rings + 2, and each cell of a band takes three lines, or 6 vertices: 3
        // rings and 5 slices give 5 * 5 * 6 = 150. Rings of -1 would leave one band by that sum,
        // yet nothing is drawn.
        std::size_t vertices;
    };
    // Rings 0 gives two bands; slices 0 and rings below 0 give nothing.
    for (const Case& k : {Case{0, 8, 2u * 8u * 6u}, Case{3, 5, 5u * 5u * 6u}, Case{2, 0, 0u},
                          Case{-1, 8, 0u}, Case{-2, 8, 0u}}) {
        dd::SphereWires(c, 0.5f, k.rings, k.slices, kRed);
        const std::vector<Recorded> w = Take();
        EXPECT_EQ(w.size(), k.vertices) << k.rings << " " << k.slices;
        for (const Recorded& r : w) {
            EXPECT_EQ(r.mode, Immediate::kLines);
            EXPECT_NEAR(Distance(r.p, c), 0.5f, 1e-5f);
        }
    }
}

TEST_F(DebugDraw, CylindersAndCones) {
    // A reference to the batch's live depth, so it shows later changes without being fetched
    // again.
    float& depth = quorin::core::render2d::BatchDepth();
    const float before = depth;
    dd::Cylinder({1, 1, 1}, {1, 1, 1}, 1, 1, 8, kRed);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(depth, before);  // the one call that adds no depth step

    struct Case {
        float r1, r2;
        int sides;
        // Each side takes four triangles, or three when one radius is 0. One side is raised to
        // three, so the first case expects 3 * 4 = 12.
        std::size_t triangles;
    };
    // The axis runs along z, so the distance from it is simply the length of (x, y).
    const Vector3 start{0, 0, 0}, end{0, 0, 5};
    for (const Case& k : {Case{1, 2, 1, 3u * 4u}, Case{1, 2, 6, 6u * 4u}, Case{0, 2, 6, 6u * 3u},
                          Case{1, 0, 6, 6u * 3u}}) {
        dd::Cylinder(start, end, k.r1, k.r2, k.sides, kRed);
        const std::vector<Recorded> v = Take();
        EXPECT_EQ(v.size(), k.triangles * 3u) << k.r1 << " " << k.sides;
        for (const Recorded& r : v) {
            const float fromAxis = std::sqrt(r.p.x * r.p.x + r.p.y * r.p.y);
            if (r.p.z == 0.0f) {
                // A vertex lies either on the rim or at the centre of a cap, where the distance is
                // exactly 0.
                EXPECT_TRUE(std::fabs(fromAxis - k.r1) < 1e-5f || fromAxis == 0.0f);
            } else {
                EXPECT_NEAR(r.p.z, 5.0f, 1e-6f);
                EXPECT_TRUE(std::fabs(fromAxis - k.r2) < 1e-5f || fromAxis == 0.0f);
            }
        }
    }

    // The first radius is the top and the second the bottom. Two sides are raised to three, with
    // four lines, or 8 vertices, per side.
    dd::CylinderWires({5, 0, 0}, 1, 2, 3, 2, kRed);
    const std::vector<Recorded> w = Take();
    ASSERT_EQ(w.size(), 3u * 8u);
    for (const Recorded& r : w) {
        const float fromAxis = std::sqrt((r.p.x - 5) * (r.p.x - 5) + r.p.z * r.p.z);
        EXPECT_NEAR(fromAxis, r.p.y == 0.0f ? 2.0f : 1.0f, 1e-5f);
        EXPECT_TRUE(r.p.y == 0.0f || r.p.y == 3.0f);
    }
    // Angle 0 points along +z, so the first vertex is the base centre moved by the bottom radius
    // of 2.
    EXPECT_TRUE(Near(w[0].p, {5, 0, 2}));  // side 0 starts at angle 0 on the bottom
}

TEST_F(DebugDraw, CapsulesCapsAndBody) {
    const Vector3 p{2, 3, 4};
    // Equal ends leave two caps that form a sphere and no body, unlike Cylinder, which then draws
    // nothing. The count is 2 caps * 3 rings * 6 slices * 6 vertices = 216.
    dd::Capsule(p, p, 1.5f, 6, 3, kRed);
    const std::vector<Recorded> sphere = Take();
    EXPECT_EQ(sphere.size(), 2u * 3u * 6u * 6u);
    for (const Recorded& r : sphere) EXPECT_NEAR(Distance(r.p, p), 1.5f, 1e-5f);

    const Vector3 a{0, 0, 0}, b{0, 4, 0};
    dd::Capsule(a, b, 1.0f, 2, 0, kRed);  // slices raised to 3, no caps
    const std::vector<Recorded> body = Take();
    ASSERT_EQ(body.size(), 3u * 6u);
    for (const Recorded& r : body) {
        EXPECT_NEAR(std::sqrt(r.p.x * r.p.x + r.p.z * r.p.z), 1.0f, 1e-5f);
        EXPECT_TRUE(r.p.y == 0.0f || r.p.y == 4.0f);
    }

    dd::Capsule(a, b, 1.0f, 8, 4, kRed);
    const std::vector<Recorded> full = Take();
    // The caps have 2 * 4 * 8 = 64 cells and the body 8, each of two triangles: 72 * 6 = 432
    // vertices.
    ASSERT_EQ(full.size(), (2u * 4u * 8u + 8u) * 6u);
    // Caps first, the end cap before the start cap; all within the radius of the segment.
    for (std::size_t i = 0; i < full.size(); ++i) {
        const Recorded& r = full[i];
        // Clamping y to 0..4 finds the nearest point of the segment: a vertex at y 4.7 is measured
        // from y 4, one at y -0.3 from y 0.
        const float y = std::fmin(std::fmax(r.p.y, 0.0f), 4.0f);
        EXPECT_NEAR(Distance(r.p, {0, y, 0}), 1.0f, 1e-5f) << i;
        // Indices 0 to 191 are the end cap at y 4 and 192 to 383 the start cap at y 0. The rest is
        // the body, for which the distance check suffices.
        if (i < 4u * 8u * 6u) {
            EXPECT_GE(r.p.y, 4.0f - 1e-6f) << i;
        } else if (i < 2u * 4u * 8u * 6u) {
            EXPECT_LE(r.p.y, 1e-6f) << i;
        }
    }

    dd::CapsuleWires(a, b, 1.0f, 8, 4, kRed);
    const std::vector<Recorded> wires = Take();
    // A cap cell draws five lines and a body cell three: (64 * 5 + 8 * 3) * 2 = 688 vertices.
    EXPECT_EQ(wires.size(), (2u * 4u * 8u * 5u + 8u * 3u) * 2u);
    for (const Recorded& r : wires) EXPECT_EQ(r.mode, Immediate::kLines);
}

TEST_F(DebugDraw, PlaneAndGrid) {
    dd::Plane({1, 2, 3}, {4, 6}, kRed);
    const std::vector<Recorded> quad = Take();
    ASSERT_EQ(quad.size(), 4u);
    EXPECT_EQ(quad[0].mode, Immediate::kQuads);
    // The size is halved around the centre: x runs from 1 - 2 to 1 + 2 and z from 3 - 3 to 3 + 3.
    // This corner order faces up.
    EXPECT_TRUE(Near(quad[0].p, {-1, 2, 0}));
    EXPECT_TRUE(Near(quad[1].p, {-1, 2, 6}));
    EXPECT_TRUE(Near(quad[2].p, {3, 2, 6}));
    EXPECT_TRUE(Near(quad[3].p, {3, 2, 0}));

    struct Case {
        int slices;
        // Half the slices, cut towards zero, sets the range, with two lines per step. Both 10 and
        // 11 give -5..5, or 22 lines; -1 gives 0 and so 2 lines; -11 gives an empty range.
        std::size_t segments;
    };
    for (const Case& k : {Case{10, 22u}, Case{11, 22u}, Case{0, 2u}, Case{-11, 0u}, Case{-1, 2u}}) {
        dd::Grid(k.slices, 1.0f);
        const std::vector<Recorded> v = Take();
        ASSERT_EQ(v.size(), k.segments * 2u) << k.slices;
        int dark = 0;
        for (const Recorded& r : v) {
            EXPECT_EQ(r.p.y, 0.0f);
            EXPECT_LE(std::fabs(r.p.x), 5.0f);
            EXPECT_LE(std::fabs(r.p.z), 5.0f);
            EXPECT_TRUE(r.c.r == 127 || r.c.r == 191);
            if (r.c.r == 127) ++dark;
        }
        if (!v.empty()) {
            // Two centre lines with two ends each; the remaining lines use the lighter grey.
            EXPECT_EQ(dark, 4);  // the two centre lines
        }
        if (k.slices == 0) {
            // With no slices the two lines have no length, and both ends fall on the origin.
            for (const Recorded& r : v) EXPECT_TRUE(Near(r.p, {0, 0, 0}));
        }
    }
    dd::Grid(4, 2.0f);
    // The colour set for the last line stays current in the batch after the call.
    EXPECT_EQ(quorin::core::rhi::Shapes().color[0], 191);
    const std::vector<Recorded> spaced = Take();
    // Two half slices times a spacing of 2 put the border at 4.
    EXPECT_TRUE(Near(spaced[0].p, {-4, 0, -4}));
    EXPECT_TRUE(Near(spaced[1].p, {-4, 0, 4}));
}

TEST_F(DebugDraw, EveryCallAddsOneDepthStep) {
    using quorin::core::render2d::kDepthStep;
    float& depth = quorin::core::render2d::BatchDepth();
    // The lambdas capture nothing, which is what lets them convert to plain function pointers. The
    // list includes calls that draw nothing, such as Grid(-11, 1), because they must step the
    // depth too.
    const std::vector<void (*)()> calls = {
        [] {
            dd::Line({0, 0, 0}, {1, 1, 1}, kRed);
        },
        [] {
            dd::Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, kRed);
        },
        [] {
            dd::Sphere({0, 0, 0}, 1, kRed);
        },
        [] {
            dd::SphereWires({0, 0, 0}, 1, 0, 0, kRed);
        },
        [] { dd::Grid(-11, 1); },
        [] {
            dd::Capsule({0, 0, 0}, {0, 1, 0}, 1, 4, 2, kRed);
        },
        [] {
            dd::Bounds({{0, 0, 0}, {1, 1, 1}}, kRed);
        },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Restarting from the same value keeps the sums from building up, so the exact comparison
        // holds for each call.
        depth = 0.25f;
        calls[i]();
        EXPECT_EQ(depth, 0.25f + kDepthStep) << i;
        Take();
    }
}

// The result is the vector crossed with the axis of its smallest component, and it is not
// normalised: (3, 1, 2) x (0, 1, 0) = (-2, 0, 3). Choosing the smallest component avoids an axis
// nearly parallel to the vector.
TEST(DebugDrawPerpendicular, PicksTheAxisOfTheSmallestComponent) {
    struct Case {
        Vector3 v;
        Vector3 expected;
    };
    const Case cases[] = {
        {{0, 1, 0}, {0, 0, -1}},  // x smallest (tie with z keeps x)
        {{3, 1, 2}, {-2, 0, 3}},  // y smallest
        {{3, 2, 1}, {2, -3, 0}},  // z smallest
        {{1, 1, 5}, {0, 5, -1}},  // x and y tie: x
    };
    for (const Case& c : cases) {
        const Vector3 p = dd::Perpendicular(c.v);
        EXPECT_TRUE(Near(p, c.expected)) << c.v.x << c.v.y << c.v.z;
        // The products cancel exactly for these whole numbers, so no tolerance is needed.
        EXPECT_EQ(p.x * c.v.x + p.y * c.v.y + p.z * c.v.z, 0.0f);
    }
}
