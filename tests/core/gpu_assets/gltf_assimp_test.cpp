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
#include "tests/core/gpu_assets/triangle_compare.h"

using namespace quorin::core;
using quorin::test::GltfFixture;

namespace {

using quorin::test::Triangle;

// The triangles are collected into their own list before ReleaseModel, so the result does not
// depend on the model's arrays.
std::vector<Triangle> Ours(const std::string& text) {
    Model model = detail::ReadGltfModelBytes(reinterpret_cast<const unsigned char*>(text.data()),
                                             text.size(), "peer.gltf", false);
    std::vector<Triangle> out = quorin::test::ModelTriangles(model);
    ReleaseModel(model, 0);
    return out;
}

// The buffer has no file name, so the "gltf" hint tells assimp which format to expect. The
// importer owns the scene, so the triangles must be taken while it is in scope. A failed import
// records a test failure and returns an empty list.
std::vector<Triangle> Peer(const std::string& text) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(
        text.data(), text.size(), aiProcess_PreTransformVertices | aiProcess_Triangulate, "gltf");
    std::vector<Triangle> out;
    if (scene == nullptr) {
        ADD_FAILURE() << importer.GetErrorString();
        return out;
    }
    return quorin::test::SceneTriangles(*scene);
}

}  // namespace

// Mesh 0 has two triangles and hangs on nodes 0 and 1; mesh 1 has one and hangs on nodes 2 and 3.
// That makes 2 × 2 + 2 × 1 = 6 triangles.
TEST(GltfAgainstAssimp, BakedTrianglesMatch) {
    GltfFixture f;
    const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<float> tri = {0, 0, 0, 0, 0, 2, 2, 0, 0};
    const int pos = f.Data(quad, 5126, 4, "VEC3");
    const int idx = f.Data(std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}, 5123, 6, "SCALAR");
    const int pos2 = f.Data(tri, 5126, 3, "VEC3");
    const int idx32 = f.Data(std::vector<std::uint32_t>{2, 1, 0}, 5125, 3, "SCALAR");
    auto n = [](int v) { return std::to_string(v); };
    // Node 0 turns 45° about y (sin and cos of 22.5°), and its children 1 and 2 inherit that turn
    // and the uneven scale. The matrix is listed column by column: a quarter turn about z, then a
    // move by (5, 6, 7).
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
    // The fixed count keeps two empty lists from passing as equal, and the size match keeps the
    // loop inside both.
    ASSERT_EQ(ours.size(), 6u);
    ASSERT_EQ(ours.size(), peer.size());
    for (std::size_t t = 0; t < ours.size(); ++t) {
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(ours[t][i], peer[t][i], 1e-4f) << "triangle " << t;
    }
}
