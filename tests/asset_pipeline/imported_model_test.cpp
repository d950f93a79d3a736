/*
 * Checks the import result's kind names, its triangle and vertex totals, and its hold on two
 * resources: decoded pixels and a folder on disk. Models are filled in by hand, so no model file
 * is parsed. Release and the moves are judged by what stays in the object and by whether the
 * folder still exists.
 */
#include "asset_pipeline/imported_model.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/rhi/image_draw.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

TEST(SourceKindName, NamesEveryKindAndReadsOthersAsUnknown) {
    // 7 and -1 lie outside the named kinds 1 to 6 and must give the same fallback text as 0.
    const struct {
        int value;
        const char* name;
    } cases[] = {{0, "desconhecido"}, {1, "GLB"},          {2, "glTF"},
                 {3, "OBJ"},          {4, "FBX"},          {5, "imagem"},
                 {6, "ZIP"},          {7, "desconhecido"}, {-1, "desconhecido"}};
    for (const auto& c : cases)
        EXPECT_STREQ(SourceKindName(static_cast<SourceKind>(c.value)), c.name) << c.value;
}

TEST(ImportedModel, CountsWholeTrianglesAndVertices) {
    ImportedModel model;
    ImportedMesh a;
    a.positions.assign(7, 0.0f);  // 2 whole vertices
    a.indices.assign(7, 0);       // 2 whole triangles
    ImportedMesh b;
    b.positions.assign(9, 0.0f);
    b.indices.assign(3, 0);
    model.meshes.push_back(a);
    model.meshes.push_back(b);
    // Remainders are dropped for each mesh: 7 / 3 + 3 / 3 = 2 + 1.
    EXPECT_EQ(model.Triangles(), 3);
    // A vertex takes three floats: 7 / 3 + 9 / 3 = 2 + 3.
    EXPECT_EQ(model.Vertices(), 5);
}

TEST(ImportedModel, ReleaseFreesPixelsOnceAndKeepsTheRest) {
    test::TempDir temp;
    ImportedModel model;
    model.unpacked = temp / "pacote";
    std::filesystem::create_directories(model.unpacked / "sub");
    ImportedTexture texture;
    texture.name = "a.png";
    texture.image = SolidImage(4, 4, Color{1, 2, 3, 4});
    model.textures.push_back(texture);
    model.textures.push_back(ImportedTexture{});  // no pixels
    model.meshes.emplace_back();
    model.warnings.push_back("aviso");
    model.name = "casa.glb";
    model.sourceHash = 42;
    model.kind = SourceKind::GlbFile;
    // The same path is noted twice; readFiles must hold it once.
    model.NoteRead(temp / "casa.bin");
    model.NoteRead(temp / "casa.bin");

    model.Release();
    model.Release();  // ASan reports a second free of the pixels
    EXPECT_TRUE(model.textures.empty());
    EXPECT_TRUE(model.unpacked.empty());
    EXPECT_FALSE(std::filesystem::exists(temp / "pacote"));
    EXPECT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.warnings.size(), 1u);
    EXPECT_EQ(model.name, "casa.glb");
    EXPECT_EQ(model.sourceHash, 42u);
    EXPECT_EQ(model.kind, SourceKind::GlbFile);
    EXPECT_EQ(model.readFiles, std::vector<std::filesystem::path>{temp / "casa.bin"});
}

TEST(ImportedModel, MoveHandsTheFolderToExactlyOneOwner) {
    test::TempDir temp;
    const auto first = temp / "primeiro";
    const auto second = temp / "segundo";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    {
        ImportedModel target;
        target.unpacked = first;
        {
            // This scope ends before target's, so source's destructor runs while target still owns
            // the second folder.
            ImportedModel source;
            source.unpacked = second;
            source.textures.push_back(ImportedTexture{"b.png", SolidImage(2, 2, Color{}), {}, {}});
            source.meshes.emplace_back();
            target = std::move(source);
            EXPECT_FALSE(std::filesystem::exists(first)) << "the target's old folder goes first";
            EXPECT_TRUE(source.unpacked.empty());
            EXPECT_TRUE(source.textures.empty());
            EXPECT_TRUE(source.meshes.empty());
        }
        EXPECT_TRUE(std::filesystem::exists(second)) << "the moved-from model must not delete it";
        EXPECT_EQ(target.unpacked, second);
        EXPECT_EQ(target.textures.size(), 1u);

        ImportedModel constructed(std::move(target));
        // The standard leaves a moved-from path unspecified, so the move itself must clear it; a
        // leftover path would give the folder two owners.
        EXPECT_TRUE(target.unpacked.empty());
        EXPECT_EQ(constructed.unpacked, second);
    }
    // constructed is destroyed with the block, and the folder goes with it.
    EXPECT_FALSE(std::filesystem::exists(second));
}

}  // namespace
}  // namespace quorin::core
