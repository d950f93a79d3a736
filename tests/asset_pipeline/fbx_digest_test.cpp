// The imported meshes of a set of FBX files, reduced to one digest each: any
// change of a single output bit (a corner order, a rounding, a winding, a part
// split) shows here. The files cover the reader's paths: binary and text
// documents, triangles, convex and concave quads, larger faces, faces on
// missing points, every layer mapping, materials per face, mirrored nodes and
// missing normals. When an output change is intended, the new digests are
// printed by the failing checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_pipeline/fbx_import.h"
#include "asset_pipeline/import_model.h"
#include "tests/asset_pipeline/fbx_text.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fx = test::fbx_text;

const std::filesystem::path kData = std::filesystem::path(QUORIN_TEST_DATA_DIR) / "fbx";

class Digest {
public:
    void Bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash_ = (hash_ ^ p[i]) * 0x100000001b3ull;
        }
    }
    template <typename T>
    void Array(const std::vector<T>& values) {
        const std::uint64_t size = values.size();
        Bytes(&size, sizeof size);
        if (!values.empty()) Bytes(values.data(), values.size() * sizeof(T));
    }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

std::uint64_t DigestOf(const ImportedModel& model) {
    Digest d;
    for (const ImportedMesh& mesh : model.meshes) {
        d.Bytes(mesh.name.data(), mesh.name.size());
        d.Bytes(&mesh.material, sizeof mesh.material);
        d.Array(mesh.positions);
        d.Array(mesh.normals);
        d.Array(mesh.uv0);
        d.Array(mesh.uv1);
        d.Array(mesh.tangents);
        d.Array(mesh.colors);
        d.Array(mesh.indices);
        const std::uint8_t skinned = mesh.skinned ? 1 : 0;
        d.Bytes(&skinned, 1);
    }
    for (const ImportedMaterial& material : model.materials) {
        d.Bytes(material.name.data(), material.name.size());
    }
    return d.Value();
}

// A text file meant to reach every corner path: faces of 3 to 6 corners,
// convex and concave, one on a point that does not exist; normals, tangents,
// binormals, UVs and colours in different mappings and references; two
// materials by face; one node mirrored and turned, the other a plain instance
// of the same geometry; a second geometry without normals.
std::string MixedFile() {
    const std::vector<double> points = {
        0, 0, 0, 2, 0, 0,   2,   1,   0, 1, 1, 0, 1, 2, 0, 0, 2, 0,  // L outline
        3, 0, 0, 4, 0, 0,   4,   1,   1, 3, 1, 1,                    // convex quad
        5, 0, 0, 7, 0, 0,   6,   0.2, 0, 6, 2, 0,                    // dart (concave quad)
        8, 0, 0, 9, 0, 0.5, 8.5, 1,   0};                            // triangle
    // L hexagon, convex quad, dart quad, triangle, a face on point 40, a pentagon.
    const std::vector<double> polygons = {0,   1,  2,  3,   4, -6, 6,  7, 8, -10, 10, 11, 12,
                                          -14, 14, 15, -17, 0, 40, -2, 6, 7, 8,   9,  -1};
    const std::size_t corners = polygons.size();
    std::vector<double> uv, uvIndex;
    for (std::size_t k = 0; k < 7; ++k) {
        uv.push_back(static_cast<double>(k) * 0.125);
        uv.push_back(1.0 - static_cast<double>(k) * 0.0625);
    }
    for (std::size_t c = 0; c < corners; ++c) uvIndex.push_back(static_cast<double>(c * 3 % 7));
    std::vector<double> normals;
    for (std::size_t c = 0; c < corners; ++c) {
        normals.push_back(0.1 * static_cast<double>(c % 3));
        normals.push_back(0.2);
        normals.push_back(1.0);
    }
    const std::vector<double> colors = {1,   0,   0,   1, 0,   1,   0,   0.5, 0, 0, 1, 0.25,
                                        0.5, 0.5, 0.5, 1, 0.2, 0.4, 0.6, 0.8, 1, 1, 1, 1};
    const std::string layers =
        fx::Layer("LayerElementNormal", 0, "ByPolygonVertex", "Normals", normals) +
        fx::Layer("LayerElementUV", 0, "ByPolygonVertex", "UV", uv, "UVIndex", uvIndex, "mapa") +
        fx::Layer("LayerElementUV", 1, "ByVertice", "UV",
                  std::vector<double>(points.size() / 3 * 2, 0.375)) +
        fx::Layer("LayerElementTangent", 0, "ByVertice", "Tangents",
                  std::vector<double>(points.size(), 0.5)) +
        fx::Layer("LayerElementBinormal", 0, "ByPolygonVertex", "Binormals", normals) +
        fx::Layer("LayerElementColor", 0, "ByPolygon", "Colors", colors) +
        fx::Layer("LayerElementMaterial", 0, "ByPolygon", "Materials", {0, 1, 1, 0, 0, 1});
    const std::string turned =
        fx::P("Lcl Rotation", "10,20,30") + fx::P("Lcl Scaling", "-1,2,0.5") +
        fx::P("Lcl Translation", "1,-2,3") + fx::P("RotationOrder", "4", "enum");
    std::string objects = fx::Geometry(10, "Misto", points, polygons, layers) +
                          fx::Model(20, "Espelhado", turned) + fx::Model(21, "Simples");
    std::string links = fx::OO(10, 20) + fx::OO(10, 21) + fx::OO(20, 0) + fx::OO(21, 0);
    for (int m = 0; m < 2; ++m) {
        objects += fx::Object("Material", 30 + m, "M" + std::to_string(m), "");
        links += fx::OO(30 + m, 20) + fx::OO(30 + m, 21);
    }
    // A second geometry without normals: smooth ones are made.
    objects += fx::Geometry(11, "SemNormais", fx::kCubePoints, fx::kCubeQuads) +
               fx::Model(22, "Cubo", fx::P("Lcl Scaling", "1,1,-1"));
    links += fx::OO(11, 22) + fx::OO(22, 0);
    return fx::Document(objects, links,
                        fx::P("UnitScaleFactor", "2.5", "double") + fx::P("UpAxis", "2", "int") +
                            fx::P("FrontAxis", "1", "int"));
}

TEST(FbxDigest, ImportedMeshesKeepTheirExactBytes) {
    struct Case {
        const char* file;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"cubos.fbx", 5570764065498313792ull},        {"cubos_largo.fbx", 8821052848162198790ull},
        {"cubos_texto.fbx", 17923047561688018693ull}, {"embutida.fbx", 15845943254655009391ull},
        {"misto.fbx", 6374948392201481580ull},
    };
    for (const Case& c : cases) {
        ImportedModel model;
        std::string error;
        bool read = false;
        if (std::string(c.file) == "misto.fbx") {
            read = fx::Import(c.file, MixedFile(), model, error);
        } else {
            const std::string bytes = test::ReadFileBytes(kData / c.file);
            const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
            read = import_detail::ImportFbx(kData / c.file, data, model, error);
        }
        ASSERT_TRUE(read) << c.file << ": " << error;
        ASSERT_FALSE(model.meshes.empty()) << c.file;
        EXPECT_EQ(DigestOf(model), c.digest) << c.file;
    }
}

}  // namespace
}  // namespace quorin::core
