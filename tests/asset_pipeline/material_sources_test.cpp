/*
 * Follows chosen files on their way to stored textures: paths become a list of sources, loose
 * files or archive entries alike, which can then be sized, decoded or copied. A separate step
 * stores an image as a PNG named after its content. The calls that can fail return false and leave
 * a message for the user in the error string, and several of those messages are pinned word for
 * word.
 */
#include "asset_pipeline/material_sources.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/rhi/image_draw.h"
#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

TEST(MaterialSources, CollectsLooseFilesAndZipEntries) {
    test::TempDir temp;
    // The outputs start out dirty, so a call with no paths must reset the list, the flag and the
    // message itself.
    std::vector<MaterialSource> sources{MaterialSource{}};
    bool anyZip = true;
    std::string error = "x";
    EXPECT_TRUE(CollectMaterialSources({}, sources, anyZip, error));
    EXPECT_TRUE(sources.empty());
    EXPECT_FALSE(anyZip);
    EXPECT_TRUE(error.empty());

    // Four entries give two sources: the __MACOSX folder and the names starting with "._" are
    // skipped. The backslash in the last entry separates folders like a slash does, and the
    // upper-case extension still marks an archive.
    test::WriteFileBytes(temp / "MAPAS.ZIP",
                         test::BuildZip({{"textures/rock_diff.png", "a", 0},
                                         {"__MACOSX/textures/._rock_diff.png", "b", 0},
                                         {"textures/._rock_nor.png", "c", 0},
                                         {"w\\rock_nor.png", "dd", 0}}));
    test::WriteFileBytes(temp / "vazio.zip", test::BuildZip({}));
    test::WriteFileBytes(temp / "ruim.zip", "não é zip");
    // Neither falta.txt nor .zip exists on disk; collecting does not open loose files, so a
    // missing one shows up only when it is read.
    ASSERT_TRUE(CollectMaterialSources({temp / "falta.txt", temp / "MAPAS.ZIP", temp / ".zip"},
                                       sources, anyZip, error))
        << error;
    EXPECT_TRUE(anyZip);
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(sources[0].name, "falta.txt");
    EXPECT_EQ(sources[0].path, temp / "falta.txt");
    EXPECT_EQ(sources[1].name, "rock_diff.png");
    // An entry has no path of its own and names its archive instead.
    EXPECT_TRUE(sources[1].path.empty());
    EXPECT_EQ(sources[1].archive, temp / "MAPAS.ZIP");
    EXPECT_EQ(sources[2].name, "rock_nor.png");
    EXPECT_EQ(SourceSize(sources[2]), 2u);
    EXPECT_EQ(sources[3].name, ".zip") << "a file named only .zip is no archive";

    ASSERT_TRUE(CollectMaterialSources({temp / "vazio.zip"}, sources, anyZip, error));
    EXPECT_TRUE(sources.empty());
    // The flag tells of an archive among the paths, even one that yields no source.
    EXPECT_TRUE(anyZip);
    EXPECT_FALSE(
        CollectMaterialSources({temp / "MAPAS.ZIP", temp / "ruim.zip"}, sources, anyZip, error));
    EXPECT_FALSE(error.empty());
    // The two come from MAPAS.ZIP, read before the broken archive. A non-empty list is therefore
    // no sign of success.
    EXPECT_EQ(sources.size(), 2u) << "sources of earlier paths stay";

    EXPECT_EQ(SourceExtension("a.PNG"), ".png");
    EXPECT_EQ(SourceExtension(".zip"), "");
    EXPECT_EQ(SourceExtension("semponto"), "");
}

TEST(MaterialSources, ReadsCopiesAndSizesEitherKind) {
    test::TempDir temp;
    const std::string png = test::SolidPng(8, 4, 10, 20, 30, 255);
    test::WriteFileBytes(temp / "a.png", png);
    test::WriteFileBytes(temp / "p.zip", test::BuildZip({{"d/b.png", png, 0}}));
    std::vector<MaterialSource> sources;
    bool anyZip = false;
    std::string error;
    ASSERT_TRUE(CollectMaterialSources({temp / "a.png", temp / "p.zip"}, sources, anyZip, error));
    for (const MaterialSource& source : sources) {
        // The last argument caps the longer side, so 8 x 4 comes out 4 wide.
        Image image = DecodeMaterialSource(source, error, 4);
        ASSERT_NE(image.data, nullptr) << source.name << ": " << error;
        EXPECT_EQ(image.width, 4) << "shrunk to the largest side";
        FreeImage(image);
        ASSERT_TRUE(CopySource(source, temp / ("copia-" + source.name), error)) << error;
        // The copy holds the source's own bytes, not a new encoding of the shrunk image.
        EXPECT_EQ(test::ReadFileBytes(temp / ("copia-" + source.name)), png);
    }
    EXPECT_EQ(SourceSize(sources[0]), png.size());
    fs::remove(temp / "a.png");
    // Sources are read anew at each use, so removing the file shows at once. Size 0 carries no
    // message, and an empty file would look no different.
    EXPECT_EQ(SourceSize(sources[0]), 0u);
    Image missing = DecodeMaterialSource(sources[0], error, 64);
    EXPECT_EQ(missing.data, nullptr);
    EXPECT_EQ(error, "Não foi possível ler: a.png");
    EXPECT_FALSE(CopySource(sources[0], temp / "x.png", error));
    EXPECT_EQ(error, "Não foi possível copiar a.png.");
    // A plain file where a folder is needed makes the write fail while the source stays readable,
    // which is why the message speaks of writing and not of copying.
    test::WriteFileBytes(temp / "arquivo", "x");
    EXPECT_FALSE(CopySource(sources[1], temp / "arquivo" / "x.png", error));
    EXPECT_EQ(error, "Não foi possível gravar b.png.");
}

TEST(MaterialSources, StoresImagesUnderTheirContentName) {
    test::TempDir temp;
    Image image = SolidImage(3, 3, Color{1, 2, 3, 255});
    std::string name, again, error;
    const auto folder = temp / "assets" / "terrain";
    ASSERT_TRUE(StoreMaterialImage(image, folder, name, error)) << error;
    EXPECT_EQ(name.rfind("material_", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".png");
    const auto when = fs::last_write_time(folder / name);
    ASSERT_TRUE(StoreMaterialImage(image, folder, again, error));
    EXPECT_EQ(again, name);
    EXPECT_EQ(fs::last_write_time(folder / name), when) << "the same image is written once";

    // The name is the published FNV-1a 64 of the PNG bytes in decimal.
    int size = 0;
    // The hash runs over the encoded bytes, not the pixels, so a change in the PNG encoder's
    // output changes the names too.
    unsigned char* png = EncodeImage(image, ".png", &size);
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (int i = 0; i < size; ++i) hash = (hash ^ png[i]) * 0x100000001b3ull;
    std::free(png);
    EXPECT_EQ(name, "material_" + std::to_string(hash) + ".png");

    Image other = SolidImage(3, 3, Color{9, 2, 3, 255});
    ASSERT_TRUE(StoreMaterialImage(other, folder, again, error));
    EXPECT_NE(again, name);
    EXPECT_FALSE(StoreMaterialImage(Image{}, folder, again, error));
    EXPECT_EQ(error, "Falha ao converter a imagem para PNG.");
    test::WriteFileBytes(temp / "arquivo", "x");
    EXPECT_FALSE(StoreMaterialImage(image, temp / "arquivo" / "sub", again, error));
    // The message names assets/terrain whatever folder was passed in.
    EXPECT_EQ(error, "Não foi possível criar a pasta assets/terrain.");
    FreeImage(image);
    FreeImage(other);
}

}  // namespace
}  // namespace quorin::core
