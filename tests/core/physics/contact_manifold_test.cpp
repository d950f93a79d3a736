#include "core/physics/contact_manifold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "tests/core/physics/support_shapes.h"

using namespace quorin::core::physics;
using shapes::Box;

namespace {

ManifoldPoint At(float x, float z, float separation, std::uint32_t feature = 0) {
    return {{x, 0, z}, {x, separation, z}, separation, feature};
}

// Half-angle sine and cosine of 45 degrees.
constexpr float kS = 0.38268343f;
constexpr float kC = 0.92387953f;

}  // namespace

TEST(ContactManifold, AddingAFifthPointKeepsTheDeepestEvenWhenItIsNew) {
    ContactManifold m;
    m.Add(At(-1, -1, 0.0f, 1));
    m.Add(At(1, -1, 0.0f, 2));
    m.Add(At(1, 1, 0.0f, 3));
    m.Add(At(-1, 1, 0.0f, 4));
    m.Add(At(0.9f, 0.9f, -0.05f, 5));
    ASSERT_EQ(m.count, 4);
    EXPECT_EQ(m.points[0].feature, 5u);  // the deepest comes first
    // The farthest from it is the opposite corner, then the widest triangle.
    EXPECT_EQ(m.points[1].feature, 1u);
    std::set<std::uint32_t> kept;
    for (int i = 0; i < 4; ++i) kept.insert(m.points[i].feature);
    EXPECT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept.count(3), 0u);  // the corner next to the deep point adds the least area
}

TEST(ContactManifold, ReduceMergesNearDuplicatesKeepingTheDeeper) {
    ContactManifold m;
    ManifoldPoint const pair[] = {At(0, 0, -0.01f, 1), At(0.0005f, 0, -0.02f, 2)};
    m.Reduce(pair, 2);
    ASSERT_EQ(m.count, 1);
    EXPECT_EQ(m.points[0].feature, 2u);
    ManifoldPoint const equal[] = {At(0, 0, -0.01f, 1), At(0.0005f, 0, -0.01f, 2)};
    m.Reduce(equal, 2);
    ASSERT_EQ(m.count, 1);
    EXPECT_EQ(m.points[0].feature, 1u);
}

TEST(ContactManifold, ReduceIgnoresPointsPastTheHundredAndTwentyEighth) {
    std::vector<ManifoldPoint> list;
    for (int i = 0; i < 128; ++i) {
        float const a = static_cast<float>(i) * 0.049f;
        list.push_back(
            At(std::cos(a) * 0.5f, std::sin(a) * 0.5f, 0.0f, static_cast<std::uint32_t>(i)));
    }
    // Far deeper than all others: would be forced in if it were read.
    list.push_back(At(0.0f, 0.0f, -1.0f, 999));
    ContactManifold m;
    m.Reduce(list.data(), static_cast<std::int32_t>(list.size()));
    ASSERT_EQ(m.count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_NE(m.points[i].feature, 999u);
    // One point fewer and the deep one is seen and forced in.
    list.erase(list.begin());
    m.Reduce(list.data(), static_cast<std::int32_t>(list.size()));
    bool deep = false;
    for (int i = 0; i < 4; ++i) deep = deep || m.points[i].feature == 999u;
    EXPECT_TRUE(deep);
}

// Lists as long as one clipping gives and longer ones are reduced alike: the
// sixteenth point still counts, and shallower repeats of kept points change
// nothing, whatever the length.
TEST(ContactManifold, ReduceTreatsClippingSizedAndLongerListsAlike) {
    std::vector<ManifoldPoint> ring;
    for (int i = 0; i < 15; ++i) {
        float const a = static_cast<float>(i) * 0.41f;
        ring.push_back(
            At(std::cos(a) * 0.5f, std::sin(a) * 0.5f, 0.0f, static_cast<std::uint32_t>(i)));
    }
    // The sixteenth and last: deep enough to be forced in if it is read.
    ring.push_back(At(0.05f, 0.02f, -0.5f, 99));
    ContactManifold sixteen;
    sixteen.Reduce(ring.data(), static_cast<std::int32_t>(ring.size()));
    ASSERT_EQ(sixteen.count, 4);
    bool deep = false;
    for (int i = 0; i < 4; ++i) deep = deep || sixteen.points[i].feature == 99u;
    EXPECT_TRUE(deep);
    for (int extra : {1, 4, 40}) {
        std::vector<ManifoldPoint> longer = ring;
        for (int k = 0; k < extra; ++k) {
            ManifoldPoint repeat = ring[static_cast<std::size_t>(k % 15)];
            repeat.separation = 0.25f;
            repeat.feature = 1000u + static_cast<std::uint32_t>(k);
            longer.push_back(repeat);
        }
        ContactManifold m;
        m.Reduce(longer.data(), static_cast<std::int32_t>(longer.size()));
        ASSERT_EQ(m.count, sixteen.count) << extra;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(m.points[i].feature, sixteen.points[i].feature) << extra;
            EXPECT_EQ(m.points[i].separation, sixteen.points[i].separation) << extra;
            EXPECT_EQ(m.points[i].pointA.x, sixteen.points[i].pointA.x) << extra;
            EXPECT_EQ(m.points[i].pointA.z, sixteen.points[i].pointA.z) << extra;
        }
    }
}

TEST(ContactManifold, ReduceForcesADeepMiddlePointInPlaceOfTheFirstCorner) {
    ManifoldPoint const list[] = {At(-1, -0.5f, 0.0f, 0), At(1, -0.5f, 0.0f, 1),
                                  At(1, 0.5f, 0.0f, 2), At(-1, 0.5f, 0.0f, 3),
                                  At(0, 0, -0.001f, 4)};
    ContactManifold m;
    m.normal = {0, 1, 0};
    m.Reduce(list, 5);
    ASSERT_EQ(m.count, 4);
    // Without the middle point the corners would be chosen as (0, 2, 1, 3) or
    // similar; the middle takes the first chosen slot.
    EXPECT_EQ(m.points[0].feature, 4u);
    std::set<std::uint32_t> kept;
    for (int i = 0; i < 4; ++i) kept.insert(m.points[i].feature);
    EXPECT_EQ(kept.size(), 4u);
    // Only 0.4 mm deeper than the corners: not forced.
    ManifoldPoint shallow[5];
    for (int i = 0; i < 5; ++i) shallow[i] = list[i];
    shallow[4].separation = -0.0004f;
    m.Reduce(shallow, 5);
    for (int i = 0; i < 4; ++i) EXPECT_NE(m.points[i].feature, 4u);
}

TEST(ContactManifold, BoxFaceChoosesTheMostFacingFaceWithXWinningTies) {
    SupportShape const box = Box({1, 2, 3}, {0.5f, 1.0f, 1.5f});
    Vec3 corners[4];
    Vec3 normal;
    BoxFace(box, {1, 1, 0}, corners, normal);
    EXPECT_EQ(normal.x, 1.0f);
    EXPECT_EQ(normal.y, 0.0f);
    for (const Vec3& c : corners) EXPECT_EQ(c.x, 1.5f);
    EXPECT_EQ(corners[0].y, 1.0f);
    EXPECT_EQ(corners[0].z, 1.5f);
    EXPECT_EQ(corners[2].y, 3.0f);
    EXPECT_EQ(corners[2].z, 4.5f);
    BoxFace(box, {0, -1, 1}, corners, normal);
    EXPECT_EQ(normal.y, -1.0f);
    BoxFace(box, {0, 0, -2}, corners, normal);
    EXPECT_EQ(normal.z, -1.0f);
}

TEST(ContactManifold, ClipPolygonKeepsTheInnerSide) {
    Vec3 const square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}, {0, 0, 2}};
    Vec3 out[16];
    std::int32_t const n = ClipPolygon(square, 4, {1, 0, 0}, {1, 0, 0}, out);
    ASSERT_EQ(n, 4);
    for (int i = 0; i < n; ++i) EXPECT_LE(out[i].x, 1.0f);
    EXPECT_EQ(ClipPolygon(square, 4, {-1, 0, 0}, {1, 0, 0}, out), 0);
    EXPECT_EQ(ClipPolygon(square, 0, {1, 0, 0}, {1, 0, 0}, out), 0);
}

TEST(ContactManifold, BoxRestingFlatOnALargerBoxGivesFourFacePoints) {
    ContactManifold m;
    SupportShape const ground = Box({0, 0, 0}, {2, 0.5f, 2});
    SupportShape const top = Box({0.2f, 0.99f, -0.1f}, {0.5f, 0.5f, 0.5f});
    ASSERT_TRUE(BoxBoxManifold(ground, top, 0.02f, m));
    ASSERT_EQ(m.count, 4);
    EXPECT_NEAR(m.normal.y, 1.0f, 1e-6f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.points[i].feature,
                  static_cast<std::uint32_t>(i));  // ground's face is the reference
        EXPECT_NEAR(m.points[i].separation, -0.01f, 1e-5f);
        EXPECT_NEAR(m.points[i].pointA.y, 0.5f, 1e-6f);
        EXPECT_NEAR(m.points[i].pointB.y, 0.49f, 1e-5f);
    }
    // Swapped, the reference is still the first box's face when they face equally.
    ASSERT_TRUE(BoxBoxManifold(top, ground, 0.02f, m));
    ASSERT_EQ(m.count, 4);
    EXPECT_NEAR(m.normal.y, -1.0f, 1e-6f);
    for (int i = 0; i < 4; ++i) EXPECT_LT(m.points[i].feature, 4u);
    // Slightly tilted top box: the ground's face faces the axis better than the
    // top's, so B's face cannot be the reference the other way round.
    Quat const tilt{0.0f, 0.0f, 0.01f, 0.99995f};
    ASSERT_TRUE(
        BoxBoxManifold(Box({0.2f, 0.99f, -0.1f}, {0.5f, 0.5f, 0.5f}, tilt), ground, 0.02f, m));
    for (int i = 0; i < m.count; ++i) EXPECT_GE(m.points[i].feature, 16u);
}

TEST(ContactManifold, CrossedEdgesGiveOneEdgePoint) {
    ContactManifold m;
    // A turned 45° about z has a top edge along z at height 0.7071; B turned
    // 45° about x has a bottom edge along x.
    SupportShape const a = Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, kS, kC});
    float const y = 1.4142135f - 0.01f;
    SupportShape const b = Box({0, y, 0}, {0.5f, 0.5f, 0.5f}, {kS, 0, 0, kC});
    ASSERT_TRUE(BoxBoxManifold(a, b, 0.02f, m));
    ASSERT_EQ(m.count, 1);
    EXPECT_EQ(m.points[0].feature, 32u + 3u * 2u + 0u);
    EXPECT_NEAR(m.points[0].separation, -0.01f, 1e-5f);
    EXPECT_NEAR(m.normal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(m.points[0].pointA.y, 0.70710677f, 1e-5f);
    EXPECT_NEAR(m.points[0].pointB.y, 0.70710677f - 0.01f, 1e-5f);
    // Aligned boxes overlapping the same way: faces win, no edge point.
    ASSERT_TRUE(BoxBoxManifold(Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}),
                               Box({0, 0.99f, 0}, {0.5f, 0.5f, 0.5f}), 0.02f, m));
    for (int i = 0; i < m.count; ++i) EXPECT_LT(m.points[i].feature, 32u);
}

TEST(ContactManifold, SeparatedBoxesGiveSpeculativePointsWithinTheDistance) {
    ContactManifold m;
    SupportShape const a = Box({0, 0, 0}, {0.5f, 0.5f, 0.5f});
    SupportShape const b = Box({0.1f, 1.01f, 0.0f}, {0.5f, 0.5f, 0.5f});
    ASSERT_TRUE(BoxBoxManifold(a, b, 0.02f, m));
    ASSERT_EQ(m.count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(m.points[i].separation, 0.01f, 1e-5f);
    EXPECT_FALSE(BoxBoxManifold(a, b, 0.005f, m));
    EXPECT_EQ(m.count, 0);
}

TEST(ContactManifold, BoxLyingOnALargeTriangle) {
    Triangle const t{{-10, 0, -10}, {0, 0, 10}, {10, 0, -10}};
    ContactManifold m;
    ASSERT_TRUE(BoxTriangleManifold(Box({1, 0.48f, 2}, {0.5f, 0.5f, 0.5f}), t, 0.05f, m));
    ASSERT_EQ(m.count, 4);
    EXPECT_NEAR(m.normal.y, -1.0f, 1e-6f);  // from the box towards the triangle
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.points[i].feature, static_cast<std::uint32_t>(i));
        EXPECT_NEAR(m.points[i].separation, -0.02f, 1e-5f);
        EXPECT_NEAR(m.points[i].pointA.y, -0.02f, 1e-5f);
        EXPECT_NEAR(m.points[i].pointB.y, 0.0f, 1e-6f);
    }
    // A tilted box: separations are each corner's own height.
    Quat const tilt{0.0f, 0.0f, 0.0499792f, 0.99875027f};  // 0.1 rad about z
    ASSERT_TRUE(BoxTriangleManifold(Box({1, 0.5f, 2}, {0.5f, 0.5f, 0.5f}, tilt), t, 0.2f, m));
    ASSERT_GE(m.count, 2);
    for (int i = 0; i < m.count; ++i)
        EXPECT_NEAR(m.points[i].separation, m.points[i].pointA.y, 1e-5f);
    // Out of reach.
    EXPECT_FALSE(BoxTriangleManifold(Box({1, 0.7f, 2}, {0.5f, 0.5f, 0.5f}), t, 0.1f, m));
    // Beside the triangle, beyond an edge.
    EXPECT_FALSE(BoxTriangleManifold(Box({30, 0.4f, 0}, {0.5f, 0.5f, 0.5f}), t, 0.1f, m));
}

TEST(ContactManifold, BoxSunkOverATriangleEdgeGetsTheSeparatingAxisPoint) {
    // The triangle covers x <= 0; a box turned 45° about z sinks over its edge.
    Triangle const t{{0, 0, -5}, {0, 0, 5}, {-10, 0, 0}};
    ContactManifold m;
    SupportShape const box = Box({0.05f, 0.6f, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, kS, kC});
    ASSERT_TRUE(BoxTriangleManifold(box, t, 0.05f, m));
    ASSERT_EQ(m.count, 1);
    EXPECT_EQ(m.points[0].feature, 99u);
    EXPECT_LT(-m.normal.y, 0.98f);  // the best axis is well away from the face normal
    // Along the turned box x axis the box reaches 4 cm past the edge.
    EXPECT_NEAR(m.points[0].separation, -0.0404f, 1e-3f);
    EXPECT_NEAR(m.normal.x, -0.70710677f, 1e-4f);
    // The same box sunk over the middle of the triangle rests on the face.
    ASSERT_TRUE(
        BoxTriangleManifold(Box({-3, 0.6f, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, kS, kC}), t, 0.05f, m));
    EXPECT_LT(m.points[0].feature, 8u);
    EXPECT_NEAR(m.normal.y, -1.0f, 1e-6f);
}

namespace {

std::uint32_t Bits(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The separating-axis test written out axis by axis, each axis through
// BoxesAlong, with the choice of the edge's axis numbers made as the manifold
// makes it: what the fifteen-axis test must reproduce bit for bit.
bool AxisByAxis(const SupportShape& a, const SupportShape& b, float maxDistance,
                BoxSeparation& out) {
    out = BoxSeparation{};
    Vec3 const unit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 axesA[3], axesB[3];
    for (int i = 0; i < 3; ++i) {
        axesA[i] = a.rotation.Rotate(unit[i]);
        axesB[i] = b.rotation.Rotate(unit[i]);
    }
    for (const Vec3& axis : axesA)
        if (!BoxesAlong(a, b, axis, maxDistance, out.face, out.faceAxis)) return false;
    for (const Vec3& axis : axesB)
        if (!BoxesAlong(a, b, axis, maxDistance, out.face, out.faceAxis)) return false;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float const before = out.edge;
            if (!BoxesAlong(a, b, Cross(axesA[i], axesB[j]), maxDistance, out.edge, out.edgeAxis))
                return false;
            if (out.edge != before) {
                out.edgeI = i;
                out.edgeJ = j;
            }
        }
    }
    return true;
}

Quat Turned(float x, float y, float z, float w) { return Quat{x, y, z, w}.Normalized(); }

}  // namespace

TEST(ContactManifold, FifteenAxisTestMatchesTheAxisByAxisTestBitForBit) {
    // Aligned boxes (every crossed pair of parallel axes has no length and is
    // passed over), turned ones resting, crossing and apart, and a spread of
    // pseudo-random poses from deep overlap to well apart.
    struct Case {
        SupportShape a;
        SupportShape b;
        float maxDistance;
    };
    std::vector<Case> cases = {
        {Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}), Box({0.1f, 0.99f, 0}, {0.5f, 0.5f, 0.5f}), 0.02f},
        {Box({0, 0, 0}, {2, 0.5f, 2}), Box({0.2f, 1.01f, -0.1f}, {0.5f, 0.5f, 0.5f}), 0.02f},
        {Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}), Box({0, 3, 0}, {0.5f, 0.5f, 0.5f}), 0.02f},
        {Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, kS, kC}),
         Box({0, 1.4042135f, 0}, {0.5f, 0.5f, 0.5f}, {kS, 0, 0, kC}), 0.02f},
        {Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, kS, kC}),
         Box({0, 1.4242135f, 0}, {0.5f, 0.5f, 0.5f}, {kS, 0, 0, kC}), 0.005f},
        {Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}), Box({0, 0, 0}, {0.5f, 0.5f, 0.5f}), 0.02f},
    };
    std::uint32_t state = 12345u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
    };
    for (int i = 0; i < 400; ++i) {
        Vec3 const half{0.2f + 0.3f * (next() + 1.0f), 0.2f + 0.3f * (next() + 1.0f),
                        0.2f + 0.3f * (next() + 1.0f)};
        Vec3 const otherHalf{0.2f + 0.3f * (next() + 1.0f), 0.2f + 0.3f * (next() + 1.0f),
                             0.2f + 0.3f * (next() + 1.0f)};
        Vec3 const apart{1.5f * next(), 1.5f * next(), 1.5f * next()};
        Quat const q = Turned(next(), next(), next(), next());
        // Every fourth pair keeps B square with A, so some crossed axes vanish.
        Quat const r = i % 4 == 0 ? q : Turned(next(), next(), next(), next());
        cases.push_back({Box({0.5f * next(), next(), 0.5f * next()}, half, q),
                         Box(apart, otherHalf, r), 0.05f * (next() + 1.0f)});
    }
    int kept = 0, parted = 0, edges = 0;
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        const Case& k = cases[c];
        BoxSeparation expected, found;
        bool const want = AxisByAxis(k.a, k.b, k.maxDistance, expected);
        ASSERT_EQ(BoxSeparationAxes(k.a, k.b, k.maxDistance, found), want);
        if (!want) {
            ++parted;
            continue;
        }
        ++kept;
        if (expected.edgeI >= 0) ++edges;
        EXPECT_EQ(Bits(found.face), Bits(expected.face));
        EXPECT_EQ(Bits(found.edge), Bits(expected.edge));
        for (const auto& [got, want3] : {std::pair{found.faceAxis, expected.faceAxis},
                                         std::pair{found.edgeAxis, expected.edgeAxis}}) {
            EXPECT_EQ(Bits(got.x), Bits(want3.x));
            EXPECT_EQ(Bits(got.y), Bits(want3.y));
            EXPECT_EQ(Bits(got.z), Bits(want3.z));
        }
        EXPECT_EQ(found.edgeI, expected.edgeI);
        EXPECT_EQ(found.edgeJ, expected.edgeJ);
    }
    // The spread reaches both outcomes and the edge axes, or it proves little.
    EXPECT_GT(kept, 40);
    EXPECT_GT(parted, 40);
    EXPECT_GT(edges, 20);
}

namespace {

// Clipping against a reference face as written side by side: each side's
// plane from its own Normalized cross product, turned away from the face's
// middle, then one ClipPolygon pass, the kept points reduced.
void ClipOneSideAtATime(const Vec3 incident[4], const Vec3 reference[4], Vec3 normal,
                        float maxDistance, bool referenceIsA, std::uint32_t featureBase,
                        ContactManifold& out) {
    std::vector<Vec3> current(incident, incident + 4);
    Vec3 const g = (((reference[0] + reference[1]) + reference[2]) + reference[3]) * 0.25f;
    for (int i = 0; i < 4; ++i) {
        Vec3 const c0 = reference[i];
        Vec3 const c1 = reference[(i + 1) % 4];
        Vec3 side = Normalized(Cross(c1 - c0, normal), Vec3{0.0f, 1.0f, 0.0f});
        if (Dot(g - c0, side) > 0.0f) side = -side;
        std::vector<Vec3> next(16);
        next.resize(static_cast<std::size_t>(ClipPolygon(
            current.data(), static_cast<std::int32_t>(current.size()), c0, side, next.data())));
        current = next;
        if (current.empty()) return;
    }
    std::vector<ManifoldPoint> found;
    for (std::size_t k = 0; k < current.size(); ++k) {
        Vec3 const p = current[k];
        float const s = Dot(p - reference[0], normal);
        if (!(s <= maxDistance)) continue;
        Vec3 const q = p - s * normal;
        std::uint32_t const feature = featureBase + static_cast<std::uint32_t>(k);
        found.push_back(referenceIsA ? ManifoldPoint{q, p, s, feature}
                                     : ManifoldPoint{p, q, s, feature});
    }
    out.Reduce(found.data(), static_cast<std::int32_t>(found.size()));
}

}  // namespace

TEST(ContactManifold, ClippingAgainstAReferenceFaceMatchesOneSideAtATimeBitForBit) {
    // Quads of every reach over a reference face, turned both ways round,
    // and a reference face squashed to a line, whose sides have no length
    // and fall back to (0, 1, 0).
    std::uint32_t state = 777u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
    };
    int clipped = 0;
    for (int c = 0; c < 300; ++c) {
        SCOPED_TRACE(c);
        Quat const turn = Quat{next(), next(), next(), next()}.Normalized();
        float const w = 0.2f + (next() + 1.0f), h = c % 10 == 0 ? 0.0f : 0.2f + (next() + 1.0f);
        Vec3 const reference[4] = {turn.Rotate({-w, 0, -h}), turn.Rotate({w, 0, -h}),
                                   turn.Rotate({w, 0, h}), turn.Rotate({-w, 0, h})};
        Vec3 normal = turn.Rotate({0, 1, 0});
        if (c % 3 == 0) normal = -normal;
        Vec3 const at{next(), 0.05f * next(), next()};
        Quat const spin = Quat{0.1f * next(), next(), 0.1f * next(), next()}.Normalized();
        float const iw = 0.2f + (next() + 1.0f), ih = 0.2f + (next() + 1.0f);
        Vec3 incident[4] = {spin.Rotate({-iw, 0, -ih}), spin.Rotate({iw, 0, -ih}),
                            spin.Rotate({iw, 0, ih}), spin.Rotate({-iw, 0, ih})};
        for (Vec3& p : incident) p = turn.Rotate(p + at);
        bool const referenceIsA = c % 2 == 0;
        ContactManifold got, want;
        ClipAgainstReference(incident, 4, reference, normal, 0.02f, referenceIsA, 16, got);
        ClipOneSideAtATime(incident, reference, normal, 0.02f, referenceIsA, 16, want);
        ASSERT_EQ(got.count, want.count);
        if (got.count > 0) ++clipped;
        for (std::int32_t i = 0; i < got.count; ++i) {
            const ManifoldPoint& x = got.points[i];
            const ManifoldPoint& y = want.points[i];
            EXPECT_EQ(x.feature, y.feature);
            EXPECT_EQ(Bits(x.separation), Bits(y.separation));
            for (const auto& [u, v] :
                 {std::pair{x.pointA, y.pointA}, std::pair{x.pointB, y.pointB}}) {
                EXPECT_EQ(Bits(u.x), Bits(v.x));
                EXPECT_EQ(Bits(u.y), Bits(v.y));
                EXPECT_EQ(Bits(u.z), Bits(v.z));
            }
        }
    }
    EXPECT_GT(clipped, 100);
}

TEST(ContactManifold, BoxFaceCornersAreTheRotatedLocalCornersBitForBit) {
    // The face is chosen as BoxFace documents it (the largest component of
    // the direction in box axes, x then y winning ties); its corners must be
    // rotation.Rotate(local corner) + centre exactly, in the fixed order.
    std::uint32_t state = 4242u;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
    };
    for (int c = 0; c < 200; ++c) {
        SCOPED_TRACE(c);
        Quat const q = Quat{next(), next(), next(), next()}.Normalized();
        Vec3 const h{0.1f + (next() + 1.0f), 0.1f + (next() + 1.0f), 0.1f + (next() + 1.0f)};
        SupportShape const box = Box({10.0f * next(), 10.0f * next(), 10.0f * next()}, h, q);
        Vec3 const direction{next(), next(), next()};
        Vec3 corners[4], normal;
        BoxFace(box, direction, corners, normal);
        Vec3 const d = q.Unrotate(direction);
        float const ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
        Vec3 local[4];
        if (ax >= ay && ax >= az) {
            float const x = (d.x >= 0.0f ? 1.0f : -1.0f) * h.x;
            local[0] = {x, -h.y, -h.z}, local[1] = {x, h.y, -h.z};
            local[2] = {x, h.y, h.z}, local[3] = {x, -h.y, h.z};
        } else if (ay >= az) {
            float const y = (d.y >= 0.0f ? 1.0f : -1.0f) * h.y;
            local[0] = {-h.x, y, -h.z}, local[1] = {h.x, y, -h.z};
            local[2] = {h.x, y, h.z}, local[3] = {-h.x, y, h.z};
        } else {
            float const z = (d.z >= 0.0f ? 1.0f : -1.0f) * h.z;
            local[0] = {-h.x, -h.y, z}, local[1] = {h.x, -h.y, z};
            local[2] = {h.x, h.y, z}, local[3] = {-h.x, h.y, z};
        }
        for (int i = 0; i < 4; ++i) {
            Vec3 const want = q.Rotate(local[i]) + box.centre;
            EXPECT_EQ(Bits(corners[i].x), Bits(want.x)) << i;
            EXPECT_EQ(Bits(corners[i].y), Bits(want.y)) << i;
            EXPECT_EQ(Bits(corners[i].z), Bits(want.z)) << i;
        }
    }
}
