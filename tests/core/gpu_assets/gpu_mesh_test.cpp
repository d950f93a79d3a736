// GPU meshes on a real context (a hidden SDL window with an OpenGL 3.3 core
// context; Mesa's software renderer under Xvfb in CI), and GPU releases made
// from worker threads.
#include "core/gpu_assets/gpu_mesh.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/model.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "tests/core/gpu_assets/gltf_fixture.h"
#include "tests/core/render/gl_support.h"
#include "tests/support/test_support.h"

using namespace quorin::core;

namespace {

// Suppression text in LeakSanitizer's format, one leak:pattern entry per line. A leak is dropped
// from the report when its allocation stack matches a pattern, here the D-Bus library or Mesa's
// software driver.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

// The variable exists only so that the registration runs during static initialisation, before the
// tests start. GoogleTest takes ownership of the environment, so nothing here deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

Geometry Triangles(int count, float sway) {
    Geometry g;
    for (int i = 0; i < 3 * count; ++i) {
        Vertex v;
        v.position = {static_cast<float>(i), static_cast<float>(i % 3), 0.5f};
        v.normal = {0, 1, 0};
        v.color = {10, 20, 30, 255};
        v.texcoord = {0.25f, 0.75f};
        v.sway = sway * static_cast<float>(i);
        g.vertices.push_back(v);
    }
    return g;
}

}  // namespace

TEST(GpuMesh, UpdateRewritesInPlaceOnlyForTheSameLayout) {
    REQUIRE_CONTEXT();
    DeviceScope scope(Device::Graphics);
    GpuMesh gpu;
    Geometry g = Triangles(2, 1.0f);
    gpu.Update(g, true);
    ASSERT_NE(gpu.mesh.vaoId, 0u);
    EXPECT_EQ(gpu.session, scope.session());
    EXPECT_EQ(gpu.mesh.triangleCount, 2);
    // The flag tells whether the geometry brought second coordinates of its own, so it stays false
    // although the mesh has a texcoords2 array for the wind.
    EXPECT_FALSE(gpu.hasTexcoords2);
    EXPECT_EQ(gpu.mesh.tangents, nullptr);
    // The wind weight rides in the second coordinate; the box widens by it
    // across x and z only.
    EXPECT_FLOAT_EQ(gpu.mesh.texcoords2[2 * 4], 4.0f);
    // Two floats a vertex: elements 8 and 9 belong to vertex 4, whose sway is 4; the unused half
    // is zero.
    EXPECT_FLOAT_EQ(gpu.mesh.texcoords2[2 * 4 + 1], 0.0f);
    // The largest sway is 5, so the margin is 0.39477083 * 5, about 1.974: x reaches about 6.974
    // and z falls to about -1.474, while y keeps its plain maximum of 2.
    EXPECT_FLOAT_EQ(gpu.bounds.max.x, 5.0f + 0.39477083f * 5.0f);
    EXPECT_FLOAT_EQ(gpu.bounds.min.z, 0.5f - 0.39477083f * 5.0f);
    EXPECT_FLOAT_EQ(gpu.bounds.max.y, 2.0f);

    // Same count and attribute set: the same GPU objects, new contents.
    const unsigned vao = gpu.mesh.vaoId;
    const float* positions = gpu.mesh.vertices;
    g.vertices[0].position.x = -3.0f;
    // The counts cover the whole device and keep growing, so the checks below compare against this
    // snapshot rather than against fixed totals.
    const DeviceReleaseCounts before = DeviceMetrics(Device::Graphics);
    gpu.Update(g, true);
    EXPECT_EQ(gpu.mesh.vaoId, vao);
    EXPECT_EQ(gpu.mesh.vertices, positions);
    EXPECT_FLOAT_EQ(gpu.mesh.vertices[0], -3.0f);
    // An unchanged count shows that no old mesh was released, which a rebuild would have added.
    EXPECT_EQ(DeviceMetrics(Device::Graphics).immediate, before.immediate);

    // A short tangent list is ignored; a full one, or a new count, rebuilds.
    g.tangents.assign(g.vertices.size() - 1, Vector4{1, 0, 0, 1});
    gpu.Update(g, true);
    EXPECT_EQ(gpu.mesh.tangents, nullptr);
    EXPECT_EQ(DeviceMetrics(Device::Graphics).immediate, before.immediate);
    // The sixth tangent completes the list for six vertices. Its w of -1 differs from the others,
    // so element 4 * 5 + 3 proves that the last entry arrived.
    g.tangents.push_back(Vector4{1, 0, 0, -1});
    gpu.Update(g, true);
    ASSERT_NE(gpu.mesh.tangents, nullptr);
    EXPECT_FLOAT_EQ(gpu.mesh.tangents[4 * 5 + 3], -1.0f);
    EXPECT_EQ(DeviceMetrics(Device::Graphics).immediate, before.immediate + 1);

    // With sway, vertex 0 would hold 0 in both halves; reading 0.125 back shows that the
    // geometry's own coordinates take the place of the wind weight.
    g.texcoords2.assign(g.vertices.size(), Vector2{0.5f, 0.125f});
    gpu.Update(g, false);
    EXPECT_TRUE(gpu.hasTexcoords2);
    EXPECT_FLOAT_EQ(gpu.mesh.texcoords2[1], 0.125f);
    EXPECT_EQ(DeviceMetrics(Device::Graphics).immediate, before.immediate + 2);

    // Fill rewrites the CPU arrays only.
    g.vertices[1].color = {1, 2, 3, 4};
    gpu.Fill(g);
    // Colours take four bytes a vertex, so element 7 is the alpha of vertex 1.
    EXPECT_EQ(gpu.mesh.colors[4 + 3], 4);

    // An empty geometry drops the GPU objects and clears the session along with them.
    gpu.Update(Geometry{}, true);
    EXPECT_EQ(gpu.mesh.vaoId, 0u);
    EXPECT_EQ(gpu.session, 0u);
}

TEST(GpuMesh, IndexedMeshesUseThePoolUnlessDynamicAndAreNeverRewritten) {
    REQUIRE_CONTEXT();
    DeviceScope scope(Device::Graphics);
    const Geometry g = Triangles(2, 0.0f);
    IndexedGeometry indexed;
    indexed.vertices = g.vertices;
    // Six indices make two triangles, the same count as the plain list, though vertices 3 and 4 go
    // unused.
    indexed.indices = {0, 1, 2, 2, 1, 5};

    GpuMesh pooled;
    pooled.UpdateIndexed(indexed, false);
    EXPECT_NE(pooled.mesh.pool, 0);
    EXPECT_EQ(pooled.mesh.triangleCount, 2);
    // The CPU copy keeps the index as given, even for a mesh placed in the pool.
    EXPECT_EQ(pooled.mesh.indices[5], 5);
    EXPECT_EQ(pooled.session, scope.session());

    GpuMesh own;
    own.UpdateIndexed(indexed, true);
    EXPECT_EQ(own.mesh.pool, 0);
    ASSERT_NE(own.mesh.vaoId, 0u);
    // Same vertex count, but the index array forces a rebuild without one.
    own.Update(g, true);
    EXPECT_EQ(own.mesh.indices, nullptr);
    EXPECT_EQ(own.mesh.triangleCount, 2);

    // The vertices stay; an empty index list alone is enough to empty the mesh.
    indexed.indices.clear();
    own.UpdateIndexed(indexed, true);
    EXPECT_EQ(own.mesh.vaoId, 0u);
    EXPECT_EQ(own.session, 0u);
}

TEST(GpuMesh, ReleasesFromWorkersWaitForTheOwnerThread) {
    REQUIRE_CONTEXT();
    DeviceScope scope(Device::Graphics);
    // Sized once and not grown later, so the references the workers capture stay valid.
    std::vector<GpuMesh> meshes(4);
    for (GpuMesh& m : meshes) m.Update(Triangles(1, 0.0f), false);

    const DeviceReleaseCounts before = DeviceMetrics(Device::Graphics);
    std::vector<std::thread> workers;
    for (GpuMesh& m : meshes) {
        workers.emplace_back([&m] {
            // Moving into a local makes the worker the owner, so the destructor runs on that
            // thread.
            GpuMesh mine = std::move(m);
            // Dropped here, on the worker.
        });
    }
    // Joining first ensures that all four releases are queued before they are counted.
    for (std::thread& t : workers) t.join();
    DeviceReleaseCounts after = DeviceMetrics(Device::Graphics);
    EXPECT_EQ(after.queued - before.queued, 4u);
    // Pending is the present queue length, not a running total, so this also relies on an empty
    // queue at the start.
    EXPECT_EQ(after.pending, 4u);
    EXPECT_EQ(RunDeferredReleases(Device::Graphics), 4u);
    after = DeviceMetrics(Device::Graphics);
    EXPECT_EQ(after.deferred - before.deferred, 4u);
    EXPECT_EQ(after.pending, 0u);

    // The default texture and program are never destroyed.
    Texture defaultTexture{rhi::DefaultTextureId(), 1, 1, 1, 7};
    ReleaseTexture(defaultTexture, scope.session());
    EXPECT_NE(rhi::DefaultTextureId(), 0u);
    Shader defaultShader = rhi::DefaultProgram();
    // The returned Shader is a copy that shares its locs array with the default program. Releasing
    // the copy clears only its own pointer; a fresh copy must still carry this one.
    int* const sharedLocs = defaultShader.locs;
    ReleaseShader(defaultShader, scope.session());
    EXPECT_EQ(defaultShader.locs, nullptr);
    EXPECT_EQ(rhi::DefaultProgram().locs, sharedLocs);
    EXPECT_EQ(DeviceMetrics(Device::Graphics).immediate, after.immediate);
}

TEST(GpuModel, LoadsUploadsPosesAndReleasesFromAWorker) {
    REQUIRE_CONTEXT();
    DeviceScope scope(Device::Graphics);
    // One joint moving 3 m along z over one second; the triangle follows it.
    quorin::test::GltfFixture f;
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int pos = f.Data(positions, 5126, 3, "VEC3");
    // Four joint slots for each of three vertices, all naming joint 0; the weights below put the
    // full weight on the first slot.
    const int joints = f.Data(std::vector<unsigned char>(12, 0), 5121, 3, "VEC4");
    const int weights =
        f.Data(std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 5126, 3, "VEC4");
    const int times = f.Data(std::vector<float>{0, 1}, 5126, 2, "SCALAR");
    const int moves = f.Data(std::vector<float>{0, 0, 0, 0, 0, 3}, 5126, 2, "VEC3");
    auto n = [](int v) { return std::to_string(v); };
    const std::string text = f.Text(
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + n(pos) +
        ",\"JOINTS_0\":" + n(joints) + ",\"WEIGHTS_0\":" + n(weights) +
        "}}]}],\"nodes\":[{\"name\":\"j\"},{\"mesh\":0,\"skin\":0}],\"skins\":[{\"joints\":[0]}],"
        "\"animations\":[{\"samplers\":[{\"input\":" +
        n(times) + ",\"output\":" + n(moves) +
        "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"translation\"}}]}]");
    quorin::test::TempDir dir;
    // The upper-case extension makes the loader recognise the format whatever the case.
    const std::string path = (dir / "walker.GLTF").string();
    quorin::test::WriteFile(path, text);

    Model model = LoadModelFile(path.c_str());
    ASSERT_EQ(model.meshCount, 1);
    ASSERT_NE(model.meshes[0].vaoId, 0u);
    // The file defines no material, so the one counted here is supplied by the loader.
    EXPECT_EQ(model.materialCount, 1);
    EXPECT_TRUE(SkinsOnGpu(model));
    int count = 0;
    ModelAnimation* animations = LoadModelFileAnimations(path.c_str(), &count);
    ASSERT_EQ(count, 1);
    PoseModel(model, animations[0], 29);
    // Frames are 17 ms apart: frame 29 is at 0.493 s, so the joint has moved 3 * 0.493 = 1.479
    // along z. Element 2 is the z of vertex 0; element 3, the x of vertex 1, must not move.
    EXPECT_NEAR(model.meshes[0].animVertices[2], 3.0f * 29 * 17 / 1000, 1e-4f);
    EXPECT_NEAR(model.meshes[0].animVertices[3], 1.0f, 1e-5f);
    UnloadModelFileAnimations(animations, count);

    const DeviceReleaseCounts before = DeviceMetrics(Device::Graphics);
    std::thread worker([&model] { ReleaseModel(model, 0); });
    worker.join();
    EXPECT_EQ(model.meshes, nullptr);
    // The whole model is queued as one release, not one for each mesh or buffer.
    EXPECT_EQ(DeviceMetrics(Device::Graphics).queued, before.queued + 1);
    EXPECT_EQ(RunDeferredReleases(Device::Graphics), 1u);
}

TEST(GpuModel, ImagesLoadOnlyFromInsideTheModelFolder) {
    REQUIRE_CONTEXT();
    DeviceScope scope(Device::Graphics);
    quorin::test::TempDir dir;
    std::filesystem::create_directories(dir / "model");
    unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    const Image image{pixels, 2, 2, 1, 7};
    int size = 0;
    unsigned char* png = EncodeImage(image, ".png", &size);
    ASSERT_NE(png, nullptr);
    const std::vector<unsigned char> bytes(png, png + size);
    std::free(png);
    // The space in the name has to be matched by the %20 in the model's URI, so the loader must
    // decode it.
    quorin::test::WriteFile((dir / "model" / "in side.png").string(), bytes);
    quorin::test::WriteFile((dir / "outside.png").string(), bytes);

    quorin::test::GltfFixture f;
    const int pos = f.Data(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}, 5126, 3, "VEC3");
    const std::string text =
        f.Text("\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
               "},\"material\":0}]}],\"nodes\":[{\"mesh\":0}],"
               "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}},"
               "{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":1}}}],"
               "\"textures\":[{\"source\":0},{\"source\":1}],"
               "\"images\":[{\"uri\":\"in%20side.png\"},{\"uri\":\"../outside.png\"}]");
    const std::string path = (dir / "model" / "m.gltf").string();
    quorin::test::WriteFile(path, text);

    Model model = LoadModelFile(path.c_str());
    // The file's two materials follow a default one at index 0, hence three, with the file's own
    // at 1 and 2.
    ASSERT_EQ(model.materialCount, 3);
    Texture& inside = model.materials[1].maps[0].texture;
    EXPECT_NE(inside.id, rhi::DefaultTextureId());
    EXPECT_EQ(inside.width, 2);
    // The outside file exists and holds the same PNG bytes, so the fallback to the default texture
    // comes from its location, not from a failed read.
    EXPECT_EQ(model.materials[2].maps[0].texture.id, rhi::DefaultTextureId());
    ReleaseTexture(inside, scope.session());
    ReleaseModel(model, scope.session());
}
