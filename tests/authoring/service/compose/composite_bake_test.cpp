// Baking composite plans into package folders: shared bundles, textures and
// materials stored once, mirrored pieces, mesh splits at 65,535 vertices,
// the hull, the collision mesh and its kinds, the recipe and the manifest,
// cancelling, and the same files from every thread.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "authoring/service/compose/composite.h"
#include "core/foundation/asset_bundle.h"
#include "core/foundation/asset_bundle_storage.h"
#include "core/foundation/manifest.h"
#include "core/foundation/sha256.h"
#include "tests/support/test_support.h"

namespace quorin::authoring {
namespace {

// Exercises BakeComposite and CompositeRecipe with small made-up packages. The fixture saves
// bundles into a temporary folder, Plan turns their paths and placements into a ComposePlan,
// BakeComposite writes a package folder, and the tests read its files back and compare them with
// the report and with numbers worked out from the inputs. Placements are 16 floats in column
// order: elements 12 to 14 hold the move and element 0 the x scale, where a negative value mirrors
// the piece. The shade given to Cube decides whether two packages hold equal textures.
// CompositeRecipe is also tested alone, without touching the disk.
std::array<float, 16> Translation(float x, float y, float z, float sx = 1.0f) {
    return {sx, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// A unit cube of 24 vertices with normals, UVs and tangents, one texture and
// one material that uses it.
core::AssetBundle Cube(std::uint8_t shade = 200) {
    core::AssetBundle bundle;
    core::BundleMesh mesh;
    mesh.material = 0;
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        const float nx = n[f][0], ny = n[f][1], nz = n[f][2];
        // Two axes of the face, wound so that (b - a) x (c - a) points along n.
        const float ux = ny + nz != 0.0f ? 1.0f : 0.0f;
        float u[3] = {ux == 1.0f ? 0.0f : 0.0f, 0.0f, 0.0f};
        float v[3] = {0.0f, 0.0f, 0.0f};
        // u is the same for two opposite faces and v takes the sign of the normal, so u x v equals
        // n on both. For the -x face u = (0, 1, 0) and v = (0, 0, -1), which gives (-1, 0, 0);
        // without the sign that face would wind inward.
        if (nx != 0.0f) {
            u[1] = 1.0f;
            v[2] = nx;
        } else if (ny != 0.0f) {
            u[2] = 1.0f;
            v[0] = ny;
        } else {
            u[0] = 1.0f;
            v[1] = nz;
        }
        // Faces share no vertices, because each needs its own normal and tangent at a corner. base
        // counts the vertices already stored, so the indices of the third face start at 8.
        const std::size_t base = mesh.positions.size() / 3;
        const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        for (const auto& c : corners) {
            // The 0.5 added to y stands the cube on y = 0, while x and z run from -0.5 to 0.5. The
            // very first vertex, on the +x face, is (0.5, 0, -0.5).
            mesh.positions.insert(mesh.positions.end(),
                                  {0.5f * nx + c[0] * u[0] + c[1] * v[0],
                                   0.5f * ny + c[0] * u[1] + c[1] * v[1] + 0.5f,
                                   0.5f * nz + c[0] * u[2] + c[1] * v[2]});
            mesh.normals.insert(mesh.normals.end(), {nx, ny, nz});
            mesh.texcoords.insert(mesh.texcoords.end(), {c[0] + 0.5f, c[1] + 0.5f});
            // The tangent is u, the direction in which the first UV coordinate grows. The fourth
            // value is the handedness, which a mirrored bake has to turn to -1.
            mesh.tangents.insert(mesh.tangents.end(), {u[0], u[1], u[2], 1.0f});
        }
        // Two triangles share the diagonal from corner 0 to corner 2. Six faces give 36 indices,
        // the 12 triangles per cube behind the totals the tests expect.
        for (int i : {0, 1, 2, 0, 2, 3})
            mesh.indices.push_back(static_cast<std::uint16_t>(base + i));
    }
    bundle.meshes.push_back(mesh);
    core::BundleTexture texture;
    texture.width = texture.height = 2;
    // 2 x 2 pixels of four bytes each. The shade is the one difference between two cubes, so equal
    // shades make byte-equal textures that a bake can store once.
    texture.bytes.assign(16, shade);
    bundle.textures.push_back(texture);
    core::SurfaceMaterial material;
    // This index counts within the bundle's own texture list, so merging packages means
    // renumbering it.
    material.Slot(0).texture = 0;
    bundle.materials.push_back(material);
    return bundle;
}

// Keeps the source packages and the baked folders of a test under one temporary folder, and builds
// plans by hand so that baking is tested apart from PlanComposite.
class CompositeBake : public ::testing::Test {
protected:
    std::filesystem::path Save(const std::string& name, const core::AssetBundle& bundle) {
        const auto path = temp / (name + ".qrnasset");
        std::string error;
        // EXPECT and not ASSERT, since the fatal checks of GoogleTest only compile in functions
        // that return void. A failed save is recorded and the test runs on.
        EXPECT_TRUE(core::SaveAssetBundle(path, bundle, error)) << error;
        return path;
    }

    ComposePlan Plan(
        const std::vector<std::pair<std::filesystem::path, std::array<float, 16>>>& pieces) {
        ComposePlan plan;
        plan.root = 10;
        plan.package_id = "composto_teste";
        plan.package_name = "Composto de teste";
        // Object ids start at the root's own, so the first piece is the root and the second is
        // object 11, the number a later error message is checked for.
        int id = 10;
        for (const auto& [file, model] : pieces) {
            ComposePart part;
            part.object = id++;
            // The asset name comes from the file name without its extension: chao.qrnasset becomes
            // "chao", which is how messages name the piece.
            part.asset = file.stem().string();
            part.name = "peca " + std::to_string(part.object);
            part.bundle = file;
            part.model = model;
            plan.pieces.push_back(part);
        }
        return plan;
    }

    static core::AssetBundle Load(const std::filesystem::path& path) {
        core::AssetBundle bundle;
        std::string error;
        EXPECT_TRUE(core::LoadAssetBundle(path, bundle, error)) << error;
        return bundle;
    }

    test::TempDir temp;
};

TEST_F(CompositeBake, SharedPackageLoadsOnceAndMergesIntoOneMesh) {
    const auto cube = Save("cubo", Cube());
    const auto other = Save("cubo_escuro", Cube(40));
    ComposePlan plan = Plan({{cube, Translation(0, 0, 0)},
                             {cube, Translation(3, 0, 0)},
                             {other, Translation(0, 0, 3)}});
    plan.pieces[2].visible = true;
    // A kept object is not baked: the report below still counts three parts.
    plan.kept = {{21, "porta: o sistema de portas move a folha"}};
    // Three points in a row make one triangle, with no index list. Leaving this empty would add a
    // note to the report, and the check for no notes would fail.
    plan.collision_triangles = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const auto folder = temp / "estagio" / "composto_teste";
    ComposeReport report;
    std::string error;
    ASSERT_TRUE(BakeComposite(plan, folder, report, error, {})) << error;
    EXPECT_EQ(report.parts, 3);
    EXPECT_EQ(report.textures, 2);   // the dark cube's texture differs
    EXPECT_EQ(report.materials, 2);  // its material points at the other texture
    EXPECT_EQ(report.meshes, 2);
    // Three cubes of 24 vertices and 12 triangles. The merge joins meshes but welds no vertices,
    // even where cubes repeat.
    EXPECT_EQ(report.vertices, 72);
    EXPECT_EQ(report.triangles, 36);
    EXPECT_EQ(report.collision_triangles, 1);
    EXPECT_GE(report.hull_vertices, 8);
    EXPECT_TRUE(report.notes.empty());

    const core::AssetBundle model = Load(folder / "composto_teste.qrnasset");
    // The two light cubes share a material and so one mesh: 2 x 24 vertices x 3 floats = 144. The
    // dark cube goes into the other mesh.
    EXPECT_EQ(model.meshes[0].positions.size(), 2u * 24u * 3u);
    EXPECT_EQ(model.source, "composicao.txt");
    EXPECT_EQ(Load(folder / "composto_teste_colisao.qrnasset").meshes.size(), 1u);
    core::Manifest manifest;
    ASSERT_TRUE(core::LoadManifest(folder / "asset.quorin", manifest));
    EXPECT_EQ(manifest.header, "QUORIN_ASSET_1");
    EXPECT_EQ(manifest.Text("modelo", ""), "composto_teste.qrnasset");
    EXPECT_EQ(manifest.Text("colisao", ""), "composta");
    EXPECT_EQ(manifest.Text("colisao_malha", ""), "composto_teste_colisao.qrnasset");
    EXPECT_EQ(manifest.Text("classe", ""), "composto");
    EXPECT_EQ(manifest.Text("partes", ""), "3");
    EXPECT_EQ(manifest.Text("vertices", ""), "72");
    EXPECT_TRUE(std::filesystem::exists(folder / "composicao.txt"));
}

// A package that comes back after others added their textures and materials
// keeps the places it found at its first visit, and a second file with the
// same texture and material shares them.
TEST_F(CompositeBake, ReturningPackagesKeepTheirTexturesAndMaterials) {
    const auto light = Save("claro", Cube(200));
    const auto dark = Save("escuro", Cube(40));
    const auto twin = Save("gemeo", Cube(200));
    // Dark and light both return after another package has been merged, so texture and material
    // numbers remembered from a first visit are put to use again. The twin is a separate file with
    // equal content, so sharing has to go by content and not by path.
    const ComposePlan plan = Plan({{dark, Translation(0, 0, 0)},
                                   {light, Translation(3, 0, 0)},
                                   {dark, Translation(6, 0, 0)},
                                   {twin, Translation(9, 0, 0)},
                                   {light, Translation(12, 0, 0)}});
    const auto folder = temp / "estagio" / "composto_teste";
    ComposeReport report;
    std::string error;
    ASSERT_TRUE(BakeComposite(plan, folder, report, error, {})) << error;
    EXPECT_EQ(report.textures, 2);
    EXPECT_EQ(report.materials, 2);
    EXPECT_EQ(report.meshes, 2);
    const core::AssetBundle model = Load(folder / "composto_teste.qrnasset");
    ASSERT_EQ(model.meshes.size(), 2u);
    ASSERT_EQ(model.materials.size(), 2u);
    for (const core::BundleMesh& mesh : model.meshes) {
        ASSERT_GE(mesh.material, 0);
        const int texture =
            model.materials[static_cast<std::size_t>(mesh.material)].Slot(0).texture;
        ASSERT_GE(texture, 0);
        // The texture's first byte tells which cube a mesh came from, so the size check does not
        // depend on the order of the meshes.
        const std::uint8_t shade = model.textures[static_cast<std::size_t>(texture)].bytes[0];
        // The dark cube came twice, the light one twice and its twin once.
        EXPECT_EQ(mesh.positions.size(), (shade == 40 ? 2u : 3u) * 24u * 3u)
            << "tom " << static_cast<int>(shade);
    }
    EXPECT_EQ(model.meshes[0].material, 0);  // the dark cube's, which came first
    // Pieces are appended in plan order. Float 72 is the x of the second dark cube's first vertex,
    // 0.5 + 6 = 6.5 against 0.5 for the first; both are exact in a float, so plain equality holds.
    EXPECT_EQ(model.meshes[0].positions[0] + 6.0f, model.meshes[0].positions[24 * 3]);
}

TEST_F(CompositeBake, MirroredPieceKeepsItsFacesOutward) {
    const core::AssetBundle source = Cube();
    const auto cube = Save("cubo", source);
    // An x scale of -1 makes the determinant negative. Moving the vertices alone would leave the
    // triangles facing inward, so the winding has to be reversed too.
    ComposePlan plan = Plan({{cube, Translation(0, 0, 0, -1.0f)}});
    ComposeReport report;
    std::string error;
    ASSERT_TRUE(BakeComposite(plan, temp / "espelho", report, error, {})) << error;
    const core::AssetBundle model = Load(temp / "espelho" / "composto_teste.qrnasset");
    const core::BundleMesh& mesh = model.meshes[0];
    const core::BundleMesh& from = source.meshes[0];
    // Reversal swaps the last two indices of a triangle and keeps the first: 0, 1, 2 becomes 0, 2,
    // 1.
    EXPECT_EQ(mesh.indices[0], from.indices[0]);
    EXPECT_EQ(mesh.indices[1], from.indices[2]);
    EXPECT_EQ(mesh.indices[2], from.indices[1]);
    // The +x face now faces -x; its tangent turns and its handedness flips.
    EXPECT_EQ(mesh.normals[0], -1.0f);
    EXPECT_EQ(mesh.positions[0], -from.positions[0]);
    EXPECT_EQ(mesh.tangents[3], -1.0f);
    // Every triangle's winding still agrees with its normal.
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
        const float* a = &mesh.positions[3 * mesh.indices[i]];
        const float* b = &mesh.positions[3 * mesh.indices[i + 1]];
        const float* c = &mesh.positions[3 * mesh.indices[i + 2]];
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // w is the cross product of two edges and points to the side the winding faces. Its dot
        // product with the normal must be above zero, so a triangle collapsed to no area would
        // fail as well.
        const float w[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        const float* n = &mesh.normals[3 * mesh.indices[i]];
        EXPECT_GT(w[0] * n[0] + w[1] * n[1] + w[2] * n[2], 0.0f) << i;
    }
}

// Two reasons to start another mesh even though the material is the same: 16-bit indices that
// would run out, and vertex attributes that do not match.
TEST_F(CompositeBake, MeshesSplitAtTheIndexLimitAndByAttributes) {
    core::AssetBundle big;
    // Builds a mesh with a chosen number of vertices but a single triangle, since only the vertex
    // count and the presence of colours matter here. Material -1 means the mesh has none.
    const auto strip = [](std::size_t vertices, bool coloured) {
        core::BundleMesh mesh;
        mesh.material = -1;
        for (std::size_t v = 0; v < vertices; ++v) {
            mesh.positions.insert(mesh.positions.end(),
                                  {static_cast<float>(v % 100), static_cast<float>(v / 100),
                                   static_cast<float>(v % 7)});
            if (coloured) mesh.colors.insert(mesh.colors.end(), {1, 2, 3, 255});
        }
        mesh.indices = {0, 1, 2};
        return mesh;
    };
    // 40000 + 30000 = 70000 passes 65535, so the second strip opens a new mesh. 30000 + 20000 =
    // 50000 fits, so the third joins it. The last strip would fit by size, but its colours keep it
    // apart.
    big.meshes = {strip(40000, false), strip(30000, false), strip(20000, false), strip(10, true)};
    const auto file = Save("grande", big);
    ComposePlan plan = Plan({{file, Translation(0, 0, 0)}});
    ComposeReport report;
    std::string error;
    ASSERT_TRUE(BakeComposite(plan, temp / "grande", report, error, {})) << error;
    const core::AssetBundle model = Load(temp / "grande" / "composto_teste.qrnasset");
    ASSERT_EQ(model.meshes.size(), 3u);
    EXPECT_EQ(model.meshes[0].positions.size() / 3, 40000u);
    EXPECT_EQ(model.meshes[1].positions.size() / 3, 50000u);
    // The third strip's triangle follows the second's three indices, and its index 0 is moved up
    // by the 30000 vertices in front of it.
    EXPECT_EQ(model.meshes[1].indices[3], 30000u);
    // Ten vertices with four colour bytes each.
    EXPECT_EQ(model.meshes[2].colors.size(), 40u);
}

TEST_F(CompositeBake, CollisionKindsAndTheirFiles) {
    const auto cube = Save("cubo", Cube());
    // kind is what the plan asks for and manifest what the package ends up declaring; they differ
    // when "composta" has no triangles to store. meshes lists the vertex count of each collision
    // mesh, and an empty list means no collision file.
    struct Case {
        const char* kind;
        std::size_t vertices;
        const char* manifest;
        int triangles;
        std::vector<std::size_t> meshes;
        bool note;
    };
    // 70000 leaves 1 when divided by 3, so the first count is 70000 - 1 + 3 = 70002, or 23334
    // triangles. The first mesh takes 65535 points, which is 21845 whole triangles, so the split
    // cuts none in two, and 4467 remain. The "caixa" case supplies 300 points to show that this
    // kind stores no mesh.
    const Case cases[] = {
        {"composta", 70000 - 70000 % 3 + 3, "composta", 70002 / 3, {65535, 4467}, false},
        {"composta", 0, "passagem", 0, {}, true},
        {"caixa", 300, "caixa", 0, {}, false},
    };
    for (const Case& c : cases) {
        ComposePlan plan = Plan({{cube, Translation(0, 0, 0)}, {cube, Translation(2, 0, 0)}});
        plan.collision = c.kind;
        for (std::size_t v = 0; v < c.vertices; ++v) {
            // Only 15 different points come out of this, repeated over and over. The expected
            // counts therefore also show that collision points are stored as given, without
            // merging equal ones.
            plan.collision_triangles.push_back(
                {static_cast<float>(v % 3), 0.0f, static_cast<float>(v / 3 % 5)});
        }
        // The kind alone would repeat, since two cases use "composta"; the vertex count gives each
        // bake its own folder.
        const auto folder = temp / (std::string(c.kind) + std::to_string(c.vertices));
        ComposeReport report;
        std::string error;
        ASSERT_TRUE(BakeComposite(plan, folder, report, error, {})) << error;
        core::Manifest manifest;
        ASSERT_TRUE(core::LoadManifest(folder / "asset.quorin", manifest));
        EXPECT_EQ(manifest.Text("colisao", ""), c.manifest);
        // The "-" fallback makes a missing key visible, so the check covers both the file's name
        // and the key's absence.
        EXPECT_EQ(manifest.Text("colisao_malha", "-"),
                  c.meshes.empty() ? "-" : "composto_teste_colisao.qrnasset");
        EXPECT_EQ(report.collision_triangles, c.triangles);
        const auto collision = folder / "composto_teste_colisao.qrnasset";
        EXPECT_EQ(std::filesystem::exists(collision), !c.meshes.empty());
        if (!c.meshes.empty()) {
            const core::AssetBundle bundle = Load(collision);
            ASSERT_EQ(bundle.meshes.size(), c.meshes.size());
            for (std::size_t m = 0; m < c.meshes.size(); ++m) {
                EXPECT_EQ(bundle.meshes[m].positions.size() / 3, c.meshes[m]);
                // Each collision mesh counts its indices from zero again, which is what keeps them
                // within 16 bits after the split.
                EXPECT_EQ(bundle.meshes[m].indices.front(), 0u);
            }
        }
        EXPECT_EQ(report.notes.size(), c.note ? 1u : 0u);
        if (c.note) {
            EXPECT_EQ(report.notes[0], "nenhuma peca solida: o composto nao colide (passagem)");
        }
    }
}

TEST_F(CompositeBake, FailuresAndTheFlatGroupWithoutHull) {
    core::AssetBundle flat;
    core::BundleMesh quad;
    // Four points on y = 0. Two such pieces side by side still lie in one plane, so no hull with a
    // volume exists.
    quad.positions = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    quad.indices = {0, 1, 2, 0, 2, 3};
    flat.meshes.push_back(quad);
    const auto plane = Save("chao", flat);
    ComposePlan plan = Plan({{plane, Translation(0, 0, 0)}, {plane, Translation(1, 0, 0)}});
    ComposeReport report;
    std::string error;
    ASSERT_TRUE(BakeComposite(plan, temp / "plano", report, error, {})) << error;
    EXPECT_EQ(report.hull_vertices, 0);
    // A missing hull is a note and not a failure. The second note comes from the plan having no
    // collision triangles.
    ASSERT_EQ(report.notes.size(), 2u);
    // rfind with position 0 tests for a prefix, leaving the reason inside the parentheses
    // unchecked.
    EXPECT_EQ(report.notes[0].rfind("sem casco convexo (", 0), 0u);

    const auto folder = temp / "cancelado";
    // The callback asks to stop from the first time it is called. The bake must then return false
    // and leave no folder behind.
    EXPECT_FALSE(BakeComposite(plan, folder, report, error, [] { return true; }));
    EXPECT_EQ(error, "cancelado");
    EXPECT_FALSE(std::filesystem::exists(folder));

    // Only the path changes, so the message still names the asset "chao" and object 11.
    plan.pieces[1].bundle = temp / "sumiu.qrnasset";
    EXPECT_FALSE(BakeComposite(plan, folder, report, error, {}));
    EXPECT_EQ(error.rfind("O pacote de chao (peca 11) nao leu: ", 0), 0u) << error;
    // The first piece was read before the second failed. The same report was used for the full
    // bake above, so a count of 1 also shows that it starts afresh on each call.
    EXPECT_EQ(report.parts, 1);

    // The second piece still points at the missing file, yet the error is about visibility: hidden
    // pieces are not reported as unreadable.
    for (ComposePart& piece : plan.pieces) piece.visible = false;
    EXPECT_FALSE(BakeComposite(plan, folder, report, error, {}));
    EXPECT_EQ(error, "As pecas visiveis do grupo nao tem malha.");
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(CompositeRecipe, LinesInPlanOrderWithQuotedTexts) {
    ComposePlan plan;
    plan.root = 4;
    plan.package_name = "Casa \"velha\"";
    ComposePart part;
    part.object = 4;
    part.asset = "mesa";
    part.name = "a \"b\"\nc\\d";
    // Element 10 is a negative zero, written as "-0" in the expected text, so the sign survives.
    // 0.5 and 1.25 appear without trailing zeros.
    part.model = {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.0f, 0, 1.25f, 2, 3, 1};
    plan.pieces = {part};
    part.object = 5;
    part.visible = false;
    part.name.clear();
    plan.pieces.push_back(part);
    plan.kept = {{9, "corpo fisico"}};
    // Quotes and backslashes gain a backslash, and the line break in the name becomes a space,
    // because a piece has to stay on one line. The hidden piece keeps its line with 0 in the
    // visible column, and an empty name is written as a pair of quotes.
    const std::string expected =
        "QUORIN_COMPOSICAO_1\n"
        "# Cada peca: asset, objeto de origem, visivel, a matriz em colunas (m0..m15) do modelo "
        "do pacote\n"
        "# ao espaco do composto, e o nome. `mantido` e um objeto que ficou objeto, e por que.\n"
        "raiz 4 \"Casa \\\"velha\\\"\"\n"
        "peca mesa 4 1 1 0 0 0 0 0.5 0 0 0 0 -0 0 1.25 2 3 1 \"a \\\"b\\\" c\\\\d\"\n"
        "peca mesa 5 0 1 0 0 0 0 0.5 0 0 0 0 -0 0 1.25 2 3 1 \"\"\n"
        "mantido 9 \"corpo fisico\"\n";
    EXPECT_EQ(CompositeRecipe(plan), expected);
}

// Joins the four baked files in a fixed order and hashes the result, so a change to one byte or to
// the order shows. A file that cannot be opened adds nothing, which also changes the digest.
std::string FolderDigest(const std::filesystem::path& folder) {
    std::string bytes;
    for (const char* name : {"composto_teste.qrnasset", "composto_teste_colisao.qrnasset",
                             "composicao.txt", "asset.quorin"}) {
        // Binary mode keeps line endings as they are on disk; text mode could translate them on
        // some platforms and alter the digest.
        std::ifstream in(folder / name, std::ios::binary);
        bytes += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return core::ToHex(core::HashSha256(bytes.data(), bytes.size()));
}

TEST_F(CompositeBake, SameFilesFromEveryThread) {
    const auto cube = Save("cubo", Cube());
    const auto dark = Save("cubo_escuro", Cube(30));
    // A turn about y written with 0.8 and 0.6, whose squares add up to 1, so no sine or cosine is
    // computed that could differ in its last bits.
    const std::array<float, 16> turned = {0.8f, 0, -0.6f, 0, 0, 1, 0, 0,
                                          0.6f, 0, 0.8f,  0, 4, 0, 1, 1};
    ComposePlan plan = Plan(
        {{cube, Translation(0, 0, 0)}, {dark, turned}, {cube, Translation(-2, 0.5f, 1, -1.5f)}});
    plan.collision_triangles = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {2, 0, 0}};
    // Sized before the threads start, so each one writes its own element without a lock and the
    // vector never moves.
    std::vector<std::string> digests(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < digests.size(); ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // plan is shared and only read.
        threads.emplace_back([&, t] {
            ComposeReport report;
            std::string error;
            // Each thread bakes into a different folder, so equal digests also mean that the
            // folder's name does not reach the files.
            const auto folder = temp / ("fio" + std::to_string(t));
            if (BakeComposite(plan, folder, report, error, {})) digests[t] = FolderDigest(folder);
        });
    }
    // The digests may be read only after every thread has been joined.
    for (std::thread& thread : threads) thread.join();
    for (const std::string& d : digests) EXPECT_EQ(d, digests[0]);
    // The same package in both builds.
    EXPECT_EQ(digests[0], "ba893d6a12c459ed8326764fa8d15367bf030fb04844418c24e20602571d9f9b");
}

}  // namespace
}  // namespace quorin::authoring
