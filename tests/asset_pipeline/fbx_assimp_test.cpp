// Our FBX import against assimp's on the same files: triangle counts, the
// box of every position, and for a scene that uses the whole node transform
// chain the very corner positions. assimp leaves the file's unit as it is, so
// its numbers are ours times 100 / the file's unit scale.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <array>
#include <assimp/Importer.hpp>
#include <cmath>
#include <vector>

#include "asset_pipeline/fbx_import.h"
#include "tests/asset_pipeline/fbx_text.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fx = test::fbx_text;

struct Summary {
    std::size_t triangles = 0;
    std::array<double, 6> box = {1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
    std::vector<std::array<double, 3>> corners;  // distinct positions

    void Add(double x, double y, double z) {
        const std::array<double, 3> p = {x, y, z};
        for (int k = 0; k < 3; ++k) {
            box[k] = std::min(box[k], p[k]);
            box[3 + k] = std::max(box[3 + k], p[k]);
        }
        if (Near(p, 1e-6) == nullptr) corners.push_back(p);
    }
    const std::array<double, 3>* Near(const std::array<double, 3>& p, double tolerance) const {
        for (const auto& c : corners) {
            if (std::fabs(c[0] - p[0]) <= tolerance && std::fabs(c[1] - p[1]) <= tolerance &&
                std::fabs(c[2] - p[2]) <= tolerance) {
                return &c;
            }
        }
        return nullptr;
    }
};

// assimp works in floats: positions agree to about 1e-5.
void ExpectSameCorners(const Summary& ours, const Summary& theirs) {
    EXPECT_EQ(ours.corners.size(), theirs.corners.size());
    for (const auto& c : ours.corners) {
        EXPECT_NE(theirs.Near(c, 1e-4), nullptr) << c[0] << " " << c[1] << " " << c[2];
    }
    for (const auto& c : theirs.corners) {
        EXPECT_NE(ours.Near(c, 1e-4), nullptr) << c[0] << " " << c[1] << " " << c[2];
    }
}

Summary Assimp(const std::filesystem::path& file) {
    Assimp::Importer importer;
    const aiScene* scene =
        importer.ReadFile(file.string(), aiProcess_Triangulate | aiProcess_PreTransformVertices);
    Summary summary;
    EXPECT_NE(scene, nullptr) << importer.GetErrorString();
    if (scene == nullptr) return summary;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        summary.triangles += mesh->mNumFaces;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            summary.Add(mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z);
        }
    }
    return summary;
}

Summary Ours(const std::filesystem::path& file, double scale) {
    const std::string bytes = test::ReadFileBytes(file);
    ImportedModel model;
    std::string error;
    EXPECT_TRUE(import_detail::ImportFbx(file, {bytes.begin(), bytes.end()}, model, error))
        << error;
    Summary summary;
    for (const ImportedMesh& mesh : model.meshes) {
        summary.triangles += mesh.indices.size() / 3;
        for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
            summary.Add(mesh.positions[i] * scale, mesh.positions[i + 1] * scale,
                        mesh.positions[i + 2] * scale);
        }
    }
    return summary;
}

TEST(FbxAgainstAssimp, FixturesGiveTheSameTrianglesAndBounds) {
    const std::filesystem::path data = std::filesystem::path(QUORIN_TEST_DATA_DIR) / "fbx";
    // assimp 5.2 cannot read its own 64-bit binary export, so that one is compared
    // through the other two in the import test.
    for (const char* file : {"cubos.fbx", "cubos_texto.fbx", "embutida.fbx"}) {
        SCOPED_TRACE(file);
        const Summary theirs = Assimp(data / file);
        const Summary ours = Ours(data / file, 100.0);  // the files are in centimetres
        EXPECT_EQ(ours.triangles, theirs.triangles);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(ours.box[k], theirs.box[k], 1e-3) << k;
    }
}

TEST(FbxAgainstAssimp, WholeTransformChainPlacesEveryCorner) {
    // Every link of the chain differs from its identity, on two children and
    // their parent. assimp turns a geometric rotation in the node's rotation
    // order where the format's own convention (kept here) is always X, Y, Z, so
    // the child with a geometric rotation keeps the default order.
    const std::string chain =
        fx::P("Lcl Translation", "1,2,3") + fx::P("Lcl Rotation", "10,20,30") +
        fx::P("Lcl Scaling", "1.5,0.5,2") + fx::P("RotationOrder", "4", "enum") +
        fx::P("PreRotation", "-15,5,25") + fx::P("PostRotation", "7,-12,3") +
        fx::P("RotationOffset", "0.5,-0.25,1") + fx::P("RotationPivot", "0.2,0.4,-0.6") +
        fx::P("ScalingOffset", "-0.3,0.1,0.2") + fx::P("ScalingPivot", "0.7,-0.2,0.1") +
        fx::P("GeometricTranslation", "0.1,0.2,0.3") + fx::P("GeometricScaling", "2,1,0.5");
    const std::string geometric =
        fx::P("Lcl Translation", "3,0,0") + fx::P("Lcl Rotation", "-30,15,60") +
        fx::P("GeometricTranslation", "0.5,0,-0.5") + fx::P("GeometricRotation", "30,0,-45") +
        fx::P("GeometricScaling", "1,3,1");
    const std::string parent = fx::P("Lcl Translation", "-4,0,1") +
                               fx::P("Lcl Rotation", "0,45,-20") +
                               fx::P("RotationOrder", "2", "enum") + fx::P("Lcl Scaling", "2,2,2") +
                               fx::P("RotationPivot", "1,1,0");
    const std::string text = fx::Document(
        fx::Geometry(10, "Cubo", fx::kCubePoints, fx::kCubeQuads) + fx::Model(20, "Pai", parent) +
            fx::Model(21, "Filho", chain) + fx::Model(22, "Irmao", geometric),
        fx::OO(10, 21) + fx::OO(10, 22) + fx::OO(21, 20) + fx::OO(22, 20) + fx::OO(20, 0));
    test::TempDir dir;
    ASSERT_TRUE(test::WriteFileBytes(dir / "cadeia.fbx", text));
    const Summary theirs = Assimp(dir / "cadeia.fbx");
    const Summary ours = Ours(dir / "cadeia.fbx", 1.0);  // the file is in metres
    EXPECT_EQ(ours.triangles, 24u);
    EXPECT_EQ(ours.triangles, theirs.triangles);
    EXPECT_EQ(ours.corners.size(), 16u);
    ExpectSameCorners(ours, theirs);
}

}  // namespace
}  // namespace quorin::core
