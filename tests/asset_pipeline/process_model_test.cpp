// Processing an imported model into a bundle: refusals, cleaning, welding,
// normals, simplification under its error bound with open borders kept,
// cutting at 65 535 vertices, texture and material packing, the hull, and
// the notes for the person.
#include "asset_pipeline/process_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <tuple>

#include "asset_pipeline/pack_materials.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"

namespace quorin::core {
namespace {

// An n x n grid of vertices over [0, size]^2 in x and z, height from `height`,
// UVs from the grid position.
ImportedMesh Grid(int n, float size, float (*height)(float, float)) {
    // The result has n * n vertices and 2 * (n - 1)^2 triangles: 61 gives 7200. n must be at least
    // 2, because the spacing divides by n - 1. Normals are left empty for the processing to
    // compute.
    ImportedMesh mesh;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const float x = size * static_cast<float>(i) / static_cast<float>(n - 1);
            const float z = size * static_cast<float>(j) / static_cast<float>(n - 1);
            // The height function sees coordinates from 0 to 1 and its result is scaled by size,
            // so a larger size gives the same shape enlarged evenly. The comparison of a size 4
            // grid with a size 40 grid depends on this.
            mesh.positions.insert(mesh.positions.end(), {x, height(x / size, z / size) * size, z});
            mesh.uv0.insert(mesh.uv0.end(), {x / size, z / size});
        }
    }
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            // Corners a and b lie on one row, c and d on the next. For n = 5 the first square
            // gives triangles 0, 5, 1 and 1, 5, 6, both wound to face +y on a flat grid.
            const auto a = static_cast<std::uint32_t>(j * n + i);
            const auto b = a + 1;
            const auto c = a + static_cast<std::uint32_t>(n);
            const auto d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
        }
    }
    return mesh;
}

// Puts all points on y = 0: a sheet with no volume for a hull and no geometric error when it is
// simplified.
float Flat(float, float) { return 0.0f; }
// The height stays within 0.05 of the grid's size, enough to give a hull volume and simplification
// an error to measure.
float Bumps(float x, float z) { return 0.05f * std::sin(x * 12.0f) * std::cos(z * 9.0f); }

// A right triangle facing +z, without normals or UVs. The shift moves it along x, so a test can
// tell which of several triangles survived.
ImportedMesh Triangle(float shift = 0.0f) {
    ImportedMesh mesh;
    mesh.positions = {shift, 0, 0, shift + 1, 0, 0, shift, 1, 0};
    mesh.indices = {0, 1, 2};
    return mesh;
}

struct Processed {
    AssetBundle bundle;
    ProcessReport report;
    std::string error;
    bool ok = false;
};

// Each call starts from empty outputs, so assigning a second run to the same variable carries over
// no notes or counts. The model is only read and can be processed again with other options.
Processed Process(const ImportedModel& model, const ProcessOptions& options = ProcessOptions()) {
    Processed run;
    run.ok = ProcessModel(model, options, run.bundle, run.report, run.error);
    return run;
}

// The encoded bytes stay empty, which means the packer has no original file to pass through. A
// size of 0 x 0 is allowed and stands for an empty texture.
ImportedTexture Texture(const char* name, int w, int h) {
    ImportedTexture t;
    t.name = name;
    t.image = SolidImage(w, h, Color{10, 20, 30, 255});
    return t;
}

// The model owns its textures' pixels: Release frees them.
struct Model : ImportedModel {
    // A failed ASSERT returns from the test at once; freeing in the destructor covers that path
    // too.
    ~Model() { Release(); }
};

TEST(ProcessModel, RefusesWhatHasNothingToCompile) {
    const char* nothing = "O modelo não tem triângulos nem texturas para compilar.";
    const char* skeleton =
        "Modelos com esqueleto ainda não são compilados; use o GLB cru em "
        "assets/models/personagens.";
    Model empty;
    Model allSkinned;
    allSkinned.meshes.push_back(Triangle());
    allSkinned.meshes.back().skinned = true;
    // The texture does not rescue this model: when the only mesh has a skeleton, the skeleton
    // sentence wins over a bundle of textures alone.
    allSkinned.textures.push_back(Texture("t", 2, 2));
    Model noTriangles;
    noTriangles.meshes.push_back(Triangle());
    // Two indices make no whole triangle.
    noTriangles.meshes.back().indices = {0, 1};
    Model outOfRange;
    outOfRange.meshes.push_back(Triangle());
    // Index 3 is one past the last vertex, 2, so the only triangle is dropped and nothing remains.
    outOfRange.meshes.back().indices = {0, 1, 3};
    const std::pair<const ImportedModel*, const char*> cases[] = {{&empty, nothing},
                                                                  {&allSkinned, skeleton},
                                                                  {&noTriangles, nothing},
                                                                  {&outOfRange, nothing}};
    for (const auto& [model, sentence] : cases) {
        Processed run = Process(*model);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.error, sentence);
        EXPECT_TRUE(run.bundle.meshes.empty());
        EXPECT_TRUE(run.bundle.textures.empty() || model == &outOfRange);
    }
}

TEST(ProcessModel, SkinnedMeshesAreLeftOutWithANote) {
    Model model;
    model.name = "caixa.glb";
    model.sourceHash = 77;
    model.meshes.push_back(Triangle());
    model.meshes.back().skinned = true;
    // The shift of 2 marks the mesh that must survive; the checks on positions and bounds below
    // look for x = 2.
    model.meshes.push_back(Triangle(2));
    Processed run = Process(model);
    ASSERT_TRUE(run.ok) << run.error;
    ASSERT_FALSE(run.report.notes.empty());
    // Other notes may follow this one, so the test reads the first entry and does not count them.
    EXPECT_EQ(run.report.notes[0], "Uma malha com esqueleto ficou de fora.");
    EXPECT_EQ(run.report.sourceTriangles, 1);
    ASSERT_EQ(run.bundle.meshes.size(), 1u);
    EXPECT_EQ(run.bundle.meshes[0].positions[0], 2.0f);
    EXPECT_EQ(run.bundle.source, "caixa.glb");
    EXPECT_EQ(run.bundle.sourceHash, 77u);
    // A bounding box that still included the skinned triangle would start at x = 0.
    EXPECT_EQ(run.bundle.bounds.min.x, 2.0f);
    EXPECT_EQ(run.bundle.bounds.max.y, 1.0f);

    model.meshes.push_back(Triangle());
    model.meshes.back().skinned = true;
    run = Process(model);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.report.notes[0], "2 malhas com esqueleto ficaram de fora.");
}

TEST(ProcessModel, CleansIndicesAndAttributeArrays) {
    Model model;
    ImportedMesh mesh;
    // Ten vertices; the second triangle names vertex 10 and is dropped, the
    // seventh index is an incomplete triangle.
    for (int v = 0; v < 10; ++v) {
        // The vertices lie four to a row in the z = 0 plane, so the surviving triangle 0, 1, 4 has
        // the corners (0, 0), (1, 0) and (0, 1) and a real area.
        mesh.positions.insert(mesh.positions.end(),
                              {static_cast<float>(v % 4), static_cast<float>(v / 4), 0});
    }
    mesh.positions.push_back(9.0f);  // a stray float
    mesh.indices = {0, 1, 4, 1, 10, 5, 1};
    // 27 floats where ten vertices need 30. The array is discarded whole, not padded, and the
    // normals are then computed from the triangles.
    mesh.normals.assign(9 * 3, 0.5f);  // one vertex short: dropped
    mesh.uv0.assign(10 * 2, 0.25f);    // whole: kept
    mesh.colors.assign(10 * 4, 200);   // whole, but colours are off
    // The model has no materials, so 5 points at nothing and must come out as -1.
    mesh.material = 5;
    model.meshes.push_back(mesh);
    ProcessOptions options;
    options.keepColors = false;
    Processed run = Process(model, options);
    ASSERT_TRUE(run.ok) << run.error;
    ASSERT_EQ(run.bundle.meshes.size(), 1u);
    const BundleMesh& out = run.bundle.meshes[0];
    EXPECT_EQ(out.indices.size(), 3u);
    EXPECT_EQ(out.positions.size(), 9u);  // unused vertices dropped by the weld
    EXPECT_EQ(out.texcoords.size(), 6u);
    EXPECT_TRUE(out.colors.empty());
    EXPECT_EQ(out.material, -1);
    ASSERT_EQ(out.normals.size(), 9u);
    // Only the axis is checked; the absolute value accepts either direction along z.
    EXPECT_FLOAT_EQ(std::fabs(out.normals[2]), 1.0f);  // computed: the triangle faces z
}

TEST(ProcessModel, ComputedNormalsWeighByAreaAndDegenerateVerticesPointUp) {
    Model model;
    ImportedMesh mesh;
    // A large triangle in the xy plane and a small one in the xz plane share
    // vertex 0; vertex 3 only touches a zero-area triangle.
    mesh.positions = {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 1, 1, 0, 0, 5, 5, 5, 6, 6, 6, 7, 7, 7};
    // At vertex 0 the cross products are (0, 0, 100) from the large triangle and (0, 1, 0) from
    // the small one. Their sum normalises to a z of about 0.99995; with equal weights it would be
    // about 0.71 and fail. Vertices 5, 6 and 7 lie on one line, so their cross product is zero and
    // gives no direction.
    mesh.indices = {0, 1, 2, 0, 3, 4, 5, 6, 7};
    model.meshes.push_back(mesh);
    Processed run = Process(model);
    ASSERT_TRUE(run.ok) << run.error;
    const BundleMesh& out = run.bundle.meshes[0];
    ASSERT_EQ(out.normals.size(), out.positions.size());
    // Vertices are found by position, so the test does not depend on the order in which the
    // processing leaves them.
    for (std::size_t v = 0; v < out.positions.size() / 3; ++v) {
        const float* p = &out.positions[v * 3];
        const float* n = &out.normals[v * 3];
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
            EXPECT_GT(n[2], 0.99f);  // the large triangle wins
        } else if (p[0] == 6) {
            // A zero sum cannot be normalised, so such a vertex gets the fixed normal (0, 1, 0).
            EXPECT_EQ(n[0], 0.0f);
            EXPECT_EQ(n[1], 1.0f);
            EXPECT_EQ(n[2], 0.0f);
        }
    }
}

TEST(ProcessModel, WeldingIsExactBitForBit) {
    Model model;
    ImportedMesh mesh;
    // Vertices 3 and 4 repeat 1 and 2 exactly; vertex 5 differs from 2 in its UV,
    // vertex 6 from 1 in the last bit of x.
    const float nudged = std::nextafter(1.0f, 2.0f);
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, nudged, 0, 0};
    mesh.uv0 = {0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5f, 1, 1, 0};
    // All normals are equal, so only position and UV can keep two vertices apart.
    mesh.normals.assign(7 * 3, 0.0f);
    for (int v = 0; v < 7; ++v) mesh.normals[static_cast<std::size_t>(v * 3 + 2)] = 1.0f;
    mesh.indices = {0, 1, 2, 0, 3, 4, 0, 6, 5};
    model.meshes.push_back(mesh);
    Processed run = Process(model);
    ASSERT_TRUE(run.ok) << run.error;
    // Seven vertices less the two exact repeats. A weld with any tolerance in position would also
    // merge vertex 6 into 1 and give four.
    EXPECT_EQ(run.report.vertices, 5);
    // After the weld the second triangle has the same indices as the first, yet it stays: repeated
    // triangles are not removed.
    EXPECT_EQ(run.report.triangles, 3);
    const BundleMesh& out = run.bundle.meshes[0];
    EXPECT_EQ(out.indices[3], out.indices[0]);
    EXPECT_EQ(out.indices[4], out.indices[1]);
    EXPECT_EQ(out.indices[5], out.indices[2]);
}

// Triangles with fresh vertices each, `extra` more triangles reusing two old
// vertices and adding one new one.
ImportedMesh Fan(int triangles, int extra) {
    // The result has 3 * triangles + extra vertices. Each sits on its own point of a grid 1000
    // wide, vertex 65535 at (535, 65), so the weld cannot merge any and the counts stay exact.
    // Many triangles have no area, such as 0, 1, 2 on one row, and still count.
    ImportedMesh mesh;
    // The returned index is simply v, which is right only while vertices are appended in order
    // from 0, as next++ does below.
    auto vertex = [&mesh](int v) {
        mesh.positions.insert(mesh.positions.end(),
                              {static_cast<float>(v % 1000), static_cast<float>(v / 1000), 0.0f});
        return static_cast<std::uint32_t>(v);
    };
    int next = 0;
    for (int t = 0; t < triangles; ++t) {
        const std::uint32_t a = vertex(next++), b = vertex(next++), c = vertex(next++);
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    }
    for (int t = 0; t < extra; ++t) {
        const std::uint32_t c = vertex(next++);
        mesh.indices.insert(mesh.indices.end(), {static_cast<std::uint32_t>(t * 3),
                                                 static_cast<std::uint32_t>(t * 3 + 1), c});
    }
    // The caller must add one material, or this index would refer to nothing.
    mesh.material = 0;
    return mesh;
}

TEST(ProcessModel, MeshesAboveTheVertexLimitAreCutIntoParts) {
    Model exact;
    exact.materials.emplace_back();
    // 21845 * 3 = 65535, exactly at the limit, so the mesh stays in one piece.
    exact.meshes.push_back(Fan(21845, 0));  // 65 535 vertices
    Processed one = Process(exact);
    ASSERT_TRUE(one.ok) << one.error;
    EXPECT_EQ(one.bundle.meshes.size(), 1u);
    EXPECT_EQ(one.report.splitMeshes, 0);

    Model over;
    over.materials.emplace_back();
    over.meshes.push_back(Fan(21845, 1));  // 65 536 vertices
    Processed cut = Process(over);
    ASSERT_TRUE(cut.ok) << cut.error;
    ASSERT_EQ(cut.bundle.meshes.size(), 2u);
    // The count is of the resulting parts, not of the source meshes that were cut: one mesh in two
    // parts gives 2, and an uncut mesh gives 0.
    EXPECT_EQ(cut.report.splitMeshes, 2);
    EXPECT_EQ(cut.report.triangles, 21846);
    // The last triangle is 0, 1, 65535. The second part needs its own copies of vertices 0 and 1,
    // so the total is 65535 + 3.
    EXPECT_EQ(cut.report.vertices, 65536 + 2);  // the last triangle copies two vertices
    for (const BundleMesh& part : cut.bundle.meshes) {
        EXPECT_LE(part.positions.size() / 3, 65535u);
        EXPECT_EQ(part.material, 0);
    }
    EXPECT_EQ(cut.report.notes.back(), "Dividido em 2 malhas por passar de 65 535 vértices.");
    // The copied corners keep their positions.
    const BundleMesh& second = cut.bundle.meshes[1];
    // Floats 0 and 3 are the x of the part's first two vertices, the copies of vertices 0 and 1 at
    // x = 0 and x = 1.
    EXPECT_EQ(second.positions[0], 0.0f);
    EXPECT_EQ(second.positions[3], 1.0f);
}

TEST(ProcessModel, SimplifiesTowardsTheBudgetWithinTheErrorBound) {
    Model model;
    model.meshes.push_back(Grid(61, 4.0f, Bumps));  // 7200 triangles
    model.meshes.push_back(Triangle());             // never simplified
    ProcessOptions options;
    // The budget covers the whole model and is a target, not a promise: simplification may stop
    // earlier at the error bound. That is why the checks below only bracket the triangle count.
    options.triangleBudget = 700;
    Processed run = Process(model, options);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.report.sourceTriangles, 7201);
    EXPECT_LT(run.report.triangles, 7201);
    EXPECT_GT(run.report.triangles, 100);
    EXPECT_EQ(run.bundle.meshes[1].indices.size(), 3u);
    EXPECT_GT(run.report.simplifyError, 0.0f);
    // maxError is a share of the mesh's size and the report is in model units, hence the factor 4
    // for this grid. The factor 1.0001 leaves room for float rounding.
    EXPECT_LE(run.report.simplifyError, options.maxError * 4.0f * 1.0001f);
    EXPECT_EQ(run.report.notes.back(),
              "Simplificado de 7 201 para " + Thousands(run.report.triangles) + " triângulos.");

    // The error is relative to the mesh's size: the same shape ten times
    // larger simplifies the same way, with ten times the error in model units.
    Model large;
    large.meshes.push_back(Grid(61, 40.0f, Bumps));
    large.meshes.push_back(Triangle());
    Processed big = Process(large, options);
    ASSERT_TRUE(big.ok) << big.error;
    // The counts may differ by 5 per cent, since rounding at another scale can change which
    // collapses are chosen.
    EXPECT_NEAR(big.report.triangles, run.report.triangles, run.report.triangles / 20);
    EXPECT_NEAR(big.report.simplifyError, run.report.simplifyError * 10.0f,
                run.report.simplifyError * 2.0f);

    // A tighter bound keeps more triangles.
    ProcessOptions tight = options;
    tight.maxError = 0.001f;
    Processed careful = Process(model, tight);
    ASSERT_TRUE(careful.ok) << careful.error;
    EXPECT_GT(careful.report.triangles, run.report.triangles);
    // The tighter bound allows 0.001 * 4 = 0.004 model units.
    EXPECT_LE(careful.report.simplifyError, 0.001f * 4.0f * 1.0001f);
}

TEST(ProcessModel, SimplificationKeepsOpenBordersAndWeighsAttributes) {
    Model model;
    model.meshes.push_back(Grid(41, 1.0f, Flat));
    model.meshes[0].normals.clear();
    ProcessOptions options;
    // A budget of 8 is far out of reach on purpose. The border of this grid has 160 vertices, and
    // a sheet that keeps them all needs at least 158 triangles, so only the border rule holds the
    // count up.
    options.triangleBudget = 8;
    options.maxError = 0.05f;
    Processed run = Process(model, options);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_LT(run.report.triangles, 3200);
    // Exact floats work as keys because border vertices must survive unmoved, not merely close to
    // where they were.
    std::set<std::tuple<float, float, float>> kept;
    const BundleMesh& out = run.bundle.meshes[0];
    for (std::size_t v = 0; v < out.positions.size() / 3; ++v) {
        kept.emplace(out.positions[v * 3], out.positions[v * 3 + 1], out.positions[v * 3 + 2]);
    }
    const ImportedMesh& grid = model.meshes[0];
    for (std::size_t v = 0; v < grid.positions.size() / 3; ++v) {
        const float x = grid.positions[v * 3], z = grid.positions[v * 3 + 2];
        // With size 1 the first and last grid lines fall on exactly 0 and 1, so comparing with ==
        // finds the whole border.
        if (x == 0.0f || x == 1.0f || z == 0.0f || z == 1.0f) {
            EXPECT_EQ(kept.count({x, 0.0f, z}), 1u) << x << " " << z;
        }
    }

    // Texture coordinates that curve across a flat sheet hold collapses back.
    Model curved;
    curved.meshes.push_back(Grid(41, 1.0f, Flat));
    for (std::size_t v = 0; v < curved.meshes[0].uv0.size(); v += 2) {
        const float u = curved.meshes[0].uv0[v];
        // Only u changes, from a straight ramp to 8 * u * u: the middle goes from 0.5 to 2 and the
        // end to 8. Removing a vertex then shifts the texture even though the surface stays flat.
        curved.meshes[0].uv0[v] = u * u * 8.0f;
    }
    Model plain;
    plain.meshes.push_back(Grid(41, 1.0f, Flat));
    plain.meshes[0].uv0.clear();
    Processed withUv = Process(curved, options);
    Processed without = Process(plain, options);
    ASSERT_TRUE(withUv.ok && without.ok);
    // Both sheets are flat, so the extra triangles can only come from the weight given to UVs.
    EXPECT_GT(withUv.report.triangles, without.report.triangles);
}

TEST(ProcessModel, BudgetSwitchLeavesSmallMeshesAndEqualBudgetsAlone) {
    Model model;
    model.meshes.push_back(Grid(5, 1.0f, Bumps));  // 32 triangles
    model.meshes.push_back(Grid(4, 1.0f, Bumps));  // 18 triangles, below 32
    ProcessOptions options;
    // 32 + 18 = 50, exactly the budget. Only a total above the budget starts simplification.
    options.triangleBudget = 50;
    Processed equal = Process(model, options);
    ASSERT_TRUE(equal.ok) << equal.error;
    EXPECT_EQ(equal.report.triangles, 50);
    // Other notes are allowed here. The empty test comes first because back() on an empty vector
    // is undefined.
    EXPECT_TRUE(equal.report.notes.empty() ||
                equal.report.notes.back().rfind("Simplificado", 0) != 0);
    options.triangleBudget = 10;
    // The wide error bound takes that limit out of play, so the size of each mesh decides whether
    // it is reduced. At 32 triangles a mesh is reduced, at 18 it is left alone even though the
    // model is over budget.
    options.maxError = 1.0f;
    Processed reduced = Process(model, options);
    ASSERT_TRUE(reduced.ok) << reduced.error;
    EXPECT_EQ(reduced.bundle.meshes[1].indices.size(), 18u * 3);
    EXPECT_LT(reduced.bundle.meshes[0].indices.size(), 32u * 3);
}

// 999 and 1000 sit on either side of the first separator, and 120 000 checks that a group of zeros
// keeps its three digits.
TEST(ProcessModel, ThousandsGroupsDigitsByThree) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},          {999, "999"},        {1000, "1 000"},
        {65535, "65 535"}, {120000, "120 000"}, {1234567, "1 234 567"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(Thousands(value), text);
}

TEST(ProcessModel, OptionsForClass) {
    EXPECT_EQ(OptionsForClass("textura").maxError, 0.0f);
    // Class names match by exact case: "Textura" is treated like an unknown or empty name and gets
    // the general settings.
    for (const char* other : {"", "objeto", "Textura"}) {
        const ProcessOptions o = OptionsForClass(other);
        EXPECT_EQ(o.maxError, 0.012f);
        EXPECT_EQ(o.triangleBudget, 0);
        EXPECT_EQ(o.textureBudget, 0);
        EXPECT_EQ(o.hullBudget, 64);
        EXPECT_TRUE(o.keepColors && o.makeNormals);
    }
}

TEST(PackMaterials, TexturesAreKeptScaledOrWhitened) {
    Model model;
    model.textures.push_back(Texture("larga", 1024, 256));
    // 300 x 200 scales by 256 / 300, which makes the height 170.67, rounded to 171.
    model.textures.push_back(Texture("media", 300, 200));
    model.textures.push_back(Texture("vazia", 0, 0));
    model.textures.push_back(Texture("pequena", 8, 4));  // no kept bytes: PNG
    ImportedTexture jpeg = Texture("foto", 16, 16);
    // At 16 x 16 this texture is within the budget, so its kept bytes go into the bundle unchanged
    // instead of being encoded again.
    jpeg.encoded = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5};
    model.textures.push_back(jpeg);
    ImportedMaterial material;
    // Five textures make 0 to 4 the valid range. Index 4 is the last valid one, 7 lies past the
    // end and -2 below the start; both bad ones must become -1.
    material.surface.Slot(SlotBaseColor).texture = 4;
    material.surface.Slot(SlotNormal).texture = 7;
    material.surface.Slot(SlotEmissive).texture = -2;
    model.materials.push_back(material);

    AssetBundle bundle;
    ProcessReport report;
    ProcessOptions options;
    options.textureBudget = 256;
    const std::int32_t side = PackMaterials(model, options, bundle, report);
    ASSERT_EQ(bundle.textures.size(), 5u);
    EXPECT_EQ(bundle.textures[0].width, 256);
    EXPECT_EQ(bundle.textures[0].height, 64);
    EXPECT_EQ(bundle.textures[1].width, 256);
    EXPECT_EQ(bundle.textures[1].height, 171);
    EXPECT_EQ(bundle.textures[1].encoding, TextureEncodingPng);
    EXPECT_EQ(bundle.textures[2].width, 1);
    EXPECT_EQ(bundle.textures[2].encoding, TextureEncodingRaw);
    EXPECT_EQ(bundle.textures[2].bytes, (std::vector<std::uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(bundle.textures[3].encoding, TextureEncodingPng);
    EXPECT_EQ(bundle.textures[3].width, 8);
    EXPECT_EQ(bundle.textures[4].encoding, TextureEncodingJpeg);
    EXPECT_EQ(bundle.textures[4].bytes, jpeg.encoded);
    EXPECT_EQ(report.reducedTextures, 2);
    EXPECT_EQ(side, 256);
    // Only the empty texture is noted at this level although two were reduced. The sentence about
    // reduced textures appears in the next test, which runs the whole of ProcessModel.
    ASSERT_EQ(report.notes.size(), 1u);
    EXPECT_EQ(report.notes[0], "A textura vazia estava vazia e foi trocada por branco.");
    ASSERT_EQ(bundle.materials.size(), 1u);
    EXPECT_EQ(bundle.materials[0].Slot(SlotBaseColor).texture, 4);
    EXPECT_EQ(bundle.materials[0].Slot(SlotNormal).texture, -1);
    EXPECT_EQ(bundle.materials[0].Slot(SlotEmissive).texture, -1);
    EXPECT_EQ(bundle.materials[0].Slot(SlotOcclusion).texture, -1);
}

TEST(PackMaterials, ReducedTexturesAreNotedAndTexturesAloneMakeABundle) {
    Model model;
    model.textures.push_back(Texture("a", 512, 128));
    model.textures.push_back(Texture("b", 256, 256));
    ProcessOptions options;
    options.textureBudget = 128;
    Processed run = Process(model, options);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.report.sourceTriangles, 0);
    EXPECT_EQ(run.report.textures, 2);
    EXPECT_TRUE(run.bundle.hull.empty());
    EXPECT_EQ(run.bundle.textures[0].width, 128);
    EXPECT_EQ(run.bundle.textures[0].height, 32);
    EXPECT_EQ(run.report.notes.back(), "2 texturas reduzidas a 128 px.");
    // Release only reaches textures still in the list, so the pixels must be freed before pop_back
    // drops the entry.
    FreeImage(model.textures.back().image);
    model.textures.pop_back();
    run = Process(model, options);
    EXPECT_EQ(run.report.notes.back(), "Uma textura reduzida a 128 px.");
}

TEST(PackHull, HullFromWeldedPointsOrANote) {
    Model solid;
    solid.meshes.push_back(Grid(9, 1.0f, Bumps));
    solid.meshes.push_back(Triangle());
    // Moves the first corner off the z = 0 plane.
    solid.meshes.back().positions[2] = 0.5f;
    ProcessOptions options;
    options.hullBudget = 8;
    Processed run = Process(solid, options);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.report.hullVertices, 8);
    // Three floats for each of the 8 vertices that the budget allows.
    EXPECT_EQ(run.bundle.hull.size(), 24u);
    EXPECT_TRUE(run.report.notes.empty());

    Model flat;
    flat.meshes.push_back(Grid(5, 1.0f, Flat));
    run = Process(flat);
    // A model without volume is not a failure: the bundle is made without a hull and the note
    // gives the reason.
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.report.hullVertices, 0);
    ASSERT_EQ(run.report.notes.size(), 1u);
    EXPECT_EQ(run.report.notes[0],
              "Sem casco convexo: Os pontos do modelo estão num plano: sem volume para um casco. "
              "Com colisão Convexo, o corpo dinâmico usa a caixa dos limites.");

    // A hull budget of 0 skips the hull altogether, so the same flat model no longer earns the
    // note.
    options.hullBudget = 0;
    run = Process(flat, options);
    EXPECT_TRUE(run.bundle.hull.empty());
    EXPECT_TRUE(run.report.notes.empty());
}

}  // namespace
}  // namespace quorin::core
