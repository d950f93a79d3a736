// Our glTF reading against assimp's import of the same files (vertices
// pre-transformed into model space): the world-space triangles must match.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <assimp/Importer.hpp>
#include <cmath>
#include <string>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/gltf_reader.h"
#include "tests/core/gpu_assets/gltf_fixture.h"

using namespace quorin::core;
using quorin::test::GltfFixture;

namespace {

using Triangle = std::array<float, 9>;

// Starts each triangle at its smallest corner (winding kept), then sorts.
std::vector<Triangle> Canonical(std::vector<Triangle> triangles) {
    for (Triangle& t : triangles) {
        int first = 0;
        for (int k = 1; k < 3; ++k) {
            if (std::lexicographical_compare(t.begin() + 3 * k, t.begin() + 3 * k + 3,
                                             t.begin() + 3 * first, t.begin() + 3 * first + 3))
                first = k;
        }
        Triangle r;
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) r[3 * k + c] = t[3 * ((first + k) % 3) + c];
        t = r;
    }
    // Rounded keys so both sides sort alike despite last-bit differences.
    std::sort(triangles.begin(), triangles.end(), [](const Triangle& a, const Triangle& b) {
        for (int i = 0; i < 9; ++i) {
            const float x = std::round(a[i] * 1000.0f), y = std::round(b[i] * 1000.0f);
            if (x != y) return x < y;
        }
        return false;
    });
    return triangles;
}

std::vector<Triangle> Ours(const std::string& text) {
    Model model = detail::ReadGltfModelBytes(reinterpret_cast<const unsigned char*>(text.data()),
                                             text.size(), "peer.gltf", false);
    std::vector<Triangle> out;
    for (int m = 0; m < model.meshCount; ++m) {
        const Mesh& mesh = model.meshes[m];
        for (int t = 0; t < mesh.triangleCount; ++t) {
            Triangle tri;
            for (int k = 0; k < 3; ++k) {
                const int v = mesh.indices != nullptr ? mesh.indices[3 * t + k] : 3 * t + k;
                for (int c = 0; c < 3; ++c) tri[3 * k + c] = mesh.vertices[3 * v + c];
            }
            out.push_back(tri);
        }
    }
    ReleaseModel(model, 0);
    return Canonical(out);
}

std::vector<Triangle> Peer(const std::string& text) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(
        text.data(), text.size(), aiProcess_PreTransformVertices | aiProcess_Triangulate, "gltf");
    std::vector<Triangle> out;
    if (scene == nullptr) {
        ADD_FAILURE() << importer.GetErrorString();
        return out;
    }
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3) continue;
            Triangle tri;
            for (int k = 0; k < 3; ++k) {
                const aiVector3D& p = mesh->mVertices[face.mIndices[k]];
                tri[3 * k] = p.x;
                tri[3 * k + 1] = p.y;
                tri[3 * k + 2] = p.z;
            }
            out.push_back(tri);
        }
    }
    return Canonical(out);
}

}  // namespace

TEST(GltfAgainstAssimp, BakedTrianglesMatch) {
    GltfFixture f;
    const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<float> tri = {0, 0, 0, 0, 0, 2, 2, 0, 0};
    const int pos = f.Data(quad, 5126, 4, "VEC3");
    const int idx = f.Data(std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}, 5123, 6, "SCALAR");
    const int pos2 = f.Data(tri, 5126, 3, "VEC3");
    const int idx32 = f.Data(std::vector<std::uint32_t>{2, 1, 0}, 5125, 3, "SCALAR");
    auto n = [](int v) { return std::to_string(v); };
    const std::string text = f.Text(
        "\"scene\":0,\"scenes\":[{\"nodes\":[0,3]}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" +
        n(pos) + "},\"indices\":" + n(idx) + "}]},{\"primitives\":[{\"attributes\":{\"POSITION\":" +
        n(pos2) + "},\"indices\":" + n(idx32) +
        "}]}],"
        "\"nodes\":[{\"translation\":[3,0,-1],\"rotation\":[0,0.38268343,0,0.92387953],"
        "\"scale\":[2,1,0.5],\"mesh\":0,\"children\":[1,2]},"
        "{\"translation\":[0,4,0],\"mesh\":0},"
        "{\"matrix\":[0,1,0,0,-1,0,0,0,0,0,1,0,5,6,7,1],\"mesh\":1},"
        "{\"mesh\":1,\"translation\":[-2,0,0]}]");
    const std::vector<Triangle> ours = Ours(text);
    const std::vector<Triangle> peer = Peer(text);
    ASSERT_EQ(ours.size(), 6u);
    ASSERT_EQ(ours.size(), peer.size());
    for (std::size_t t = 0; t < ours.size(); ++t) {
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(ours[t][i], peer[t][i], 1e-4f) << "triangle " << t;
    }
}
