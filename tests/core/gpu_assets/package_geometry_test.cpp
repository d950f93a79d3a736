/*
 * Checks how a package's manifest and model data become placement and collision geometry: the fit
 * to a size in metres, the bounds, and the triangles for each collider kind. Manifest tests pass
 * key and value pairs to ReadPackageGeometry, with real bundles saved in a temporary folder where
 * a collision mesh is needed. The other tests call the geometry functions on small hand-made point
 * sets. Expected values are worked out by hand, and the bounds are often chosen so that falling
 * back to the box would give visibly different numbers.
 */
#include "core/gpu_assets/package_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/asset_bundle_storage.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

const Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Transforms a point with w = 1. The translation is in m3, m7 and m11, and the bottom row is
// ignored.
Vector3 Apply(const Matrix& m, Vector3 p) {
    return {m.m0 * p.x + m.m1 * p.y + m.m2 * p.z + m.m3,
            m.m4 * p.x + m.m5 * p.y + m.m6 * p.z + m.m7,
            m.m8 * p.x + m.m9 * p.y + m.m10 * p.z + m.m11};
}

Manifest WithPairs(std::vector<std::pair<std::string, std::string>> pairs) {
    Manifest m;
    m.header = "QUORIN_ASSET_1";
    m.pairs = std::move(pairs);
    return m;
}

// The extent of a triangle list's corners.
BoundingBox Extent(const std::vector<physics::Triangle>& triangles) {
    // Starts inside out so the first corner sets both ends. An empty list leaves min above max,
    // which fails the comparisons in the tests.
    BoundingBox b{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
    for (const auto& t : triangles) {
        for (const physics::Vec3& p : {t.a, t.b, t.c}) {
            b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y), std::min(b.min.z, p.z)};
            b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y), std::max(b.max.z, p.z)};
        }
    }
    return b;
}

// Puts the package one level below the temporary root, so a test can place files that exist but
// lie outside the package.
class PackageFolder : public testing::Test {
protected:
    void SetUp() override {
        folder_ = root_ / "pacote";
        fs::create_directories(folder_ / "col");
    }
    // A bundle of one quad (two triangles) saved at the path.
    void SaveQuad(const fs::path& path, float height) {
        AssetBundle bundle;
        BundleMesh mesh;
        // A unit square lying flat at the given height, so a loaded point also tells which bundle
        // it came from.
        mesh.positions = {0, height, 0, 1, height, 0, 1, height, 1, 0, height, 1};
        mesh.indices = {0, 1, 2, 0, 2, 3};
        bundle.meshes.push_back(mesh);
        std::string problem;
        // A failed ASSERT leaves only this helper. The calling test carries on and then fails its
        // own checks.
        ASSERT_TRUE(SaveAssetBundle(path, bundle, problem)) << problem;
    }
    quorin::test::TempDir root_;
    fs::path folder_;
};

TEST(PackageGeometry, FitToMetres) {
    const BoundingBox box{{1, 2, 3}, {3, 6, 4}};  // 2 x 4 x 1
    // The box is 4 high, so a size of 8 gives a scale of 2. Without the original pivot, the centre
    // of the box's bottom face moves to the origin.
    const Matrix moved = FitToMetres(box, 8, false);
    const Vector3 base = Apply(moved, {2, 2, 3.5f});
    EXPECT_FLOAT_EQ(base.x, 0);
    EXPECT_FLOAT_EQ(base.y, 0);
    EXPECT_FLOAT_EQ(base.z, 0);
    // The far corner lies (1, 4, 0.5) from that base point, doubled to (2, 8, 1).
    const Vector3 top = Apply(moved, {3, 6, 4});
    EXPECT_FLOAT_EQ(top.x, 2);
    EXPECT_FLOAT_EQ(top.y, 8);
    EXPECT_FLOAT_EQ(top.z, 1);

    // Keeping the pivot scales about the model's own origin and moves nothing, so (1, 2, 3)
    // becomes (2, 4, 6).
    const Matrix kept = FitToMetres(box, 8, true);
    const Vector3 p = Apply(kept, {1, 2, 3});
    EXPECT_FLOAT_EQ(p.x, 2);
    EXPECT_FLOAT_EQ(p.y, 4);
    EXPECT_FLOAT_EQ(p.z, 6);

    // A size of 0 means no scaling.
    EXPECT_FLOAT_EQ(FitToMetres(box, 0, true).m0, 1);
    // A box without height is treated as 0.0001 high, which keeps the scale finite.
    EXPECT_FLOAT_EQ(FitToMetres(BoundingBox{}, 3, true).m5, 3.0f / 0.0001f);
}

TEST_F(PackageFolder, SizePivotHullAndBounds) {
    const BoundingBox box{{-1, 0, -1}, {1, 2, 1}};
    const struct {
        // Negative, non-numeric and float-overflowing sizes (1e39) all count as no size given, so
        // the bounds keep the model's own height of 2.
        const char* size;
        float expected;
    } sizes[] = {{"4", 4}, {"0", 0}, {"-3", 0}, {"1e39", 0}, {"nada", 0}};
    for (const auto& s : sizes) {
        // Filled beforehand to show that a bad size neither reports an error nor clears an earlier
        // one.
        std::string error = "antes";
        const PackageGeometry g =
            ReadPackageGeometry(WithPairs({{"tamanho", s.size}}), folder_, box, {}, error);
        EXPECT_EQ(g.size, s.expected) << s.size;
        EXPECT_TRUE(std::isfinite(g.fit.m0)) << s.size;
        EXPECT_FLOAT_EQ(g.bounds.max.y, s.expected > 0 ? s.expected : 2.0f) << s.size;
        EXPECT_EQ(error, "antes");
    }
    std::string error;
    // Seven floats make two hull points, and the odd one is dropped. The points stay in model
    // units (z is still 6), while the bounds are scaled by 4 / 2 = 2.
    const PackageGeometry g =
        ReadPackageGeometry(WithPairs({{"tamanho", "4"}, {"pivo", "original"}}), folder_, box,
                            {1, 2, 3, 4, 5, 6, 7}, error);
    EXPECT_TRUE(g.originalPivot);
    ASSERT_EQ(g.hullPoints.size(), 2u);
    EXPECT_EQ(g.hullPoints[1].z, 6.0f);
    EXPECT_FLOAT_EQ(g.bounds.min.x, -2.0f);
    EXPECT_FLOAT_EQ(g.bounds.max.y, 4.0f);
    // The pivot value is compared with case, so a capital letter leaves the default pivot.
    EXPECT_FALSE(ReadPackageGeometry(WithPairs({{"pivo", "Original"}}), folder_, box, {}, error)
                     .originalPivot);
}

TEST_F(PackageFolder, CompositeCollisionMesh) {
    SaveQuad(folder_ / "col" / "malha.qrnasset", 1.0f);
    std::string error;
    const PackageGeometry g = ReadPackageGeometry(
        WithPairs({{"colisao_malha", "col/malha.qrnasset"}}), folder_, BoundingBox{}, {}, error);
    EXPECT_EQ(error, "");
    // Two triangles with their indices expanded into corners give six points. The third is the
    // quad's corner (1, 1, 1).
    ASSERT_EQ(g.meshPoints.size(), 6u);
    EXPECT_EQ(g.meshPoints[2].x, 1.0f);
    EXPECT_EQ(g.meshPoints[2].z, 1.0f);

    // A missing file is not fatal: the geometry comes back without mesh points, and the message
    // puts the loader's reason in parentheses before saying that the box is used.
    const PackageGeometry missing = ReadPackageGeometry(
        WithPairs({{"colisao_malha", "col/falta.qrnasset"}}), folder_, BoundingBox{}, {}, error);
    EXPECT_TRUE(missing.meshPoints.empty());
    EXPECT_EQ(error.rfind("a colisao composta nao carregou (", 0), 0u) << error;
    EXPECT_NE(error.find("falta.qrnasset"), std::string::npos) << error;  // the loader's reason
    EXPECT_EQ(error.substr(error.size() - 15), "); vale a caixa");
}

TEST_F(PackageFolder, CompositePathsLeavingThePackageAreRefused) {
    // A real bundle sits right outside the package; none of these may reach it.
    SaveQuad(root_ / "fora.qrnasset", 9.0f);
    const std::string outside = (root_ / "fora.qrnasset").string();
    // Covers climbing out directly and from a subfolder, backslash separators, absolute and drive
    // paths, bytes that are not valid UTF-8, and an empty path.
    for (const std::string& path :
         {std::string("../fora.qrnasset"), std::string("col/../../fora.qrnasset"),
          std::string("..\\fora.qrnasset"), outside, std::string("C:\\fora.qrnasset"),
          std::string("col/\xff\xfe.qrnasset"), std::string("")}) {
        std::string error;
        const PackageGeometry g = ReadPackageGeometry(WithPairs({{"colisao_malha", path}}), folder_,
                                                      BoundingBox{}, {}, error);
        EXPECT_TRUE(g.meshPoints.empty()) << path;
        // The whole message is compared because it names the path rule as the cause. A path that
        // got as far as the loader would give the loader's reason instead.
        EXPECT_EQ(error,
                  "a colisao composta nao carregou (o caminho de \"colisao_malha\" precisa ficar "
                  "dentro da pasta "
                  "do pacote); vale a caixa")
            << path;
    }
}

TEST(PackageGeometry, BundlePositionsAndBounds) {
    AssetBundle bundle;
    BundleMesh a;
    a.positions = {5, 5, 5, 6, 5, 5, 6, 7, 5, 5, 7, 8};
    a.indices = {0, 1, 2, 0, 2, 3, 1};  // a trailing partial triple
    BundleMesh empty;                   // no positions: no place in the box
    BundleMesh b;
    b.positions = {4, 6, 6, 5, 6, 6, 5, 6, 7};
    b.indices = {0, 1, 2};
    bundle.meshes = {a, empty, b};
    const physics::ColliderSource source = ReadBundlePositions(bundle);
    EXPECT_EQ(source.positions.size(), 21u);
    // Indices are joined across meshes: the first has four vertices, so the last mesh's 0, 1, 2
    // become 4, 5, 6. The leftover index of the partial triple is gone.
    EXPECT_EQ(source.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
    const BoundingBox box = ModelBoundsOf(bundle);
    // The smallest x comes from the last mesh and the largest z from the first. Had the mesh
    // without positions counted as a point at zero, both minimums would be 0.
    EXPECT_EQ(box.min.x, 4.0f);
    EXPECT_EQ(box.min.y, 5.0f);
    EXPECT_EQ(box.max.z, 8.0f);
    EXPECT_EQ(ModelBoundsOf(AssetBundle{}).max.x, 0.0f);
}

TEST(PackageGeometry, GroundFootprintKeepsTheTrunk) {
    // A trunk 0.4 wide up to 10 m with a 6 m crown from 7 m up, placed 100 m east.
    const std::vector<float> tree = {-0.2f, 0, -0.2f, 0.2f, 0, 0.2f, -0.2f, 1.4f, 0.2f,
                                     -3,    7, -3,    3,    9, 3,    0,     10,   0};
    Matrix east = kIdentity;
    east.m3 = 100;
    const BoundingBox box{{97, 0, -3}, {103, 10, 3}};
    // The positions are in model space while the box is already placed, so the matrix is needed to
    // bring the low points to the box.
    const BoundingBox foot = GroundFootprint(tree, box, east);
    // Only the points near the ground count, which gives 100 plus or minus 0.2. The crown is left
    // out, yet the footprint still reaches the box's full height of 10.
    EXPECT_FLOAT_EQ(foot.min.x, 99.8f);
    EXPECT_FLOAT_EQ(foot.max.x, 100.2f);
    EXPECT_FLOAT_EQ(foot.min.z, -0.2f);
    EXPECT_FLOAT_EQ(foot.max.y, 10.0f);
    // Only the trunk kind narrows to the footprint here. The mesh kind keeps the whole box, crown
    // included.
    EXPECT_FLOAT_EQ(ColliderBounds(kCollisionTrunk, tree, box, east).max.x, 100.2f);
    EXPECT_FLOAT_EQ(ColliderBounds(kCollisionMesh, tree, box, east).max.x, 103.0f);

    // A 1 m bush: the band is 0.4 m, so a point at 0.5 m is out of it.
    const std::vector<float> bush = {0, 0.3f, 0, 1, 0.5f, 1};
    const BoundingBox bushBox{{-1, 0, -1}, {2, 1, 2}};
    EXPECT_FLOAT_EQ(GroundFootprint(bush, bushBox, kIdentity).max.x, 0.0f);
    // Everything above the band, or no positions: the box itself.
    const std::vector<float> high = {0, 5, 0, 1, 6, 1};
    EXPECT_FLOAT_EQ(GroundFootprint(high, box, kIdentity).min.x, 97.0f);
    // Two floats do not make a position, so this counts as having none.
    EXPECT_FLOAT_EQ(GroundFootprint(std::vector<float>{1, 2}, box, kIdentity).min.x, 97.0f);
}

TEST(PackageGeometry, ColliderTrianglesByKind) {
    EXPECT_EQ(MatrixColumns(kIdentity),
              (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    Matrix moved = kIdentity;
    moved.m3 = 10, moved.m7 = 20, moved.m11 = 30;
    // The identity reads the same by rows or by columns, so a moved matrix is needed to show the
    // order: the translation belongs in elements 12 to 14.
    const auto columns = MatrixColumns(moved);
    EXPECT_EQ(columns[12], 10.0f);
    EXPECT_EQ(columns[13], 20.0f);
    EXPECT_EQ(columns[14], 30.0f);

    const BoundingBox box{{9, 20, 29}, {11, 22, 31}};
    // Two full triangles and one leftover point, which is dropped.
    const std::vector<Float3> seven = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1, 1},
                                       {2, 1, 1}, {1, 1, 2}, {5, 5, 5}};
    const auto composite =
        ColliderTriangles(kCollisionComposite, box, physics::ColliderSource{}, moved, {}, seven);
    ASSERT_EQ(composite.size(), 2u);
    // Composite points are placed by the matrix too: x is 2 + 10, and z below is 2 + 30.
    EXPECT_EQ(composite[1].b.x, 12.0f);
    EXPECT_EQ(composite[1].c.z, 32.0f);

    // Two composite points are not a triangle: the box of the bounds.
    const auto fallback = ColliderTriangles(kCollisionComposite, box, physics::ColliderSource{},
                                            moved, {}, {{0, 0, 0}, {1, 1, 1}});
    ASSERT_FALSE(fallback.empty());
    const BoundingBox e = Extent(fallback);
    EXPECT_FLOAT_EQ(e.min.x, 9.0f);
    EXPECT_FLOAT_EQ(e.max.z, 31.0f);

    // A passage has no collision at all, not even the fallback box.
    EXPECT_TRUE(ColliderTriangles(kCollisionPassage, box, physics::ColliderSource{}, moved, {}, {})
                    .empty());

    // A mesh source is placed; without triangles it falls back to the box.
    physics::ColliderSource tri;
    tri.positions = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    tri.indices = {0, 1, 2};
    const BoundingBox placed = Extent(ColliderTriangles(kCollisionMesh, box, tri, moved, {}, {}));
    EXPECT_FLOAT_EQ(placed.min.x, 10.0f);
    EXPECT_FLOAT_EQ(placed.max.x, 11.0f);
    // The triangle is flat at y = 20 while the box reaches 22, so this tells the placed mesh from
    // the fallback.
    EXPECT_FLOAT_EQ(placed.max.y, 20.0f);

    // A trunk stands as a cylinder on its footprint, not on the crown's box.
    physics::ColliderSource trunk;
    trunk.positions = {-0.1f, 0, -0.1f, 0.1f, 0, 0.1f, -3, 1.9f, -3, 3, 2, 3};
    trunk.indices = {0, 1, 2, 1, 2, 3};
    const BoundingBox crownBox{{7, 20, 27}, {13, 22, 33}};
    const BoundingBox cylinder =
        Extent(ColliderTriangles(kCollisionTrunk, crownBox, trunk, moved, {}, {}));
    // The low points span 0.2 and the crown spans 6, so the width shows which of them was used.
    // The height still comes from the box.
    EXPECT_NEAR(cylinder.max.x - cylinder.min.x, 0.2f, 1e-4f);
    EXPECT_FLOAT_EQ(cylinder.max.y, 22.0f);
}

TEST(PackageGeometry, ConvexKindCollidesAsTheHullOfItsPoints) {
    // The corners of a 2 m cube with points inside and on its faces, placed
    // 10 m up; the bounds are far larger, so the box would show.
    std::vector<Float3> points;
    // Each bit of i picks one coordinate: i = 5 gives (2, 0, 2).
    for (int i = 0; i < 8; ++i)
        points.push_back({float(i & 1) * 2, float((i >> 1) & 1) * 2, float((i >> 2) & 1) * 2});
    // The extra points go in among the corners, so the hull cannot come out right just by taking
    // the first eight.
    points.insert(points.begin() + 3, {{1, 1, 1}, {0.5f, 1.5f, 1}, {1, 1, 0}, {2, 1, 1}});
    Matrix up = kIdentity;
    up.m7 = 10;
    const BoundingBox bounds{{-50, -50, -50}, {50, 50, 50}};
    const auto hull =
        ColliderTriangles(kCollisionConvex, bounds, physics::ColliderSource{}, up, points, {});
    // Each of the six square sides needs at least two triangles. More are allowed, since points on
    // a face may split it.
    ASSERT_GE(hull.size(), 12u);
    const BoundingBox e = Extent(hull);
    EXPECT_FLOAT_EQ(e.min.x, 0.0f);
    EXPECT_FLOAT_EQ(e.max.x, 2.0f);
    EXPECT_FLOAT_EQ(e.min.y, 10.0f);
    EXPECT_FLOAT_EQ(e.max.y, 12.0f);
    // Every corner lies on the cube's surface (no inside point made a face)
    // and the faces cover it exactly once: 6 sides of 4 m².
    double area = 0;
    for (const auto& t : hull) {
        const double ux = t.b.x - t.a.x, uy = t.b.y - t.a.y, uz = t.b.z - t.a.z;
        const double vx = t.c.x - t.a.x, vy = t.c.y - t.a.y, vz = t.c.z - t.a.z;
        // Half the length of the cross product of two edges is the triangle's area. Summing them
        // catches both gaps and overlapping faces, which the extent alone would miss.
        area += 0.5 * std::sqrt((uy * vz - uz * vy) * (uy * vz - uz * vy) +
                                (uz * vx - ux * vz) * (uz * vx - ux * vz) +
                                (ux * vy - uy * vx) * (ux * vy - uy * vx));
        for (const physics::Vec3& c : {t.a, t.b, t.c}) {
            // Exact comparison works because 0, 2, 10 and 12 have exact float values and the
            // placement only adds 10.
            const bool onFace =
                c.x == 0 || c.x == 2 || c.y == 10 || c.y == 12 || c.z == 0 || c.z == 2;
            EXPECT_TRUE(onFace) << c.x << "," << c.y << "," << c.z;
        }
    }
    EXPECT_NEAR(area, 24.0, 1e-4);
    // Points on one plane, or none, span no volume: the box of the bounds.
    const std::vector<Float3> flat = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0.5f, 0, 0.5f}};
    for (const auto& set : {flat, std::vector<Float3>{}}) {
        const BoundingBox box = Extent(
            ColliderTriangles(kCollisionConvex, bounds, physics::ColliderSource{}, up, set, {}));
        EXPECT_FLOAT_EQ(box.min.x, -50.0f);
        EXPECT_FLOAT_EQ(box.max.y, 50.0f);
    }
}

TEST(PackageGeometry, ModelOverloadsReadTheModelsPositions) {
    // The fourth vertex belongs to no triangle and sits 5 m up, so it matters to code that reads
    // positions but not to code that reads triangles.
    float positions[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0};
    unsigned short indices[] = {0, 1, 2};
    Mesh mesh;
    mesh.vertexCount = 4;
    mesh.triangleCount = 1;
    mesh.vertices = positions;
    mesh.indices = indices;
    Model model;
    model.meshCount = 1;
    // The model only borrows these local arrays, so it is never released.
    model.meshes = &mesh;
    const BoundingBox box{{-2, 0, -2}, {2, 5, 2}};
    const BoundingBox foot = ColliderBounds(kCollisionTrunk, model, box, kIdentity);
    // The low vertices reach x = 1 while the box reaches 2, which proves that the model's
    // positions were read.
    EXPECT_FLOAT_EQ(foot.max.x, 1.0f);
    EXPECT_FLOAT_EQ(foot.min.z, 0.0f);
    // The model is already below the limit of 100, so its single triangle is kept.
    EXPECT_EQ(SimplifiedModelTriangles(model, 100).size(), 1u);
    const auto meshTriangles = ColliderTriangles(kCollisionMesh, box, model, kIdentity, {}, {});
    ASSERT_EQ(meshTriangles.size(), 1u);
    // Other kinds do not look at the model: a box of 12 triangles.
    EXPECT_EQ(ColliderTriangles(kCollisionBox, box, model, kIdentity, {}, {}).size(), 12u);
}

}  // namespace
}  // namespace quorin::core
