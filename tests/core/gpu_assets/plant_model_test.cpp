// Plant models loaded on a real window and context (hidden; Mesa's software
// renderer under Xvfb in CI); the no-window refusal runs anywhere.
#include "core/gpu_assets/plant_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "tests/core/gpu_assets/gltf_fixture.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;
using test::GltfFixture;

// Component type codes of the glTF format, for 32-bit floats and unsigned 16-bit integers; they
// must match the element type of the vector handed to Data.
constexpr int kF32 = 5126;
constexpr int kU16 = 5123;

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

// A glTF mesh of one quad per entry: each quad spans x 0..1 at the heights
// given for its near and far edge; `second` adds TEXCOORD_1 to that mesh.
struct Quad {
    // Height at z 0 and height at z 1; equal values give a level quad, which has no height at all.
    float nearY, farY;
    bool second;
};

// Gives each quad its own mesh and its own node, all listed in one scene, so a loader has to merge
// them to return a single geometry.
std::vector<unsigned char> PlantGlb(const std::vector<Quad>& quads) {
    GltfFixture f;
    std::string meshes;
    std::string nodes;
    // Two triangles sharing the diagonal from corner 0 to corner 2. Unrolled, a quad takes six
    // vertices, so in the merged model vertex 6 is corner 0 of the second quad and vertex 8 is its
    // corner 2.
    static const std::vector<std::uint16_t> indices = {0, 1, 2, 0, 2, 3};
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const Quad& q = quads[i];
        const std::vector<float> positions = {0, q.nearY, 0, 1, q.nearY, 0,
                                              1, q.farY,  1, 0, q.farY,  1};
        // The number Data returns goes into the JSON as the accessor index, so the data must be
        // added before the text that names it.
        const int pos = f.Data(positions, kF32, 4, "VEC3");
        const int idx = f.Data(indices, kU16, 6, "SCALAR");
        std::string attributes = "\"POSITION\":" + std::to_string(pos);
        if (q.second) {
            // Corner i holds (0.1 + 0.2i, 0.2 + 0.2i); all eight values differ, so a mixed-up
            // corner or axis shows.
            const std::vector<float> uv2 = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
            attributes += ",\"TEXCOORD_1\":" + std::to_string(f.Data(uv2, kF32, 4, "VEC2"));
        }
        // The comma goes before every entry but the first, since JSON allows none after the last.
        meshes += std::string(i ? "," : "") + "{\"primitives\":[{\"attributes\":{" + attributes +
                  "},\"indices\":" + std::to_string(idx) + "}]}";
        nodes += std::string(i ? "," : "") + "{\"mesh\":" + std::to_string(i) + "}";
    }
    return f.Binary("\"meshes\":[" + meshes + "],\"nodes\":[" + nodes +
                    "],\"scenes\":[{\"nodes\":[" +
                    [&] {
                        std::string list;
                        for (std::size_t i = 0; i < quads.size(); ++i)
                            list += (i ? "," : "") + std::to_string(i);
                        return list;
                    }() +
                    "]}],\"scene\":0");
}

// Opens a hidden window for each test and skips where there is no display. TearDown runs after a
// skip too, so it closes the window only if one is open.
class PlantModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no display";
        // The flag has to be requested before the window is opened, or the window would be shown.
        platform::RequestWindowFlags(platform::window_flag::Hidden);
        ASSERT_TRUE(platform::OpenAppWindow(32, 32, "plantas"));
    }
    void TearDown() override {
        if (platform::WindowReady()) platform::CloseAppWindow();
    }
    fs::path Write(const std::string& name, const std::vector<unsigned char>& bytes) {
        const fs::path path = dir_ / name;
        test::WriteFile(path.string(), bytes);
        return path;
    }
    quorin::test::TempDir dir_;
};

TEST(PlantModel, RefusedWithoutAWindow) {
    if (platform::WindowReady()) GTEST_SKIP() << "a window is open";
    PlantModel model;
    // The height and the texture id start with leftover values, so the zeros checked below can
    // only come from the refused call.
    model.height = 3;
    Texture texture;
    texture.id = 77;
    std::string error;
    EXPECT_FALSE(LoadPlantModel("/nenhum/arbor.glb", model, texture, error));
    EXPECT_EQ(error, "Sem janela: o modelo da planta não foi lido.");
    EXPECT_EQ(model.height, 0.0f);
    EXPECT_EQ(texture.id, 0u);
}

TEST_F(PlantModelTest, GroundedMergedModel) {
    DeviceScope scope(Device::Graphics);
    PlantModel model;
    Texture texture;
    std::string error = "antes";
    // The first mesh has no second coordinates, the second has them.
    const fs::path path =
        Write("arbusto.glb", PlantGlb({{-0.5f, 1.0f, false}, {0.5f, 2.0f, true}}));
    ASSERT_TRUE(LoadPlantModel(path, model, texture, error)) << error;
    EXPECT_EQ(error, "");
    // The heights run from -0.5 to 2.0, which makes 2.5; the whole model is raised by 0.5, so that
    // its lowest point stands at 0.
    EXPECT_FLOAT_EQ(model.height, 2.5f);
    EXPECT_EQ(model.triangles, 4);
    ASSERT_EQ(model.geometry.vertices.size(), 12u);
    EXPECT_FLOAT_EQ(model.geometry.vertices[0].position.y, 0.0f);  // -0.5 raised
    EXPECT_FLOAT_EQ(model.geometry.vertices[6].position.y, 1.0f);  // 0.5 raised
    // One mesh with second coordinates is enough for the list to cover all 12 vertices; the six of
    // the mesh without them are filled with zeros.
    ASSERT_EQ(model.geometry.texcoords2.size(), 12u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(model.geometry.texcoords2[std::size_t(i)].x, 0.0f);
    EXPECT_FLOAT_EQ(model.geometry.texcoords2[6].x, 0.1f);  // corner 0 of the second mesh
    EXPECT_FLOAT_EQ(model.geometry.texcoords2[8].y, 0.6f);  // corner 2
    // No material of its own: the interface's default texture, not owned.
    EXPECT_EQ(texture.id, rhi::DefaultTextureId());
    EXPECT_FALSE(OwnsTexture(texture));
    ReleaseTexture(texture, 0);
}

TEST_F(PlantModelTest, RefusalsNameTheFile) {
    DeviceScope scope(Device::Graphics);
    PlantModel model;
    Texture texture;
    std::string error;
    // The message carries the bare file name, not the folder that was searched.
    EXPECT_FALSE(LoadPlantModel(dir_ / "arbor.glb", model, texture, error));
    EXPECT_EQ(error, "O modelo arbor.glb não está em assets/terrain.");

    // This file is well formed, but both edges lie at y 1, so the height is 0; the refusal also
    // leaves no geometry behind.
    EXPECT_FALSE(
        LoadPlantModel(Write("plano.glb", PlantGlb({{1.0f, 1.0f, false}})), model, texture, error));
    EXPECT_EQ(error, "O modelo plano.glb não tem altura.");
    EXPECT_TRUE(model.geometry.vertices.empty());
    EXPECT_EQ(texture.id, 0u);

    // The right magic followed by two bytes: shorter than the 12-byte header of a binary glTF.
    EXPECT_FALSE(
        LoadPlantModel(Write("quebrado.glb", {'g', 'l', 'T', 'F', 1, 2}), model, texture, error));
    EXPECT_EQ(error, "O modelo quebrado.glb não carregou.");
    EXPECT_FALSE(LoadPlantModel(Write("planta.obj", {'v', ' ', '1'}), model, texture, error));
    EXPECT_EQ(error, "O modelo planta.obj não carregou.");
}

}  // namespace
}  // namespace quorin::core
