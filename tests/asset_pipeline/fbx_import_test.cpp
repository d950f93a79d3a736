/*
 * Checks the FBX importer from scene data to finished models. Many tests build a small text file
 * with the fx helpers, where objects carry ids and OO and OP links join them, import it and
 * compare meshes, materials, textures and warnings; others read fixture files from kData. The path
 * given to the importer matters even when no such file exists, since textures are looked for
 * around it. Expected positions are in metres with Y up. BoundsOf, ExpectBox and ExpectOutward
 * judge geometry by extent and facing, so they need no fixed vertex order.
 */
#include "asset_pipeline/fbx_import.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>

#include "asset_pipeline/fbx_document.h"
#include "asset_pipeline/fbx_scene.h"
#include "asset_pipeline/import_helpers.h"
#include "asset_pipeline/import_model.h"
#include "tests/asset_pipeline/fbx_text.h"
#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fx = test::fbx_text;
using Box = std::array<float, 6>;

const std::filesystem::path kData = std::filesystem::path(QUORIN_TEST_DATA_DIR) / "fbx";

// Returns the lowest x, y, z followed by the highest. The limits start swapped at 1e30 and -1e30
// so the first vertex sets both ends; a mesh without vertices comes back with the low end above
// the high one, and no expected box matches that.
Box BoundsOf(const ImportedMesh& mesh) {
    Box box = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        box[i % 3] = std::min(box[i % 3], mesh.positions[i]);
        box[3 + i % 3] = std::max(box[3 + i % 3], mesh.positions[i]);
    }
    return box;
}

void ExpectBox(const ImportedMesh& mesh, const Box& expected) {
    const Box box = BoundsOf(mesh);
    // In a failure k names the side: 0 to 2 are the lowest x, y and z, 3 to 5 the highest.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], expected[k], 1e-5f) << mesh.name << " " << k;
}

// Every triangle of a convex mesh, wound by its indices, faces away from the
// mesh's centre, and its stored normals agree.
void ExpectOutward(const ImportedMesh& mesh) {
    // The average of the vertices lies inside a convex mesh however often a corner is repeated,
    // which is all the facing test below needs.
    std::array<double, 3> centre{0, 0, 0};
    const std::size_t vertices = mesh.positions.size() / 3;
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) centre[i % 3] += mesh.positions[i];
    for (double& c : centre) c /= static_cast<double>(vertices);
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
        auto p = [&](int k, int axis) {
            return static_cast<double>(mesh.positions[mesh.indices[t + k] * 3 + axis]);
        };
        const double ux = p(1, 0) - p(0, 0), uy = p(1, 1) - p(0, 1), uz = p(1, 2) - p(0, 2);
        const double vx = p(2, 0) - p(0, 0), vy = p(2, 1) - p(0, 1), vz = p(2, 2) - p(0, 2);
        // Cross product of two edges, so its direction follows the order of the indices,
        // counter-clockwise seen from the front.
        const std::array<double, 3> n = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
        double out = 0.0, agree = 0.0;
        for (int a = 0; a < 3; ++a) {
            // Positive when the winding's normal points away from the mesh's centre. A triangle
            // without area gives 0 and fails the strict comparison.
            out += n[a] * ((p(0, a) + p(1, a) + p(2, a)) / 3.0 - centre[a]);
            agree += n[a] * mesh.normals[mesh.indices[t] * 3 + a];
        }
        EXPECT_GT(out, 0.0) << mesh.name << " triangle " << t / 3;
        EXPECT_GT(agree, 0.0) << mesh.name << " triangle " << t / 3;
    }
}

// The bytes are read here; the path goes along so that textures beside the file can be found.
bool ImportFile(const std::filesystem::path& file, ImportedModel& model, std::string& error) {
    const std::string bytes = test::ReadFileBytes(file);
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    return import_detail::ImportFbx(file, data, model, error);
}

// Returns the first mesh of that name, or null. The pointer leads into model.meshes, so it holds
// only while that list is unchanged.
const ImportedMesh* MeshNamed(const ImportedModel& model, const std::string& name) {
    for (const ImportedMesh& mesh : model.meshes) {
        if (mesh.name == name) return &mesh;
    }
    return nullptr;
}

TEST(FbxImport, BlenderAndAssimpFilesOfOneSceneReadAlike) {
    struct Case {
        const char* file;
        float caixaLift;  // the text file carries a geometric offset on "Caixa"
    };
    // The files must agree in everything checked here but the lift of Caixa, so one set of
    // expectations serves all three.
    for (const Case& c :
         {Case{"cubos.fbx", 0.0f}, Case{"cubos_largo.fbx", 0.0f}, Case{"cubos_texto.fbx", 1.0f}}) {
        SCOPED_TRACE(c.file);
        test::TempDir dir;
        std::filesystem::copy_file(kData / c.file, dir / c.file);
        std::filesystem::copy_file(kData / "tijolo.png", dir / "tijolo.png");
        ImportedModel model;
        std::string error;
        ASSERT_TRUE(ImportFile(dir / c.file, model, error)) << error;
        EXPECT_TRUE(model.warnings.empty()) << model.warnings.front();
        ASSERT_EQ(model.meshes.size(), 3u);
        const ImportedMesh* caixa = MeshNamed(model, "Caixa");
        const ImportedMesh* espelho = MeshNamed(model, "Espelho");
        const ImportedMesh* tampa = MeshNamed(model, "Tampa");
        ASSERT_TRUE(caixa && espelho && tampa);

        // Blender's Z-up centimetres arrive as Y-up metres.
        EXPECT_EQ(caixa->indices.size(), 36u);
        ExpectBox(*caixa, {-1, -1 + c.caixaLift, -1, 1, 1 + c.caixaLift, 1});
        ExpectBox(*espelho, {3, -1, -1, 5, 1, 1});
        // Flat at y = 3, so ExpectOutward is not applied to it: centre and triangles share one
        // plane and the sign would be meaningless.
        ExpectBox(*tampa, {-1, 3, -1, 1, 3, 1});
        EXPECT_EQ(tampa->indices.size(), 18u);  // one octagon, six triangles
        ExpectOutward(*caixa);
        ExpectOutward(*espelho);  // mirrored, yet facing out

        EXPECT_EQ(caixa->uv1.size(), caixa->uv0.size());
        // Twelve triangles with a vertex for each corner make 36 colours of four bytes.
        EXPECT_EQ(caixa->colors.size(), 36u * 4);
        for (std::size_t i = 0; i < caixa->colors.size(); i += 4) {
            const bool red = caixa->colors[i] == 255 && caixa->colors[i + 2] == 0;
            const bool blue = caixa->colors[i] == 0 && caixa->colors[i + 2] == 255;
            EXPECT_TRUE(red || blue) << i;
        }
        EXPECT_TRUE(espelho->uv1.empty());
        EXPECT_TRUE(espelho->colors.empty());
        for (float v : caixa->uv0) EXPECT_TRUE(v >= 0.0f && v <= 1.0f);

        ASSERT_GE(model.materials.size(), 2u);
        const ImportedMaterial& tijolo = model.materials[static_cast<std::size_t>(caixa->material)];
        const ImportedMaterial& liso = model.materials[static_cast<std::size_t>(espelho->material)];
        EXPECT_EQ(tijolo.name, "Tijolo");
        EXPECT_EQ(liso.name, "Liso");
        EXPECT_NEAR(liso.surface.baseColor[1], 0.6f, 1e-3f);
        EXPECT_EQ(liso.surface.metallic, 0.0f);
        // Shininess 25 of the classic surface: 1 - sqrt(25 / 1000).
        EXPECT_NEAR(liso.surface.roughness, 1.0f - std::sqrt(0.025f), 1e-5f);
        ASSERT_EQ(model.textures.size(), 1u);
        // Slots hold an index into model.textures, and -1 means no texture.
        EXPECT_EQ(tijolo.surface.slots[SlotBaseColor].texture, 0);
        EXPECT_EQ(liso.surface.slots[SlotBaseColor].texture, -1);
        EXPECT_EQ(model.textures[0].name, "tijolo.png");
        EXPECT_EQ(model.textures[0].file, dir / "tijolo.png");
        EXPECT_EQ(model.textures[0].image.width, 8);
        EXPECT_FALSE(model.textures[0].encoded.empty());
    }
}

TEST(FbxImport, EmbeddedTextureNeedsNoFile) {
    test::TempDir dir;
    // Only the model is copied, without an image, so the pixels can come from nowhere but the file
    // itself. The texture then keeps its name while its path stays empty.
    std::filesystem::copy_file(kData / "embutida.fbx", dir / "embutida.fbx");
    ImportedModel model;
    std::string error;
    ASSERT_TRUE(ImportFile(dir / "embutida.fbx", model, error)) << error;
    ASSERT_EQ(model.textures.size(), 1u);
    EXPECT_EQ(model.textures[0].name, "pedra.png");
    EXPECT_TRUE(model.textures[0].file.empty());
    EXPECT_EQ(model.textures[0].image.width, 4);
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.materials[0].surface.slots[SlotBaseColor].texture, 0);
    // Blender's (0, 1, 0) in Z-up lands at z = -1 in Y-up.
    ExpectBox(model.meshes[0], {-1, -1, -2, 1, 1, 0});
}

TEST(FbxImport, LayersInEveryMappingAndReference) {
    // Two quads sharing an edge: normals per point through indices, UVs per
    // corner through indices, colours per polygon, a second UV set for all.
    const std::vector<double> points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 2, 1, 0};
    // Points 1 and 2 belong to both quads. The negative numbers close the polygons as complements,
    // -4 for point 3 and -3 for point 2, which gives 0, 1, 2, 3 and 1, 4, 5, 2.
    const std::vector<double> quads = {0, 1, 2, -4, 1, 4, 5, -3};
    // The normal indices follow the six points, so points 4 and 5 take the second normal, (0, 0,
    // -1). The UV indices follow the eight corners: the first quad uses elements 0 to 3, the
    // second only 3.
    const std::string layers =
        fx::Layer("LayerElementNormal", 0, "ByVertice", "Normals", {0, 0, 1, 0, 0, -1},
                  "NormalsIndex", {0, 0, 0, 0, 1, 1}) +
        fx::Layer("LayerElementUV", 0, "ByPolygonVertex", "UV", {0, 0, 1, 0, 1, 1, 0.25, 0.2},
                  "UVIndex", {0, 1, 2, 3, 3, 3, 3, 3}, "Primeiro") +
        fx::Layer("LayerElementUV", 1, "AllSame", "UV", {0.5, 0.5}, "", {}, "Segundo") +
        fx::Layer("LayerElementColor", 0, "ByPolygon", "Colors", {1, 0, 0, 1, 0, 0.5, 1, 0.2});
    const std::string text =
        fx::Document(fx::Geometry(10, "Placa", points, quads, layers) + fx::Model(20, "Placa"),
                     fx::OO(10, 20) + fx::OO(20, 0));
    ImportedModel model;
    std::string error;
    ASSERT_TRUE(fx::Import("placa.fbx", text, model, error)) << error;
    ASSERT_EQ(model.meshes.size(), 1u);
    const ImportedMesh& mesh = model.meshes[0];
    // Two quads of two triangles each, with a separate vertex for each corner: 2 * 2 * 3.
    ASSERT_EQ(mesh.positions.size(), 12u * 3);
    ASSERT_EQ(mesh.uv0.size(), 12u * 2);
    ASSERT_EQ(mesh.uv1.size(), 12u * 2);
    // Per vertex: the first quad's corner at point 0, the second quad's at point 4.
    std::map<std::pair<float, float>, std::array<float, 3>> normalAt;
    for (std::size_t v = 0; v < 12; ++v) {
        // Later vertices overwrite earlier ones at the same place. The two places looked up
        // afterwards, points 0 and 4, each belong to one quad, so the order does not affect them.
        normalAt[{mesh.positions[v * 3], mesh.positions[v * 3 + 1]}] = {
            mesh.normals[v * 3], mesh.normals[v * 3 + 1], mesh.normals[v * 3 + 2]};
        EXPECT_EQ(mesh.uv1[v * 2], 0.5f);
        EXPECT_EQ(mesh.uv1[v * 2 + 1], 0.5f);  // 1 - 0.5
        // The points with x = 1 lie on the shared edge and occur in both quads. There the vertex
        // number decides: the first quad's two triangles fill vertices 0 to 5.
        const bool first = mesh.positions[v * 3] < 1.0f || (mesh.positions[v * 3] == 1.0f && v < 6);
        // Colours become bytes: red 1 and 0 give 255 and 0, and the second quad's alpha of 0.2
        // gives 0.2 * 255 = 51.
        EXPECT_EQ(mesh.colors[v * 4], first ? 255 : 0) << v;
        EXPECT_EQ(mesh.colors[v * 4 + 3], first ? 255 : 51) << v;
        if (!first) {
            // Every corner of the second quad takes UV element 3, (0.25, 0.2) stored as (0.25,
            // 0.8).
            EXPECT_EQ(mesh.uv0[v * 2], 0.25f);
            EXPECT_NEAR(mesh.uv0[v * 2 + 1], 0.8f, 1e-6f);
        }
    }
    EXPECT_EQ(normalAt[std::make_pair(0.0f, 0.0f)], (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(normalAt[std::make_pair(2.0f, 0.0f)], (std::array<float, 3>{0, 0, -1}));
}

TEST(FbxImport, ConcaveFacesAreClippedNotFanned) {
    // An L of area 3 starting at its inner corner, where a fan would leave the face.
    const std::vector<double> points = {2, 1, 0, 1, 1, 0, 1, 2, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0};
    const std::string text =
        fx::Document(fx::Geometry(10, "L", points, {0, 1, 2, 3, 4, -6}) + fx::Model(20, "L"),
                     fx::OO(10, 20) + fx::OO(20, 0));
    ImportedModel model;
    std::string error;
    ASSERT_TRUE(fx::Import("l.fbx", text, model, error)) << error;
    ASSERT_EQ(model.meshes.size(), 1u);
    const ImportedMesh& mesh = model.meshes[0];
    ASSERT_EQ(mesh.indices.size(), 12u);
    double total = 0.0;
    for (std::size_t t = 0; t < 12; t += 3) {
        auto at = [&](int k, int axis) { return mesh.positions[mesh.indices[t + k] * 3 + axis]; };
        // Signed area in the xy plane, negative for a triangle wound the other way. The sum alone
        // would not prove much: the signed areas of a fan also add up to 3. A fan from the first
        // point starts with (2, 1), (1, 1), (1, 2), whose area is -0.5, so the check on each sign
        // exposes it.
        const double area = ((at(1, 0) - at(0, 0)) * (at(2, 1) - at(0, 1)) -
                             (at(1, 1) - at(0, 1)) * (at(2, 0) - at(0, 0))) /
                            2.0;
        EXPECT_GT(area, 0.0) << t / 3;
        total += area;
    }
    EXPECT_DOUBLE_EQ(total, 3.0);
}

TEST(FbxImport, MaterialPartsAndMissingNormals) {
    // Three materials; the faces use numbers 2 and 7 (beyond the list: the last).
    const std::string layers =
        fx::Layer("LayerElementMaterial", 0, "ByPolygon", "Materials", {2, 7, 2, 2, 7, 2});
    std::string objects =
        fx::Geometry(10, "Cubo", fx::kCubePoints, fx::kCubeQuads, layers) + fx::Model(20, "");
    std::string links = fx::OO(10, 20) + fx::OO(20, 0);
    for (int m = 0; m < 3; ++m) {
        // The three linked materials are numbered 0 to 2. Face number 7 is beyond them and falls
        // on 2 as well, so all six faces share one material and the cube stays one mesh.
        objects += fx::Object("Material", 30 + m, "", "");
        links += fx::OO(30 + m, 20);
    }
    ImportedModel model;
    std::string error;
    ASSERT_TRUE(fx::Import("cubo.fbx", fx::Document(objects, links), model, error)) << error;
    ASSERT_EQ(model.meshes.size(), 1u);
    const ImportedMesh& mesh = model.meshes[0];
    EXPECT_EQ(mesh.name, "Cubo (3 de 3)");  // the node has no name: the mesh's
    EXPECT_EQ(mesh.indices.size(), 36u);
    // The two materials no face uses are left out. The one that remains has no name in the file
    // and gets one from its place in the imported list.
    ASSERT_EQ(model.materials.size(), 1u);
    EXPECT_EQ(model.materials[0].name, "material 1");
    // No normals in the file: smooth ones, so a cube corner points diagonally.
    const float d = 1.0f / std::sqrt(3.0f);
    for (std::size_t v = 0; v < mesh.positions.size() / 3; ++v) {
        for (int k = 0; k < 3; ++k) {
            // The cube spans 0 to 1, so 0.5 tells its two sides apart on each axis. Corner (1, 0,
            // 1) must have the normal (0.577, -0.577, 0.577).
            const float sign = mesh.positions[v * 3 + k] > 0.5f ? 1.0f : -1.0f;
            EXPECT_NEAR(mesh.normals[v * 3 + k], sign * d, 1e-6f) << v;
        }
    }
}

TEST(FbxImport, AxesUnitsAndMirroring) {
    struct Case {
        std::string settings;
        std::string scale;
        Box box;
        bool flipped;
    };
    // In the first case a point (x, y, z) becomes (x, z, -y) and shrinks to a hundredth, so the
    // unit cube ends up at y from 0 to 0.01 and z from -0.01 to 0. In the second only x changes
    // sign and the size stays.
    const Case cases[] = {
        // Z up, centimetres (the format's own unit when none is given).
        {fx::P("UpAxis", "2", "int") + fx::P("FrontAxis", "1", "int") +
             fx::P("FrontAxisSign", "-1", "int"),
         "1,1,1",
         {0, 0, -0.01f, 0.01f, 0.01f, 0},
         false},
        // Metres, Y up, the node mirrored in x.
        {fx::P("UnitScaleFactor", "100", "double"), "-1,1,1", {-1, 0, 0, 0, 1, 1}, true},
    };
    // Axes that name none of the three, however far out: the file's axes are
    // taken as Y up, as if it gave none.
    const std::string metres = fx::P("UnitScaleFactor", "100", "double");
    // Each of the three settings is tried with each of the six values, 18 files in all. The last
    // value, 3, is the nearest one that is out of range, as the axes are numbered 0 to 2.
    std::vector<Case> hostile;
    for (const char* axis : {"UpAxis", "FrontAxis", "CoordAxis"}) {
        for (const char* value : {"46186158000", "-46186158000", "1e300", "nan", "-inf", "3"}) {
            hostile.push_back(
                {metres + fx::P(axis, value, "int"), "1,1,1", {0, 0, 0, 1, 1, 1}, false});
        }
    }
    for (const Case& c : hostile) {
        SCOPED_TRACE(c.settings);
        // The quarter turn takes (x, y) to (-y, x), so the cube from 0 to 1 must end up at x from
        // -1 to 0; a lost unit setting would shrink it to a hundredth.
        const std::string text =
            fx::Document(fx::Geometry(10, "Cubo", fx::kCubePoints, fx::kCubeQuads) +
                             fx::Model(20, "Cubo",
                                       fx::P("RotationOrder", "4.6e19", "enum") +
                                           fx::P("Lcl Rotation", "0,0,90")),
                         fx::OO(10, 20) + fx::OO(20, 0), c.settings);
        ImportedModel model;
        std::string error;
        ASSERT_TRUE(fx::Import("cubo.fbx", text, model, error)) << error;
        ASSERT_EQ(model.meshes.size(), 1u);
        // A rotation order past the six turns as XYZ: a quarter turn about z.
        ExpectBox(model.meshes[0], {-1, 0, 0, 0, 1, 1});
    }
    for (const Case& c : cases) {
        const std::string text =
            fx::Document(fx::Geometry(10, "Cubo", fx::kCubePoints, fx::kCubeQuads) +
                             fx::Model(20, "Cubo", fx::P("Lcl Scaling", c.scale)),
                         fx::OO(10, 20) + fx::OO(20, 0), c.settings);
        ImportedModel model;
        std::string error;
        ASSERT_TRUE(fx::Import("cubo.fbx", text, model, error)) << error;
        ASSERT_EQ(model.meshes.size(), 1u);
        ExpectBox(model.meshes[0], c.box);
        ExpectOutward(model.meshes[0]);
        // A mirrored node reverses the winding, so two corners are swapped to keep the faces
        // outward: the first triangle must begin 0, 2 instead of 0, 1. The bounds cannot show
        // this.
        EXPECT_EQ(model.meshes[0].indices[1], c.flipped ? 2u : 1u);
    }
}

TEST(FbxImport, MaterialValuesMapsAndPacking) {
    test::TempDir dir;
    // Each image has one flat colour, different from the others, so a single pixel of a packed
    // result tells which source each channel came from.
    ASSERT_TRUE(test::WriteFileBytes(dir / "cor.png", test::SolidPng(2, 2, 10, 20, 30, 255)));
    ASSERT_TRUE(test::WriteFileBytes(dir / "alfa.png", test::SolidPng(2, 2, 90, 90, 90, 255)));
    ASSERT_TRUE(test::WriteFileBytes(dir / "rugas.png", test::SolidPng(2, 2, 70, 0, 0, 255)));
    // The absolute path leads nowhere and the relative one to the model's folder, so a texture
    // loads only if the second is followed. For a file that is in neither place the warning quotes
    // the first.
    auto texture = [](std::int64_t id, const std::string& file, const std::string& props = "") {
        return fx::Object(
            "Texture", id, file, "", props,
            "\t\tFileName: \"/nao/existe/" + file + "\"\n\t\tRelativeFilename: \"" + file + "\"\n");
    };
    std::string objects = fx::Geometry(10, "Cubo", fx::kCubePoints, fx::kCubeQuads) +
                          fx::Model(20, "Cubo") + fx::Model(21, "Outro") +
                          fx::Model(22, "Terceiro") + fx::Model(23, "Quarto");
    std::string links = fx::OO(20, 0) + fx::OO(21, 0) + fx::OO(22, 0) + fx::OO(23, 0);
    for (int m = 20; m <= 23; ++m) links += fx::OO(10, m);
    // Material 40: half transparent, physical metalness and roughness, clamped texture
    // moved and scaled in a layered texture.
    objects += fx::Object(
        "Material", 40, "Vidro", "",
        fx::P("DiffuseColor", "0.5,2,0.25", "Color") + fx::P("DiffuseFactor", "0.5", "Number") +
            fx::P("TransparencyFactor", "0.75", "Number") +
            fx::P("TransparentColor", "1,1,1", "Color") + fx::P("Maya|metalness", "0.3", "Number") +
            fx::P("Maya|specularRoughness", "0.6", "Number") +
            fx::P("EmissiveColor", "1,2,3", "Color") + fx::P("EmissiveFactor", "2", "Number"));
    // The movement, scale and wrap mode sit on the layered texture, the file name on texture 51
    // below it; the result needs both.
    objects += fx::Object("LayeredTexture", 50, "Camadas", "",
                          fx::P("Translation", "0.25,0.5,0") + fx::P("Scaling", "2,4,1") +
                              fx::P("WrapModeU", "1", "enum"));
    objects += texture(51, "cor.png");
    links += fx::OO(40, 20) + fx::OP(50, 40, "DiffuseColor") + fx::OO(51, 50);
    // Material 41: base and opacity from the same texture; 42: from different
    // ones, plus a roughness map; 43: a texture that is nowhere.
    objects += fx::Object("Material", 41, "Mesmo", "") + fx::Object("Material", 42, "Juntos", "") +
               fx::Object("Material", 43, "Falta", "");
    objects += texture(52, "alfa.png") + texture(53, "rugas.png") + texture(54, "sumiu.png");
    links += fx::OO(41, 21) + fx::OP(51, 41, "DiffuseColor") + fx::OP(51, 41, "TransparentColor");
    links += fx::OO(42, 22) + fx::OP(51, 42, "DiffuseColor") +
             fx::OP(52, 42, "TransparencyFactor") + fx::OP(53, 42, "Maya|specularRoughness");
    links += fx::OO(43, 23) + fx::OP(54, 43, "DiffuseColor") + fx::OP(54, 43, "EmissiveColor");

    ImportedModel model;
    std::string error;
    // modelo.fbx is never written to disk: the text is passed in and the path only tells where to
    // look for images.
    ASSERT_TRUE(fx::Import(dir / "modelo.fbx", fx::Document(objects, links), model, error))
        << error;
    ASSERT_EQ(model.materials.size(), 4u);

    const SurfaceMaterial& vidro = model.materials[0].surface;
    // Diffuse colour times its factor, (0.5, 2, 0.25) * 0.5, and opacity as 1 - 0.75 = 0.25.
    EXPECT_EQ(vidro.baseColor, (std::array<float, 4>{0.25f, 1.0f, 0.125f, 0.25f}));
    EXPECT_EQ(vidro.alphaMode, AlphaModeBlend);
    EXPECT_NEAR(vidro.metallic, 0.3f, 1e-6f);
    EXPECT_NEAR(vidro.roughness, 0.6f, 1e-6f);
    // (1, 2, 3) * 2, with values above 1 kept.
    EXPECT_EQ(vidro.emissive, (std::array<float, 3>{2, 4, 6}));
    const TextureSlot& layered = vidro.slots[SlotBaseColor];
    EXPECT_EQ(model.textures[static_cast<std::size_t>(layered.texture)].name, "cor.png");
    // In glTF's wrap codes 33071 clamps to the edge and 10497 repeats; the scene sets only
    // WrapModeU, so T keeps repeating.
    EXPECT_EQ(layered.wrapS, 33071);
    EXPECT_EQ(layered.wrapT, 10497);
    // u' = 2u + 0.25, v' = 4v + 0.5 on upward v: on stored (u, 1 - v), (2, 0, 0.25, 0, 4, -3.5).
    EXPECT_EQ(layered.transform, (std::array<float, 6>{2, 0, 0.25f, 0, 4, -3.5f}));

    const SurfaceMaterial& mesmo = model.materials[1].surface;
    EXPECT_EQ(mesmo.alphaMode, AlphaModeMask);
    EXPECT_EQ(mesmo.slots[SlotBaseColor].texture, layered.texture);  // no packed copy

    const SurfaceMaterial& juntos = model.materials[2].surface;
    EXPECT_EQ(juntos.alphaMode, AlphaModeMask);
    const ImportedTexture& colourAlpha =
        model.textures[static_cast<std::size_t>(juntos.slots[SlotBaseColor].texture)];
    EXPECT_EQ(colourAlpha.name, "Juntos (cor e opacidade)");
    const auto* pixel = static_cast<const std::uint8_t*>(colourAlpha.image.data);
    // Red, green and blue come from cor.png and alpha from the grey of alfa.png, whose own alpha
    // of 255 is not used.
    EXPECT_EQ((std::array<int, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}),
              (std::array<int, 4>{10, 20, 30, 90}));
    const ImportedTexture& metalRough =
        model.textures[static_cast<std::size_t>(juntos.slots[SlotMetallicRoughness].texture)];
    EXPECT_EQ(metalRough.name, "Juntos (metal e rugosidade)");
    const auto* mr = static_cast<const std::uint8_t*>(metalRough.image.data);
    // glTF reads roughness from green and metalness from blue. Green takes the 70 of rugas.png,
    // and the factor of 1 below leaves it as it is; blue is 255, but the metallic factor of 0
    // keeps the surface non-metal.
    EXPECT_EQ((std::array<int, 4>{mr[0], mr[1], mr[2], mr[3]}),
              (std::array<int, 4>{255, 70, 255, 255}));
    EXPECT_EQ(juntos.roughness, 1.0f);
    EXPECT_EQ(juntos.metallic, 0.0f);

    EXPECT_EQ(model.materials[3].surface.slots[SlotBaseColor].texture, -1);
    // Material Mesmo is absent from the first warning, because sharing one image needed no
    // packing.
    ASSERT_EQ(model.warnings.size(), 2u);
    EXPECT_EQ(model.warnings[0],
              "Mapas que o FBX guarda separados foram juntados como o glTF lê: Juntos.");
    // One texture used twice is reported once.
    EXPECT_EQ(model.warnings[1],
              "Texturas que não puderam ser lidas: /nao/existe/sumiu.png (o "
              "arquivo não está ao lado do FBX).");
}

TEST(FbxImport, TextureSearchAndUvSets) {
    test::TempDir dir;
    const std::string png = test::SolidPng(2, 2, 1, 2, 3, 255);
    // longe.png exists only in the subfolder, while quebrada.png exists twice: damaged beside the
    // model and whole below it. That separates a missing file, which starts a search, from a
    // broken one, which does not.
    ASSERT_TRUE(test::WriteFileBytes(dir / "modelo" / "fundo" / "longe.png", png));
    ASSERT_TRUE(test::WriteFileBytes(dir / "modelo" / "quebrada.png", "não é imagem"));
    ASSERT_TRUE(test::WriteFileBytes(dir / "modelo" / "fundo" / "quebrada.png", png));
    const std::string layers =
        fx::Layer("LayerElementUV", 0, "AllSame", "UV", {0, 0}, "", {}, "a") +
        fx::Layer("LayerElementUV", 1, "AllSame", "UV", {0, 0}, "", {}, "b") +
        fx::Layer("LayerElementUV", 2, "AllSame", "UV", {0, 0}, "", {}, "c");
    std::string objects = fx::Geometry(10, "Cubo", fx::kCubePoints, fx::kCubeQuads, layers) +
                          fx::Model(20, "Cubo") + fx::Object("Material", 40, "M", "");
    const std::string embedded = "\t\tContent: ,\n\t\t\t\"" + test::Base64(png) + "\"\n";
    // There is no folder outra, so only the file name at the end of the path can lead to the
    // image.
    objects += fx::Object("Texture", 51, "t", "", fx::P("UVSet", "\"b\"", "KString"),
                          "\t\tRelativeFilename: \"outra/longe.png\"\n");
    objects += fx::Object("Texture", 52, "t", "", fx::P("UVSet", "\"c\"", "KString"),
                          "\t\tRelativeFilename: \"quebrada.png\"\n");
    objects +=
        fx::Object("Texture", 53, "t", "", "", "\t\tFileName: \"C:\\\\arte\\\\dentro.png\"\n");
    objects += fx::Object("Video", 54, "v", "Clip", "", embedded);
    std::string links = fx::OO(10, 20) + fx::OO(20, 0) + fx::OO(40, 20) +
                        fx::OP(51, 40, "DiffuseColor") + fx::OP(52, 40, "NormalMap") +
                        fx::OP(53, 40, "EmissiveColor") + fx::OO(54, 53);
    ImportedModel model;
    std::string error;
    ASSERT_TRUE(fx::Import(dir / "modelo" / "m.fbx", fx::Document(objects, links), model, error))
        << error;
    const SurfaceMaterial& s = model.materials[0].surface;
    // Found by the nearby search, on the second UV set.
    ASSERT_GE(s.slots[SlotBaseColor].texture, 0);
    const ImportedTexture& found = model.textures[static_cast<std::size_t>(s.slots[0].texture)];
    EXPECT_EQ(found.file, dir / "modelo" / "fundo" / "longe.png");
    EXPECT_EQ(s.slots[SlotBaseColor].uvSet, 1u);
    // A damaged file beside the model is reported; no search finds the good copy.
    EXPECT_EQ(s.slots[SlotNormal].texture, -1);
    // Embedded in text, base64, named after its file name.
    ASSERT_GE(s.slots[SlotEmissive].texture, 0);
    EXPECT_EQ(model.textures[static_cast<std::size_t>(s.slots[SlotEmissive].texture)].name,
              "dentro.png");
    ASSERT_EQ(model.warnings.size(), 1u);
    // Texture 52 has no FileName, so the warning calls it by its object name, t.
    EXPECT_EQ(model.warnings[0].rfind("Texturas que não puderam ser lidas: t (", 0), 0u)
        << model.warnings[0];
    EXPECT_EQ(model.warnings[0].find("o arquivo não está ao lado do FBX"), std::string::npos);
    // The slot asked for a third set ("c") but had no texture: no warning from it.
}

TEST(FbxImport, EmbeddedImagesWithoutTheirPixelsAreRefused) {
    // An image that has a header but no pixels behind it must count as unreadable; the import
    // itself still succeeds and leaves the slot empty.
    const std::string bmp = test::HeaderOnlyBmp();
    const std::string objects =
        fx::Geometry(10, "Cubo", fx::kCubePoints, fx::kCubeQuads) + fx::Model(20, "Cubo") +
        fx::Object("Material", 40, "M", "") +
        fx::Object("Texture", 51, "t", "", "", "\t\tFileName: \"vazia.bmp\"\n") +
        fx::Object("Video", 54, "v", "Clip", "",
                   "\t\tContent: ,\n\t\t\t\"" + test::Base64(bmp) + "\"\n");
    const std::string links = fx::OO(10, 20) + fx::OO(20, 0) + fx::OO(40, 20) +
                              fx::OP(51, 40, "DiffuseColor") + fx::OO(54, 51);
    test::TempDir dir;
    ImportedModel model;
    std::string error;
    ASSERT_TRUE(fx::Import(dir / "m.fbx", fx::Document(objects, links), model, error)) << error;
    EXPECT_EQ(model.materials[0].surface.slots[SlotBaseColor].texture, -1);
    EXPECT_TRUE(model.textures.empty());
    EXPECT_EQ(model.warnings,
              std::vector<std::string>{"Texturas que não puderam ser lidas: vazia.bmp (Arquivo "
                                       "de imagem inválido: vazia.bmp)."});
}

TEST(FbxImport, ThirdUvSetFallsBackWithOneWarning) {
    test::TempDir dir;
    ASSERT_TRUE(test::WriteFileBytes(dir / "t.png", test::SolidPng(2, 2, 1, 2, 3, 255)));
    const std::string layers =
        fx::Layer("LayerElementUV", 0, "AllSame", "UV", {0, 0}, "", {}, "a") +
        fx::Layer("LayerElementUV", 1, "AllSame", "UV", {0, 0}, "", {}, "b") +
        fx::Layer("LayerElementUV", 2, "AllSame", "UV", {0, 0}, "", {}, "c");
    const std::string objects =
        fx::Geometry(10, "Cubo", fx::kCubePoints, fx::kCubeQuads, layers) + fx::Model(20, "Cubo") +
        fx::Object("Material", 40, "M", "") +
        fx::Object("Texture", 51, "t", "", fx::P("UVSet", "\"c\"", "KString"),
                   "\t\tRelativeFilename: \"t.png\"\n");
    const std::string links =
        fx::OO(10, 20) + fx::OO(20, 0) + fx::OO(40, 20) + fx::OP(51, 40, "DiffuseColor");
    ImportedModel model;
    std::string error;
    ASSERT_TRUE(fx::Import(dir / "m.fbx", fx::Document(objects, links), model, error)) << error;
    // Meshes carry two sets, uv0 and uv1, so the third cannot be kept and the slot goes back to
    // index 0. Unlike in the test on the search, the image loads here, so the warning does appear.
    EXPECT_EQ(model.materials[0].surface.slots[SlotBaseColor].uvSet, 0u);
    EXPECT_EQ(model.warnings, std::vector<std::string>{"Texturas que pediam um terceiro conjunto "
                                                       "de coordenadas ficaram no primeiro."});
}

TEST(FbxImport, ANameWithANulByteNamesNoFile) {
    // The system would read "t.png" where every check saw the whole name.
    test::TempDir dir;
    // This file gives the test its force: a system call that stopped at the NUL would open it and
    // the slot would be filled.
    ASSERT_TRUE(test::WriteFileBytes(dir / "t.png", test::SolidPng(2, 2, 1, 2, 3, 255)));
    const std::string objects =
        fx::Geometry(10, "Cubo", fx::kCubePoints, fx::kCubeQuads) + fx::Model(20, "Cubo") +
        fx::Object("Material", 40, "M", "") +
        fx::Object("Texture", 51, "t", "", "",
                   "\t\tRelativeFilename: \"t.png" + std::string(1, '\0') + "/../y.png\"\n");
    const std::string links =
        fx::OO(10, 20) + fx::OO(20, 0) + fx::OO(40, 20) + fx::OP(51, 40, "DiffuseColor");
    ImportedModel model;
    std::string error;
    ASSERT_TRUE(fx::Import(dir / "m.fbx", fx::Document(objects, links), model, error)) << error;
    EXPECT_EQ(model.materials[0].surface.slots[SlotBaseColor].texture, -1);
    EXPECT_TRUE(model.textures.empty());
    EXPECT_EQ(model.warnings.size(), 1u);
}

TEST(FbxImport, TexturesOfAnUnpackedArchiveStayInside) {
    test::TempDir dir;
    const std::string png = test::SolidPng(2, 2, 1, 2, 3, 255);
    ASSERT_TRUE(test::WriteFileBytes(dir / "fora.png", png));
    ASSERT_TRUE(test::WriteFileBytes(dir / "pacote" / "dentro.png", png));
    const std::string absolute = (dir / "fora.png").string();
    // Textures 51 and 52 lead to the same outside file, once by climbing out with .. and once by
    // an absolute path; 53 stays in the folder.
    std::string objects =
        fx::Geometry(10, "Cubo", fx::kCubePoints, fx::kCubeQuads) + fx::Model(20, "Cubo") +
        fx::Object("Material", 40, "M", "") +
        fx::Object("Texture", 51, "a", "", "", "\t\tRelativeFilename: \"../fora.png\"\n") +
        fx::Object("Texture", 52, "b", "", "", "\t\tFileName: \"" + absolute + "\"\n") +
        fx::Object("Texture", 53, "c", "", "", "\t\tRelativeFilename: \"dentro.png\"\n");
    const std::string links = fx::OO(10, 20) + fx::OO(20, 0) + fx::OO(40, 20) +
                              fx::OP(51, 40, "DiffuseColor") + fx::OP(52, 40, "EmissiveColor") +
                              fx::OP(53, 40, "NormalMap");
    for (const bool fromZip : {false, true}) {
        ImportedModel model;
        // Setting unpacked marks the model as coming from an archive and gives the folder its
        // textures may not leave.
        if (fromZip) model.unpacked = dir / "pacote";
        std::string error;
        ASSERT_TRUE(
            fx::Import(dir / "pacote" / "m.fbx", fx::Document(objects, links), model, error))
            << error;
        const SurfaceMaterial& s = model.materials[0].surface;
        // Both outside paths work for a model opened from a folder and are refused for one from an
        // archive, where they leave a warning instead.
        EXPECT_EQ(s.slots[SlotBaseColor].texture >= 0, !fromZip);
        EXPECT_EQ(s.slots[SlotEmissive].texture >= 0, !fromZip);
        EXPECT_GE(s.slots[SlotNormal].texture, 0);
        EXPECT_EQ(model.warnings.empty(), !fromZip);
        model.unpacked.clear();  // the folder belongs to the test
    }
}

TEST(FbxImport, FromAZipTheTextureComesFromTheArchiveOnly) {
    // Blender wrote the texture's absolute path on the machine that made the
    // fixture; from an archive that path must not be followed.
    test::TempDir dir;
    // Keeps the run away from the user's real runtime folder; the substitute is created before the
    // import.
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir / "run").string()};
    std::filesystem::create_directories(dir / "run");
    const std::string fbx = test::ReadFileBytes(kData / "cubos.fbx");
    const std::string png = test::ReadFileBytes(kData / "tijolo.png");
    for (const bool withTexture : {true, false}) {
        std::vector<test::ZipItem> items = {{"arte/cubos.fbx", fbx, 0}};
        // The second round leaves the image out, although it still exists in kData: it must be
        // reported as unreadable rather than fetched from outside the archive.
        if (withTexture) items.push_back({"arte/tijolo.png", png, 0});
        ASSERT_TRUE(test::WriteFileBytes(dir / "pacote.zip", test::BuildZip(items)));
        ImportedModel model;
        std::string error;
        ASSERT_TRUE(ImportModel({dir / "pacote.zip"}, model, error)) << error;
        EXPECT_EQ(model.meshes.size(), 3u);
        if (withTexture) {
            ASSERT_EQ(model.textures.size(), 1u);
            EXPECT_TRUE(import_detail::InsideFolder(model.textures[0].file, model.unpacked));
            EXPECT_TRUE(model.warnings.empty());
        } else {
            EXPECT_TRUE(model.textures.empty());
            ASSERT_EQ(model.warnings.size(), 1u);
            EXPECT_EQ(model.warnings[0].rfind("Texturas que não puderam ser lidas: ", 0), 0u);
        }
    }
}

TEST(FbxImport, TransformChainPivotsAndGeometricOffset) {
    // A parent turned 90 degrees about y holds a child with a rotation pivot,
    // pre-rotation and a geometric offset; the quad's corners land where the
    // composed chain puts them.
    const std::vector<double> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::string objects =
        fx::Geometry(10, "Quadro", quad, {0, 1, 2, -4}) +
        fx::Model(20, "Pai", fx::P("Lcl Rotation", "0,90,0") + fx::P("Lcl Translation", "5,0,0")) +
        fx::Model(21, "Filho",
                  fx::P("RotationPivot", "1,0,0") + fx::P("Lcl Rotation", "0,0,90") +
                      fx::P("GeometricTranslation", "0,0,2"));
    const std::string links = fx::OO(10, 21) + fx::OO(21, 20) + fx::OO(20, 0);
    ImportedModel model;
    std::string error;
    ASSERT_TRUE(fx::Import("m.fbx", fx::Document(objects, links), model, error)) << error;
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.meshes[0].name, "Filho");
    // Child: p + (0,0,2), turned 90 about z around (1,0,0): (x,y,z) -> (1 - y, x - 1, z + 2).
    // Parent: turned 90 about y, (x,y,z) -> (z, y, -x), then moved by (5,0,0).
    // Corner (0,0,0): child (1,-1,2), parent (2+5, -1, -1).
    ExpectBox(model.meshes[0], {7, -1, -1, 7, 0, 0});
}

// A damaged assimp file whose up axis holds 46186158000 and that has no
// objects: its axes are the identity, its unit the format's centimetre, and it
// reads as a file with nothing in it.
TEST(FbxImport, AnAxisFarOutOfRangeIsNoAxis) {
    const std::string bytes = test::ReadFileBytes(kData / "eixo_fora_do_intervalo.fbx");
    fbx::Document document;
    std::string error;
    ASSERT_TRUE(fbx::ParseDocument(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size(), document, error))
        << error;
    const fbx::Matrix4 root = fbx::Scene(document).RootTransform();
    // Entries 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix: three scales of 0.01 for
    // centimetres and the closing 1.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(root[k], k % 5 == 0 ? (k == 15 ? 1.0 : 0.01) : 0.0);

    ImportedModel model;
    EXPECT_TRUE(ImportFile(kData / "eixo_fora_do_intervalo.fbx", model, error)) << error;
    EXPECT_TRUE(model.meshes.empty());
}

TEST(FbxImport, CountsSkinsAndAnimationsAndRefusesDamage) {
    const std::string objects = fx::Geometry(10, "Cubo", fx::kCubePoints, fx::kCubeQuads) +
                                fx::Model(20, "Cubo") + fx::Object("Deformer", 60, "Pele", "Skin") +
                                fx::Object("Deformer", 61, "Osso", "Cluster") +
                                fx::Object("AnimationStack", 70, "Andar", "") +
                                fx::Object("AnimationStack", 71, "Correr", "");
    // The cluster hangs on the skin and the skin on the geometry. The two deformers count as one
    // skeleton, since the cluster is part of the skin.
    const std::string links = fx::OO(10, 20) + fx::OO(20, 0) + fx::OO(60, 10) + fx::OO(61, 60);
    ImportedModel model;
    std::string error;
    ASSERT_TRUE(fx::Import("m.fbx", fx::Document(objects, links), model, error)) << error;
    EXPECT_EQ(model.skeletons, 1);
    EXPECT_EQ(model.animations, 2);
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_TRUE(model.meshes[0].skinned);

    // A face that is one huge polygon, repeated by enough nodes to pass 50 million.
    std::vector<double> ring;
    // The last index closes the ring as a complement, -60000 for point 59999. The face gives 59998
    // triangles, too few to be refused on its own; under 900 nodes it comes to 53998200, so the
    // limit must count each placement.
    for (int i = 0; i < 60000; ++i) ring.push_back(i + 1 == 60000 ? -60000 : i);
    std::string many = fx::Geometry(10, "Anel", std::vector<double>(60000 * 3, 0.0), ring);
    std::string manyLinks;
    for (int n = 0; n < 900; ++n) {
        many += fx::Model(1000 + n, "N");
        manyLinks += fx::OO(10, 1000 + n);
    }
    // In the third case the version bytes E8 1C 00 00 say 7400, and only four bytes follow where a
    // narrow record header needs 13. The last case is well-formed text and fails on the size of
    // its geometry.
    const struct {
        std::string text;
        const char* problem;
    } refused[] = {
        {"", "o arquivo está vazio"},
        {"; FBX 6.1.0 project file\nFBXHeaderExtension: {\n FBXVersion: 6100\n}\n",
         "a versão 6100 do formato não é lida (só FBX 7, binário ou texto)"},
        {std::string("Kaydara FBX Binary  \0\x1a\0", 23) + std::string("\xe8\x1c\0\0", 4) +
             std::string("\x40\0\0\0", 4),
         "um registro está cortado"},
        {fx::Document(many, manyLinks), "as malhas passam de 50 milhões de triângulos"},
    };
    for (const auto& c : refused) {
        ImportedModel untouched;
        // error is shared by the loop, so a message left from the case before must not pass for
        // this one's.
        error.clear();
        EXPECT_FALSE(fx::Import("/x/quebrado.fbx", c.text, untouched, error));
        EXPECT_EQ(error,
                  "Não foi possível ler quebrado.fbx como FBX: " + std::string(c.problem) + ".");
        // The model must come out of a refused import as empty as it went in, with no half-read
        // meshes, materials or textures.
        EXPECT_TRUE(untouched.meshes.empty() && untouched.materials.empty() &&
                    untouched.textures.empty());
    }
}

}  // namespace
}  // namespace quorin::core
