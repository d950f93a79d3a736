/*
 * Builds small meshes and checks the vertices that come out: triangles lit by their face normal,
 * upright cards with texture coordinates and sway, and ranges appended from another mesh. Vertices
 * pile up in one list with repeated corners, so the tests find a corner by its place in call
 * order. The transform has to be set before the Tri call it should move.
 */
#include "core/foundation/geometry.h"

#include <gtest/gtest.h>

namespace quorin::core {
namespace {

TEST(Geometry, TriLightsByFaceNormalAndAppliesTheTransform) {
    Geometry g;
    EXPECT_TRUE(g.vertices.empty() && g.tangents.empty() && g.texcoords2.empty());
    EXPECT_EQ(g.transform.m0, 1.0f);
    EXPECT_EQ(g.transform.m5, 1.0f);
    EXPECT_EQ(g.transform.m10, 1.0f);
    EXPECT_EQ(g.transform.m15, 1.0f);
    EXPECT_EQ(g.transform.m3, 0.0f);

    const Color red{255, 0, 0, 255};
    // Counter-clockwise seen from above faces up: a (0,0,0), b (0,0,1), c (1,0,0).
    g.Tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, red);
    ASSERT_EQ(g.vertices.size(), 3u);
    EXPECT_FLOAT_EQ(g.vertices[0].normal.y, 1.0f);
    EXPECT_EQ(g.vertices[2].color.r, 255);
    EXPECT_EQ(g.vertices[1].sway, 0.0f);

    // Both edges point the same way, so their cross product is zero; dividing by its length would
    // give NaN.
    g.Tri({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, red);  // collinear
    EXPECT_EQ(g.vertices[3].normal.x, 0.0f);
    EXPECT_EQ(g.vertices[3].normal.y, 0.0f);
    EXPECT_EQ(g.vertices[3].normal.z, 0.0f);

    g.transform.m3 = 10.0f;  // translate by 10 in x
    g.Tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, red);
    // The third call starts at vertex 6, so vertex 8 is its corner c: 1 + 10 = 11. The normal must
    // not pick up the translation.
    EXPECT_EQ(g.vertices[6].position.x, 10.0f);
    EXPECT_EQ(g.vertices[8].position.x, 11.0f);
    EXPECT_FLOAT_EQ(g.vertices[6].normal.y, 1.0f);
}

TEST(Geometry, PlantCardPlanesAreTwoSidedWithSwayOnTop) {
    for (int planes : {0, -3}) {
        Geometry g;
        g.PlantCard({0, 0, 0}, 1, 2, 0, {}, {0, 0}, {1, 1}, planes);
        EXPECT_TRUE(g.vertices.empty());
    }
    Geometry one;
    one.PlantCard({0, 0, 0}, 1, 2, 0, {}, {0, 0}, {1, 1}, 1);
    // Two triangles for each side: 2 * 2 * 3 = 12.
    EXPECT_EQ(one.vertices.size(), 12u);
    Geometry g;
    g.PlantCard({5, 1, 7}, 2.0f, 3.0f, 0.0f, {1, 2, 3, 4}, {0.25f, 0.5f}, {0.75f, 1.0f}, 2);
    ASSERT_EQ(g.vertices.size(), 24u);
    // Plane 0 at angle 0: corners along x. Order 0,1,2,0,2,3 then 0,2,1,0,3,2.
    const Vertex& c0 = g.vertices[0];
    const Vertex& c1 = g.vertices[1];
    const Vertex& c2 = g.vertices[2];
    const Vertex& c3 = g.vertices[5];
    // Width 2 centred on x = 5 gives 4 and 6; height 3 on base y = 1 puts the top at 4.
    EXPECT_FLOAT_EQ(c0.position.x, 4.0f);
    EXPECT_FLOAT_EQ(c1.position.x, 6.0f);
    EXPECT_EQ(c0.position.y, 1.0f);
    EXPECT_EQ(c2.position.y, 4.0f);
    EXPECT_EQ(c0.sway, 0.0f);
    EXPECT_EQ(c1.sway, 0.0f);
    EXPECT_EQ(c2.sway, 3.0f);
    EXPECT_EQ(c3.sway, 3.0f);
    EXPECT_EQ(c0.texcoord.x, 0.25f);
    EXPECT_EQ(c0.texcoord.y, 1.0f);  // bottom of the picture at uvMax.v
    EXPECT_EQ(c2.texcoord.y, 0.5f);
    EXPECT_EQ(g.vertices[7].position.y, 4.0f);  // back face: 0, 2, 1
    EXPECT_EQ(g.vertices[8].position.x, c1.position.x);
    EXPECT_EQ(c0.normal.y, 1.0f);
    EXPECT_EQ(c0.color.a, 4);
    // Plane 1 stands at 90 degrees: along z.
    EXPECT_NEAR(g.vertices[12].position.x, 5.0f, 1e-5f);
    // Plane 1 starts after 12 vertices, and its first corner is at z = 7 - 1.
    EXPECT_NEAR(g.vertices[12].position.z, 6.0f, 1e-5f);
}

TEST(Geometry, AppendCopiesOptionalListsOnlyWhenInUse) {
    Geometry source;
    source.Tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {});
    source.tangents.assign(3, Vector4{1, 0, 0, 1});
    source.texcoords2.assign(2, Vector2{});  // one short: not in use

    Geometry all;
    // In use means one entry per vertex: three tangents match, two texcoords2 do not.
    all.Append(source, 0, 3);
    EXPECT_EQ(all.vertices.size(), 3u);
    EXPECT_EQ(all.tangents.size(), 3u);
    EXPECT_TRUE(all.texcoords2.empty());

    Geometry part;
    // Starting at 1 skips corner a, so b with z = 1 comes first.
    part.Append(source, 1, 2);
    EXPECT_EQ(part.vertices.size(), 2u);
    EXPECT_EQ(part.vertices[0].position.z, 1.0f);
    EXPECT_EQ(part.tangents.size(), 2u);

    source.tangents.pop_back();
    Geometry shortList;
    shortList.Append(source, 0, 3);
    EXPECT_TRUE(shortList.tangents.empty());

    source.tangents.assign(3, Vector4{});
    source.texcoords2.assign(3, Vector2{});
    Geometry plain;
    plain.transform.m3 = 4.0f;
    // The free Append leaves out the optional lists even when both are full.
    Append(plain, source);
    EXPECT_EQ(plain.vertices.size(), 3u);
    EXPECT_TRUE(plain.tangents.empty());
    EXPECT_TRUE(plain.texcoords2.empty());
    EXPECT_EQ(plain.transform.m3, 4.0f);
}

}  // namespace
}  // namespace quorin::core
