// Ray queries against boxes, triangles and transformed meshes.
#include "core/gpu_assets/ray_pick.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace quorin::core;

namespace {

constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void ExpectVec(Vector3 v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

const BoundingBox kUnitBox{{-1, -1, -1}, {1, 1, 1}};

}  // namespace

TEST(RayPick, BoxFromOutsideInsideAndMissing) {
    const RayHit front = RayBoxHit(Ray{{-5, 0, 0}, {1, 0, 0}}, kUnitBox);
    EXPECT_TRUE(front.hit);
    EXPECT_FLOAT_EQ(front.distance, 4.0f);
    ExpectVec(front.point, -1, 0, 0);
    ExpectVec(front.normal, -1, 0, 0);

    // A direction of length 2 measures the distance in its own multiples.
    const RayHit fromAbove = RayBoxHit(Ray{{0.5f, 6, 0}, {0, -2, 0}}, kUnitBox);
    EXPECT_TRUE(fromAbove.hit);
    EXPECT_FLOAT_EQ(fromAbove.distance, 2.5f);
    ExpectVec(fromAbove.normal, 0, 1, 0);

    // From inside along +x: the +x face ahead, a positive distance, the
    // normal pointing into the box.
    const RayHit inside = RayBoxHit(Ray{{0.25f, 0, 0}, {1, 0, 0}}, kUnitBox);
    EXPECT_TRUE(inside.hit);
    EXPECT_FLOAT_EQ(inside.distance, 0.75f);
    ExpectVec(inside.point, 1, 0, 0);
    ExpectVec(inside.normal, -1, 0, 0);

    // Pointing away: a miss that still carries the slab values.
    const RayHit away = RayBoxHit(Ray{{-5, 0, 0}, {-1, 0, 0}}, kUnitBox);
    EXPECT_FALSE(away.hit);
    EXPECT_FLOAT_EQ(away.distance, -6.0f);
    ExpectVec(away.point, 1, 0, 0);
    ExpectVec(away.normal, 1, 0, 0);

    const RayHit beside = RayBoxHit(Ray{{-5, 3, 0}, {1, 0, 0}}, kUnitBox);
    EXPECT_FALSE(beside.hit);

    // A flat box (no height) is still hit from above, with a finite normal.
    const RayHit flat = RayBoxHit(Ray{{0, 3, 0}, {0, -1, 0}}, BoundingBox{{-1, 0, -1}, {1, 0, 1}});
    EXPECT_TRUE(flat.hit);
    EXPECT_FLOAT_EQ(flat.distance, 3.0f);
    ExpectVec(flat.normal, 0, 0, 0);
}

TEST(RayPick, TriangleHitsBothFacesAndRefusesEdgeOnAndBehind) {
    const Vector3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    const RayHit front = RayTriangleHit(Ray{{0.25f, 0.25f, 2}, {0, 0, -1}}, a, b, c);
    EXPECT_TRUE(front.hit);
    EXPECT_FLOAT_EQ(front.distance, 2.0f);
    ExpectVec(front.point, 0.25f, 0.25f, 0);
    ExpectVec(front.normal, 0, 0, 1);
    EXPECT_TRUE(RayTriangleHit(Ray{{0.25f, 0.25f, -2}, {0, 0, 1}}, a, b, c).hit);

    struct Case {
        const char* what;
        Ray ray;
    };
    const Case misses[] = {
        {"edge-on", {{-1, 0.25f, 0}, {1, 0, 0}}},
        {"behind", {{0.25f, 0.25f, -2}, {0, 0, -1}}},
        {"at the origin", {{0.25f, 0.25f, 0}, {0, 0, 1}}},
        {"outside u", {{1.5f, 0.25f, 2}, {0, 0, -1}}},
        {"outside u+v", {{0.75f, 0.75f, 2}, {0, 0, -1}}},
    };
    for (const Case& m : misses) {
        const RayHit hit = RayTriangleHit(m.ray, a, b, c);
        EXPECT_FALSE(hit.hit) << m.what;
        EXPECT_EQ(hit.distance, 0.0f) << m.what;
    }
}

TEST(RayPick, MeshTakesNearestTransformedTriangleAndEarlierOfEqual) {
    // Triangle 0 and 1 coincide but face opposite ways; triangle 2 is nearer
    // to the ray only before the transform moves it behind.
    float vertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0,  //
                        0, 0, 0, 0, 1, 0, 1, 0, 0,  //
                        0, 0, 1, 1, 0, 1, 0, 1, 1};
    Mesh mesh;
    mesh.vertexCount = 9;
    mesh.triangleCount = 3;
    mesh.vertices = vertices;

    const Ray ray{{0.2f, 0.2f, 5}, {0, 0, -1}};
    RayHit hit = RayMeshHit(ray, mesh, kIdentity);
    EXPECT_TRUE(hit.hit);
    EXPECT_FLOAT_EQ(hit.distance, 4.0f);

    // Scaled by -1 along z: triangle 2 lands at z = -1, behind 0 and 1, and
    // the first of the two coincident ones wins.
    Matrix flipZ = kIdentity;
    flipZ.m10 = -1;
    flipZ.m3 = 10;  // moved along x, so the ray must follow
    hit = RayMeshHit(Ray{{10.2f, 0.2f, 5}, {0, 0, -1}}, mesh, flipZ);
    EXPECT_TRUE(hit.hit);
    EXPECT_FLOAT_EQ(hit.distance, 5.0f);
    ExpectVec(hit.point, 10.2f, 0.2f, 0);
    ExpectVec(hit.normal, 0, 0, 1);

    // Indexed: an index past the vertices is skipped, not read.
    unsigned short indices[] = {0, 1, 200, 3, 4, 5};
    mesh.indices = indices;
    mesh.triangleCount = 2;
    hit = RayMeshHit(ray, mesh, kIdentity);
    EXPECT_TRUE(hit.hit);
    ExpectVec(hit.normal, 0, 0, -1);

    // Unindexed with a triangle count beyond the vertices.
    mesh.indices = nullptr;
    mesh.vertexCount = 2;
    EXPECT_FALSE(RayMeshHit(ray, mesh, kIdentity).hit);
    mesh.vertices = nullptr;
    EXPECT_FALSE(RayMeshHit(ray, mesh, kIdentity).hit);
}

TEST(RayPick, MeshAgreesWithEveryTransformedTriangleTestedInTurn) {
    // Random triangles under a turned, unevenly scaled and moved transform;
    // the mesh query must give exactly what testing each transformed
    // triangle in order gives, for rays that hit, graze and miss.
    unsigned seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    std::vector<float> vertices;
    for (int i = 0; i < 3 * 400; ++i) {
        vertices.push_back(next() * 20.0f - 10.0f);
        vertices.push_back(next() * 4.0f);
        vertices.push_back(next() * 20.0f - 10.0f);
    }
    Mesh mesh;
    mesh.vertexCount = 1200;
    mesh.triangleCount = 400;
    mesh.vertices = vertices.data();
    const Matrix transforms[] = {
        kIdentity,
        {0.8f, 0, 1.2f, 100, 0, 3, 0, -5, -0.6f, 0, 1.6f, 2000, 0, 0, 0, 1},
        {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    };
    for (const Matrix& m : transforms) {
        for (int r = 0; r < 200; ++r) {
            const Vector3 local{next() * 24.0f - 12.0f, 10.0f, next() * 24.0f - 12.0f};
            const Vector3 origin{m.m0 * local.x + m.m1 * local.y + m.m2 * local.z + m.m3,
                                 m.m4 * local.x + m.m5 * local.y + m.m6 * local.z + m.m7,
                                 m.m8 * local.x + m.m9 * local.y + m.m10 * local.z + m.m11};
            const Ray ray{origin, {next() - 0.5f, -1.0f, next() - 0.5f}};
            RayHit expected;
            for (int t = 0; t < 400; ++t) {
                Vector3 p[3];
                for (int k = 0; k < 3; ++k) {
                    const float* v = &vertices[9 * t + 3 * k];
                    p[k] = {m.m0 * v[0] + m.m1 * v[1] + m.m2 * v[2] + m.m3,
                            m.m4 * v[0] + m.m5 * v[1] + m.m6 * v[2] + m.m7,
                            m.m8 * v[0] + m.m9 * v[1] + m.m10 * v[2] + m.m11};
                }
                const RayHit hit = RayTriangleHit(ray, p[0], p[1], p[2]);
                if (hit.hit && (!expected.hit || hit.distance < expected.distance)) expected = hit;
            }
            const RayHit got = RayMeshHit(ray, mesh, m);
            ASSERT_EQ(got.hit, expected.hit) << "ray " << r;
            EXPECT_EQ(got.distance, expected.distance) << "ray " << r;
            EXPECT_EQ(got.normal.y, expected.normal.y) << "ray " << r;
        }
    }
}
