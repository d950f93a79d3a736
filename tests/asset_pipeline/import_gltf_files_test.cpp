// glTF files written by glTF-Transform and its command line and passed by the
// Khronos validator (tests/core/gpu_assets/client/make_import_fixtures.mjs),
// imported through ImportModel. Skips when node or the client's node_modules
// are missing (installed by scripts/setup.sh).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "asset_pipeline/import_model.h"
#include "core/foundation/libm.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

// Outcome of generating the files once. When both strings are empty, dir holds the finished files.
// A skip is decided before the folder is made, so dir is null whenever skipReason is set.
struct Fixtures {
    std::unique_ptr<test::TempDir> dir;
    std::string skipReason;
    std::string failure;
};

// The static local runs its lambda on the first call and keeps the result, so the generator starts
// at most once per process. Every test then reads the same folder, which lives as long as the
// static does.
const Fixtures& Built() {
    static const Fixtures fixtures = [] {
        Fixtures f;
        const fs::path client = QUORIN_GLTF_CLIENT_DIR;
        const std::string node = QUORIN_NODE_PROGRAM;
        // A missing tool becomes a skip, not a failure. These checks come before the folder and
        // the child process, so a machine without the tools creates nothing.
        if (node.empty() || !fs::exists(node)) {
            f.skipReason = "node was not found when the build was configured";
            return f;
        }
        if (!fs::exists(client / "node_modules" / "@gltf-transform" / "cli") ||
            !fs::exists(client / "node_modules" / "gltf-validator")) {
            f.skipReason = "run scripts/setup.sh to install " + (client / "node_modules").string();
            return f;
        }
        f.dir = std::make_unique<test::TempDir>();
        // The single quotes keep a path with spaces as one shell argument. Merging stderr into
        // stdout lets the failure text carry the script's own error messages.
        const std::string command = "'" + node + "' '" +
                                    (client / "make_import_fixtures.mjs").string() + "' '" +
                                    f.dir->Path().string() + "' 2>&1";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            f.failure = "could not start " + command;
            return f;
        }
        std::string output;
        char chunk[512];
        // The pipe is drained to its end before pclose, otherwise a talkative child could block on
        // a full pipe while the test waits for it.
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, n);
        if (::pclose(pipe) != 0) f.failure = "make_import_fixtures.mjs failed:\n" + output;
        return f;
    }();
    return fixtures;
}

class GltfFiles : public ::testing::Test {
protected:
    ImportedModel model;
    std::string error;
    fs::path folder;

    // Both macros leave SetUp early, and GoogleTest then does not run the test body. The folder is
    // therefore read from dir after both strings are known to be empty.
    void SetUp() override {
        const Fixtures& fixtures = Built();
        if (!fixtures.skipReason.empty()) GTEST_SKIP() << fixtures.skipReason;
        ASSERT_TRUE(fixtures.failure.empty()) << fixtures.failure;
        folder = fixtures.dir->Path();
    }
};

TEST_F(GltfFiles, InstancesBecomeCopies) {
    ASSERT_TRUE(ImportModel({folder / "instanced.glb"}, model, error)) << error;
    ASSERT_EQ(model.meshes.size(), 3u);
    // The first vertex of copy i sits at x = 10 * i, so 0, 10 and 20 also check the order of the
    // copies.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(model.meshes[static_cast<std::size_t>(i)].name, "quad");
        EXPECT_FLOAT_EQ(model.meshes[static_cast<std::size_t>(i)].positions[0],
                        10.0f * static_cast<float>(i));
    }
    EXPECT_EQ(model.Triangles(), 6);
    EXPECT_EQ(model.warnings,
              std::vector<std::string>{
                  "3 instâncias (EXT_mesh_gpu_instancing) viraram cópias na malha."});
}

TEST_F(GltfFiles, TextureTransformAndSpecularGlossiness) {
    ASSERT_TRUE(ImportModel({folder / "textured.gltf"}, model, error)) << error;
    ASSERT_EQ(model.materials.size(), 2u);
    const TextureSlot& base = model.materials[0].surface.slots[SlotBaseColor];
    // An index of -1 means no texture. The assertion stops the test before the cast would turn it
    // into a huge subscript.
    ASSERT_GE(base.texture, 0);
    EXPECT_EQ(model.textures[static_cast<std::size_t>(base.texture)].name, "cor.png");
    EXPECT_EQ(base.uvSet, 1u);
    const float c = quorin_libm_cosf(0.5f), s = quorin_libm_sinf(0.5f);
    // Two rows of three: u' = 2c*u + 3s*v + 0.25 and v' = -2s*u + 3c*v + 0.5, for scale (2, 3),
    // rotation 0.5 and offset (0.25, 0.5).
    const float expected[6] = {2 * c, 3 * s, 0.25f, -2 * s, 3 * c, 0.5f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(base.transform[static_cast<std::size_t>(i)], expected[i]);
    ASSERT_EQ(model.meshes.size(), 2u);
    EXPECT_EQ(model.meshes[0].uv1.size(), 8u);

    const SurfaceMaterial& glossy = model.materials[1].surface;
    EXPECT_EQ(glossy.metallic, 0.0f);
    EXPECT_EQ(glossy.roughness, 1.0f) << "the texture carries the roughness";
    const int rough = glossy.slots[SlotMetallicRoughness].texture;
    ASSERT_GE(rough, 0);
    EXPECT_EQ(model.textures[static_cast<std::size_t>(rough)].name, "brilho.png (rugosidade)");
    // Positions are packed as xyz, so index 3 is the x of the second vertex and index 2 the z of
    // the first.
    EXPECT_FLOAT_EQ(model.meshes[1].positions[3], 3.0f);
    EXPECT_FLOAT_EQ(model.meshes[1].positions[2], -2.0f);
    EXPECT_EQ(
        model.warnings,
        std::vector<std::string>{
            "Materiais no modelo especular-brilho, convertidos para metal e rugosidade (a cor "
            "especular fica de fora): brilho."});
}

TEST_F(GltfFiles, QuantizedMatchesTheOriginal) {
    // The unquantized import serves as the reference. Quantizing rounds the values, hence
    // tolerances in place of equality, with a wider one for normals. The sizes are asserted first
    // so that the loops stay inside both arrays.
    ImportedModel original;
    ASSERT_TRUE(ImportModel({folder / "textured.gltf"}, original, error)) << error;
    ASSERT_TRUE(ImportModel({folder / "quantized.glb"}, model, error)) << error;
    ASSERT_EQ(model.meshes.size(), original.meshes.size());
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        const ImportedMesh& a = model.meshes[m];
        const ImportedMesh& b = original.meshes[m];
        ASSERT_EQ(a.positions.size(), b.positions.size());
        for (std::size_t i = 0; i < a.positions.size(); ++i)
            EXPECT_NEAR(a.positions[i], b.positions[i], 1e-3f);
        ASSERT_EQ(a.uv0.size(), b.uv0.size());
        for (std::size_t i = 0; i < a.uv0.size(); ++i) EXPECT_NEAR(a.uv0[i], b.uv0[i], 1e-3f);
        ASSERT_EQ(a.normals.size(), b.normals.size());
        for (std::size_t i = 0; i < a.normals.size(); ++i)
            EXPECT_NEAR(a.normals[i], b.normals[i], 1e-2f);
    }
}

TEST_F(GltfFiles, CompressedGeometryIsRefused) {
    EXPECT_FALSE(ImportModel({folder / "meshopt.glb"}, model, error));
    EXPECT_EQ(error,
              "meshopt.glb usa a compressão EXT_meshopt_compression, que o importador não lê; "
              "exporte sem compressão.");
    // The same error string is used again, so this check also proves that the second refusal
    // replaced the first message.
    EXPECT_FALSE(ImportModel({folder / "draco.glb"}, model, error));
    EXPECT_EQ(error,
              "quad em draco.glb usa compressão Draco, que o importador não lê; exporte sem "
              "compressão.");
}

TEST_F(GltfFiles, SkinsAreCountedAndNotedOutsideGlb) {
    ASSERT_TRUE(ImportModel({folder / "skin.glb"}, model, error)) << error;
    EXPECT_EQ(model.skeletons, 1);
    EXPECT_EQ(model.animations, 1);
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_TRUE(model.meshes[0].skinned);
    EXPECT_TRUE(model.warnings.empty());
    // The same kind of content as .gltf must warn that skeleton and animation were dropped, while
    // the GLB import above stays silent.
    ASSERT_TRUE(ImportModel({folder / "skin.gltf"}, model, error)) << error;
    EXPECT_EQ(model.warnings,
              std::vector<std::string>{
                  "O modelo traz 1 esqueleto e 1 animação, que ficaram de fora: só a "
                  "pose estática foi importada."});
}

}  // namespace
}  // namespace quorin::core
