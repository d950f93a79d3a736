#include "core/physics/shapes/collider_build.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstring>

using namespace quorin::core::physics;

namespace {

std::array<float, 16> const kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Doubles x, then moves by (10, 0, -5); column-major.
std::array<float, 16> const kPlace{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, -5, 1};

bool Same(Triangle const& a, Triangle const& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A wavy grid of columns x rows quads, two triangles each, every triangle with
// its own three vertices (so welding has work to do).
ColliderSource Grid(int columns, int rows, float wave) {
    ColliderSource source;
    auto vertex = [&](int i, int j) {
        float const x = static_cast<float>(i) * 0.5f;
        float const z = static_cast<float>(j) * 0.5f;
        source.positions.insert(source.positions.end(),
                                {x, wave * std::sin(x) * std::cos(z * 1.3f), z});
        source.indices.push_back(static_cast<std::uint32_t>(source.indices.size()));
    };
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            vertex(i, j);
            vertex(i + 1, j);
            vertex(i + 1, j + 1);
            vertex(i, j);
            vertex(i + 1, j + 1);
            vertex(i, j + 1);
        }
    }
    return source;
}

Triangle SourceTriangle(ColliderSource const& s, std::size_t t) {
    auto v = [&](std::uint32_t i) {
        return Vec3{s.positions[i * 3], s.positions[i * 3 + 1], s.positions[i * 3 + 2]};
    };
    return {v(s.indices[t * 3]), v(s.indices[t * 3 + 1]), v(s.indices[t * 3 + 2])};
}

float Area(Triangle const& t) { return 0.5f * Length(Cross(t.b - t.a, t.c - t.a)); }

}  // namespace

TEST(ColliderBuild, SmallMeshesKeepEveryTriangleWeldedAndPlaced) {
    ColliderSource const source = Grid(20, 25, 0.3f);
    ASSERT_EQ(source.indices.size(), 3000u);
    std::vector<Triangle> const kept = SimplifiedTriangles(source, 2048);
    ASSERT_EQ(kept.size(), 1000u);
    for (std::size_t t = 0; t < kept.size(); ++t) {
        ASSERT_TRUE(Same(kept[t], SourceTriangle(source, t))) << t;
    }
    std::vector<Triangle> const placed =
        BuildCollider(ColliderShape::SimplifiedMesh, {}, {}, source, kPlace);
    ASSERT_EQ(placed.size(), 1000u);
    for (std::size_t t = 0; t < placed.size(); ++t) {
        Triangle const s = SourceTriangle(source, t);
        EXPECT_EQ(placed[t].a.x, 2.0f * s.a.x + 10.0f);
        EXPECT_EQ(placed[t].b.y, s.b.y);
        EXPECT_EQ(placed[t].c.z, s.c.z - 5.0f);
    }
}

TEST(ColliderBuild, LargeMeshesAreSimplifiedTowardsTheTarget) {
    ColliderSource const source = Grid(100, 60, 0.0f);  // 12000 flat triangles, 50 x 30 m
    std::vector<Triangle> const simplified = SimplifiedTriangles(source, 2048);
    ASSERT_FALSE(simplified.empty());
    EXPECT_LE(simplified.size(), 2048u);
    float area = 0.0f;
    for (Triangle const& t : simplified) {
        for (Vec3 v : {t.a, t.b, t.c}) {
            EXPECT_TRUE(v.x >= 0 && v.x <= 50 && v.z >= 0 && v.z <= 30 && v.y == 0);
        }
        area += Area(t);
    }
    EXPECT_NEAR(area, 1500.0f, 1.0f);  // a flat sheet simplifies without losing ground

    ColliderSource const wavy = Grid(100, 60, 2.0f);
    std::vector<Triangle> const rough = SimplifiedTriangles(wavy, 500);
    // Both passes stop at their error bound, so a rough surface keeps more
    // than asked, but far fewer than it had.
    ASSERT_FALSE(rough.empty());
    EXPECT_LT(rough.size(), 12000u / 4u);
}

TEST(ColliderBuild, SimplificationIsRepeatableWithThePinnedLibrary) {
    // The colliders of published scenes must be the same bits everywhere: a
    // different simplifier may choose other collapses.
    EXPECT_EQ(MESHOPTIMIZER_VERSION, 180);
    ColliderSource const wavy = Grid(80, 40, 1.5f);
    std::vector<Triangle> const first = SimplifiedTriangles(wavy, 700);
    std::vector<Triangle> const second = SimplifiedTriangles(wavy, 700);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(Triangle)), 0);
}

TEST(ColliderBuild, BrokenSourcesAreReadSafely) {
    struct Case {
        char const* what;
        ColliderSource source;
        std::size_t triangles;
    };
    ColliderSource quad;
    quad.positions = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    ColliderSource outOfRange = quad;
    outOfRange.indices = {0, 1, 2, 0, 2, 99, 0, 2, 3};
    ColliderSource partial = quad;
    partial.indices = {0, 1, 2, 0, 2};
    ColliderSource twoVertices;
    twoVertices.positions = {0, 0, 0, 1, 1, 1};
    twoVertices.indices = {0, 1, 1};
    ColliderSource noIndices = quad;
    for (Case const& c : {Case{"index past the vertices", outOfRange, 2},
                          Case{"trailing partial triple", partial, 1},
                          Case{"two vertices", twoVertices, 0}, Case{"no indices", noIndices, 0}}) {
        EXPECT_EQ(SimplifiedTriangles(c.source, 2048).size(), c.triangles) << c.what;
    }
}

TEST(ColliderBuild, ShapesFromBounds) {
    Vec3 const min{-1, 0, -1.5f};
    Vec3 const max{1, 2, 1.5f};
    ColliderSource twoVertices;
    twoVertices.positions = {0, 0, 0, 1, 1, 1};
    twoVertices.indices = {0, 1, 1};

    // A mesh that gives no triangle falls back to the box of its bounds,
    // which are already placed: the transform is not applied.
    for (ColliderShape shape :
         {ColliderShape::Box, ColliderShape::SimplifiedMesh, static_cast<ColliderShape>(7)}) {
        std::vector<Triangle> const box = BuildCollider(shape, min, max, twoVertices, kPlace);
        ASSERT_EQ(box.size(), 12u);
        for (Triangle const& t : box) {
            for (Vec3 v : {t.a, t.b, t.c}) {
                EXPECT_TRUE(v.x == -1 || v.x == 1);
                EXPECT_TRUE(v.y == 0 || v.y == 2);
                EXPECT_TRUE(v.z == -1.5f || v.z == 1.5f);
            }
        }
    }

    // 2 m wide in x and 3 m deep in z: radius 1.5, 16 segments.
    std::vector<Triangle> const cylinder =
        BuildCollider(ColliderShape::Cylinder, min, max, {}, kPlace);
    ASSERT_EQ(cylinder.size(), 64u);
    for (Triangle const& t : cylinder) {
        EXPECT_NEAR(std::hypot(t.b.x, t.b.z), 1.5f, 1e-5f);
        EXPECT_TRUE(t.b.y == 0 || t.b.y == 2);
    }
    EXPECT_TRUE(BuildCollider(ColliderShape::None, min, max, Grid(2, 2, 0), kIdentity).empty());
}
