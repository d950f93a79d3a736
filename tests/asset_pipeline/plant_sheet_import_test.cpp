/*
 * Exercises ImportPlantAtlas from source files to stored sheet: tests write small images or a zip
 * to a temporary folder, import them and, where a sheet results, read it back to check single
 * texels. The call has three outcomes. A good import returns true with a sheet name and a card
 * count, a refusal also returns true but with a note and no sheet, and a broken image returns
 * false with a sentence in error. A true result alone therefore does not mean that anything was
 * written.
 */
#include "asset_pipeline/plant_sheet_import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/asset_pipeline/import_store_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;
using test::SolidPng;

// Two plants (8 x 8 squares) on a clear background of the given size.
std::string TwoPlants(int size, Color plant) {
    // The squares cover texels 2 to 9 and 20 to 27 on both axes, so size must be at least 28 for
    // both plants to be whole.
    Image image = SolidImage(size, size, Color{0, 0, 0, 0});
    FillImageRect(&image, Rectangle{2, 2, 8, 8}, plant);
    FillImageRect(&image, Rectangle{20, 20, 8, 8}, plant);
    return test::Encode(image);
}

// A grey mask: white squares where plants stand, black elsewhere.
std::string TwoPlantMask(int size, int square) {
    // The background is opaque, so only brightness carries the shape. With size 32 and square 8
    // the squares start at 0 and 16; stretched to 64 they cover 0 to 15 and 32 to 47.
    Image image = SolidImage(size, size, Color{0, 0, 0, 255});
    FillImageRect(&image, Rectangle{0, 0, static_cast<float>(square), static_cast<float>(square)},
                  Color{255, 255, 255, 255});
    FillImageRect(&image,
                  Rectangle{static_cast<float>(size / 2), static_cast<float>(size / 2),
                            static_cast<float>(square), static_cast<float>(square)},
                  Color{255, 255, 255, 255});
    return test::Encode(image);
}

class PlantSheetTest : public ::testing::Test {
protected:
    test::TempDir temp;
    // The fixture does not create this folder, so the refusal test can take its absence as proof
    // that nothing was written.
    fs::path folder = temp / "assets/terrain";
    PlantImport out;
    std::string error;

    fs::path Loose(const std::string& name, const std::string& bytes) {
        test::WriteFileBytes(temp / name, bytes);
        return temp / name;
    }
    fs::path Zip(const std::string& name, const std::vector<test::ZipItem>& items) {
        return Loose(name, test::BuildZip(items));
    }
};

TEST_F(PlantSheetTest, MaskBecomesAlphaResizedToTheColourImage) {
    // Opaque colour image; the half-size mask cuts two plants out of it.
    const fs::path zip =
        Zip("folha.zip", {{"f/leaf_color.png", SolidPng(64, 64, 30, 160, 40, 255), 0},
                          {"f/leaf_normal.png", SolidPng(64, 64, 1, 1, 1, 255), 0},
                          {"f/leaf_opacity.png", TwoPlantMask(32, 8), 0}});
    ASSERT_TRUE(ImportPlantAtlas({zip}, folder, out, error)) << error;
    EXPECT_EQ(out.cards, 2);
    EXPECT_EQ(out.note, "");
    EXPECT_EQ(out.sheet.rfind("material_", 0), 0u);
    Image sheet = test::ReadStoredPng(folder / out.sheet);
    ASSERT_NE(sheet.data, nullptr);
    EXPECT_EQ(sheet.width, 64);
    // Texel (4, 4) lies in the first stretched square, (24, 24) in the gap between the two.
    EXPECT_EQ(test::PixelAt(sheet, 4, 4)[3], 255);
    EXPECT_EQ(test::PixelAt(sheet, 24, 24)[3], 0);
    // The normal map holds 1 in each colour channel, so 160 shows that the colour came from
    // leaf_color.
    EXPECT_EQ(test::PixelAt(sheet, 4, 4)[1], 160);
    FreeImage(sheet);
    // The same sources again give the same name.
    const std::string first = out.sheet;
    ASSERT_TRUE(ImportPlantAtlas({zip}, folder, out, error));
    EXPECT_EQ(out.sheet, first);
}

TEST_F(PlantSheetTest, ColoursBleedIntoTheClearBorderOnly) {
    const fs::path colour = Loose("p_albedo.png", TwoPlants(64, Color{200, 100, 50, 255}));
    ASSERT_TRUE(ImportPlantAtlas({colour}, folder, out, error)) << error;
    EXPECT_EQ(out.cards, 2);
    Image sheet = test::ReadStoredPng(folder / out.sheet);
    ASSERT_NE(sheet.data, nullptr);
    const unsigned char* ring = test::PixelAt(sheet, 1, 5);  // next to the first plant
    // Texel (1, 5) is one step left of the square that starts at x = 2. With the plant's red
    // there, filtered sampling at the edge does not mix in the black background.
    EXPECT_EQ(ring[0], 200);
    EXPECT_EQ(ring[3], 0) << "bleeding never changes alpha";
    EXPECT_EQ(test::PixelAt(sheet, 60, 5)[0], 0) << "far texels stay as they were";
    FreeImage(sheet);
}

TEST_F(PlantSheetTest, PicksTheColourImageByName) {
    // The two sheets differ only in red, 10 against 99, so one texel tells which file was chosen.
    const std::string plants = TwoPlants(32, Color{10, 20, 30, 255});
    const std::string dry = TwoPlants(32, Color{99, 20, 30, 255});
    ASSERT_TRUE(ImportPlantAtlas(
        {Loose("leaf_albedo.png", plants), Loose("leaf_albedo_dry.png", dry)}, folder, out, error));
    Image sheet = test::ReadStoredPng(folder / out.sheet);
    EXPECT_EQ(test::PixelAt(sheet, 4, 4)[0], 10);
    FreeImage(sheet);
    ASSERT_TRUE(ImportPlantAtlas({temp / "leaf_albedo_dry.png"}, folder, out, error));
    sheet = test::ReadStoredPng(folder / out.sheet);
    EXPECT_EQ(test::PixelAt(sheet, 4, 4)[0], 99);
    FreeImage(sheet);
}

TEST_F(PlantSheetTest, RefusalsSayWhy) {
    const std::string opaque = SolidPng(16, 16, 50, 90, 50, 255);
    struct Case {
        std::vector<fs::path> paths;
        const char* note;
    };
    const fs::path tree = Loose("tree.png", opaque);
    // With no readable colour image, the note names the first listed file of an unread format,
    // here leaf_opacity.exr. The case after it reuses the leaf_color.psd written by that one.
    const Case cases[] = {
        {{tree}, "Escolha a imagem de cor da planta (nome com diff, albedo ou color)."},
        {{}, "Escolha a imagem de cor da planta (nome com diff, albedo ou color)."},
        {{Zip("t.zip", {{"tree.png", opaque, 0}})},
         "Nenhuma cor de planta no pacote: procurei diff, albedo ou color no nome."},
        {{Loose("leaf_opacity.exr", "x"), Loose("leaf_color.psd", "x")},
         "A cor da planta veio em formato que não é lido: leaf_opacity.exr."},
        {{temp / "leaf_color.psd"},
         "A cor da planta veio em formato que não é lido: leaf_color.psd."},
        {{Loose("specks_color.png",
                [] {
                    // Nine opaque texels are too few to count as a plant, although the name and
                    // format are fine.
                    Image image = SolidImage(64, 64, Color{0, 0, 0, 0});
                    FillImageRect(&image, Rectangle{5, 5, 3, 3}, Color{255, 255, 255, 255});
                    return test::Encode(image);
                }())},
         "Não encontrei nenhuma planta recortada nessa imagem."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ImportPlantAtlas(c.paths, folder, out, error)) << error;
        EXPECT_EQ(out.note, c.note);
        EXPECT_EQ(out.sheet, "");
        EXPECT_EQ(out.cards, 0);
        EXPECT_EQ(error, "");
    }
    // This has to come before the bush import below, which does write to the folder.
    EXPECT_FALSE(fs::exists(folder)) << "a refusal writes nothing";

    // A wholly opaque sheet without a mask is one plant, with a warning.
    ASSERT_TRUE(ImportPlantAtlas({Loose("bush_diff.png", opaque)}, folder, out, error));
    EXPECT_EQ(out.cards, 1);
    EXPECT_FALSE(out.sheet.empty());
    EXPECT_EQ(out.note,
              "Sem máscara alpha: a imagem inteira virou uma planta só. Importe junto o mapa "
              "alpha do pacote.");
}

TEST_F(PlantSheetTest, LargeSheetsShrinkAndBadImagesFail) {
    Image big = SolidImage(4096, 64, Color{1, 2, 3, 255});
    const fs::path colour = Loose("big_color.png", test::Encode(big));
    ASSERT_TRUE(ImportPlantAtlas({colour}, folder, out, error)) << error;
    Image sheet = test::ReadStoredPng(folder / out.sheet);
    // The longer side comes down to 2048 and the other follows by the same factor, so 64 becomes
    // 32.
    EXPECT_EQ(sheet.width, 2048);
    EXPECT_EQ(sheet.height, 32);
    FreeImage(sheet);

    // Junk under a supported extension is an error, unlike the .psd above, which only earns a
    // note.
    EXPECT_FALSE(ImportPlantAtlas({Loose("bad_color.png", "lixo")}, folder, out, error));
    EXPECT_EQ(error, "Arquivo de imagem inválido: bad_color.png");
    EXPECT_FALSE(ImportPlantAtlas(
        {Loose("ok_color.png", SolidPng(8, 8, 1, 1, 1, 255)), Loose("ok_alpha.png", "lixo")},
        folder, out, error));
    EXPECT_EQ(error, "Arquivo de imagem inválido: ok_alpha.png");
    // The first import had put a name here, so a failed import must not leave the old one behind.
    EXPECT_EQ(out.sheet, "");
}

}  // namespace
}  // namespace quorin::core
