/*
 * Drives ImportMaterial with loose images and ZIP packages built on the fly, then decodes the
 * stored PNGs to see which source filled which slot. Slots 0 to 3 are colour, normal, roughness
 * and occlusion; the second argument is -1 to sort files by name or a slot number to ask for one
 * map. A true result may still come with no maps and a note for the user, whereas false means the
 * import stopped and `error` says why. Flat images with a different value per source let one pixel
 * identify where a map came from.
 */
#include "asset_pipeline/terrain_material_import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/asset_pipeline/import_store_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;
using test::SolidPng;

class MaterialImportTest : public ::testing::Test {
protected:
    test::TempDir temp;
    fs::path folder = temp / "assets/terrain";
    // Reused by successive imports in a test, so the checks also rely on each call clearing the
    // slots and the note left by the one before.
    MaterialImport out;
    std::string error;

    // The returned path is what the importer receives; item names inside the package may carry
    // folders, and it is these names that decide the slot.
    fs::path Zip(const std::string& name, const std::vector<test::ZipItem>& items) {
        test::WriteFileBytes(temp / name, test::BuildZip(items));
        return temp / name;
    }
    fs::path Loose(const std::string& name, const std::string& bytes) {
        test::WriteFileBytes(temp / name, bytes);
        return temp / name;
    }
    // First pixel of a stored map, red to alpha.
    std::array<int, 4> Stored(std::size_t slot) {
        Image image = test::ReadStoredPng(folder / out.maps[slot]);
        EXPECT_NE(image.data, nullptr) << out.maps[slot];
        // No channel byte can be -1, so a map that failed to decode also fails the caller's
        // comparison instead of matching by chance.
        std::array<int, 4> pixel{-1, -1, -1, -1};
        if (image.data != nullptr) {
            const unsigned char* p = test::PixelAt(image, 0, 0);
            pixel = {p[0], p[1], p[2], p[3]};
        }
        FreeImage(image);
        return pixel;
    }
};

TEST_F(MaterialImportTest, PicksMapsByNameAndPrefersTheEngineNormalConvention) {
    // Each source has its own value in the channel checked later. Had the DirectX map been taken,
    // green would read 30, or 225 after a flip, but never the expected 100.
    const std::string colour = SolidPng(4, 4, 200, 10, 10, 255);
    const std::string gl = SolidPng(4, 4, 128, 100, 255, 255);
    const std::string dx = SolidPng(4, 4, 128, 30, 255, 255);
    const std::string rough = SolidPng(4, 4, 77, 77, 77, 255);
    const std::string ao = SolidPng(4, 4, 33, 33, 33, 255);
    const std::string arm = SolidPng(4, 4, 1, 2, 3, 255);
    // Either order of the two normal maps keeps the one without the DirectX mark.
    for (bool dxFirst : {true, false}) {
        std::vector<test::ZipItem> items = {{"rock/rock_diff_2k.jpg", colour, 0}};
        if (dxFirst) items.push_back({"rock/rock_nor_dx_2k.jpg", dx, 0});
        items.push_back({"rock/rock_nor_gl_2k.jpg", gl, 0});
        if (!dxFirst) items.push_back({"rock/rock_nor_dx_2k.jpg", dx, 0});
        items.push_back({"rock/rock_rough_2k.jpg", rough, 0});
        items.push_back({"rock/rock_ao_2k.jpg", ao, 0});
        items.push_back({"rock/rock_arm_2k.jpg", arm, 0});
        // PNG bytes under ".jpg" names: the decoder goes by content.
        ASSERT_TRUE(ImportMaterial({Zip("rock.zip", items)}, -1, folder, out, error)) << error;
        // Six files fill four slots: the second normal map loses, and the packed map adds nothing
        // because separate roughness and occlusion maps are present.
        EXPECT_EQ(out.count, 4);
        EXPECT_EQ(out.note, "");
        EXPECT_EQ(Stored(0)[0], 200);
        EXPECT_EQ(Stored(1)[1], 100) << "the OpenGL normal map, unflipped";
        EXPECT_EQ(Stored(2)[0], 77) << "the roughness map, not the packed map's green";
        EXPECT_EQ(Stored(3)[0], 33);
    }
    // Same content again: same names, files not rewritten.
    const MaterialImport first = out;
    // The copy in `first` and this time are taken before the second import overwrites `out`; the
    // file is then aged an hour so a rewrite would be visible.
    const auto stamp = fs::last_write_time(folder / first.maps[0]);
    fs::last_write_time(folder / first.maps[0], stamp - std::chrono::hours(1));
    ASSERT_TRUE(ImportMaterial({temp / "rock.zip"}, -1, folder, out, error));
    EXPECT_EQ(out.maps, first.maps);
    EXPECT_EQ(fs::last_write_time(folder / first.maps[0]), stamp - std::chrono::hours(1));
    EXPECT_EQ(first.maps[0].rfind("material_", 0), 0u);
}

TEST_F(MaterialImportTest, SplitsAPackedMapIntoRoughnessAndOcclusion) {
    const fs::path zip = Zip("p.zip", {{"rock_diff.png", SolidPng(4, 4, 9, 9, 9, 255), 0},
                                       {"rock_arm.png", SolidPng(4, 4, 40, 150, 250, 255), 0}});
    ASSERT_TRUE(ImportMaterial({zip}, -1, folder, out, error)) << error;
    // The count is of filled slots, not files: one colour map plus two cut from the packed map
    // make 3 from two files.
    EXPECT_EQ(out.count, 3);
    EXPECT_TRUE(out.maps[1].empty());
    EXPECT_EQ(Stored(2)[0], 150) << "roughness is the green channel";
    EXPECT_EQ(Stored(3)[0], 40) << "occlusion is the red channel";

    // Role 2: a roughness map wins over the packed map; a packed map alone gives its green.
    const fs::path both = Zip("b.zip", {{"r_arm.png", SolidPng(4, 4, 40, 150, 250, 255), 0},
                                        {"r_rough.png", SolidPng(4, 4, 60, 60, 60, 255), 0}});
    // Asking for slot 2 must leave the others empty even though the packed map could also supply
    // occlusion.
    ASSERT_TRUE(ImportMaterial({both}, 2, folder, out, error)) << error;
    EXPECT_EQ(out.count, 1);
    EXPECT_EQ(Stored(2)[0], 60);
    EXPECT_TRUE(out.maps[3].empty());
    ASSERT_TRUE(ImportMaterial({zip}, 2, folder, out, error)) << error;
    EXPECT_EQ(out.count, 1);
    EXPECT_EQ(Stored(2)[0], 150);
    EXPECT_TRUE(out.maps[0].empty() && out.maps[3].empty());
}

TEST_F(MaterialImportTest, FlipsGreenOnlyForDirectXNamedNormalMaps) {
    const std::string normal = SolidPng(4, 4, 128, 60, 255, 255);
    ASSERT_TRUE(ImportMaterial({Loose("rock_normal_dx.png", normal)}, 1, folder, out, error));
    // The flip is 255 minus the value: 255 - 60 = 195. The same bytes without the mark in the name
    // stay at 60 below.
    EXPECT_EQ(Stored(1)[1], 195);
    ASSERT_TRUE(ImportMaterial({Loose("rock_normal.png", normal)}, 1, folder, out, error));
    EXPECT_EQ(Stored(1)[1], 60);
    // A role request takes a loose file whatever its name.
    ASSERT_TRUE(ImportMaterial({Loose("agua.png", normal)}, 1, folder, out, error));
    EXPECT_EQ(out.count, 1);
}

TEST_F(MaterialImportTest, NotesExplainWhatWasNotStored) {
    const std::string png = SolidPng(2, 2, 1, 2, 3, 255);
    // A single loose image with an unknown name is taken as the colour map; with several, as in
    // the next call, nothing is guessed and each is listed in the note.
    ASSERT_TRUE(ImportMaterial({Loose("photo.jpg", png)}, -1, folder, out, error)) << error;
    EXPECT_EQ(out.count, 1);
    EXPECT_FALSE(out.maps[0].empty());

    ASSERT_TRUE(
        ImportMaterial({Loose("photo.jpg", png), Loose("other.png", png), Loose("third.png", png)},
                       -1, folder, out, error));
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.note,
              "Não reconheci pelo nome: photo.jpg, other.png e third.png. Use o botão ... do mapa "
              "certo.");

    // The content "x" is no image at all, yet the call succeeds: EXR entries are set aside by
    // extension and reported by the slot their names point to.
    ASSERT_TRUE(ImportMaterial({Zip("exr.zip", {{"a/r_diff_2k.exr", "x", 0},
                                                {"a/r_nor_gl_2k.exr", "x", 0},
                                                {"a/r_rough_2k.exr", "x", 0}})},
                               -1, folder, out, error));
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.note,
              "Em EXR, que não é lido: cor, normal e rugosidade. No Poly Haven baixe o pacote glTF "
              "ou esses mapas em JPG.");

    ASSERT_TRUE(
        ImportMaterial({Zip("nada.zip", {{"readme.txt", "x", 0}})}, -1, folder, out, error));
    EXPECT_EQ(out.note,
              "Nenhum mapa de material no pacote: procurei color/diff, normal, rough, ao e arm no "
              "nome.");
    // An empty list is not a failure either; it yields only a note.
    ASSERT_TRUE(ImportMaterial({}, -1, folder, out, error));
    EXPECT_EQ(out.note, "Nenhum mapa reconhecido.");
    // With a slot requested, the note names the missing map, here slot 3, rather than describing
    // the whole package.
    ASSERT_TRUE(ImportMaterial({temp / "nada.zip"}, 3, folder, out, error));
    EXPECT_EQ(out.note, "Nenhum mapa de oclusão encontrado.");

    // For a loose file the note gives the file name, where the package above gave the kinds of
    // map.
    ASSERT_TRUE(ImportMaterial({Loose("ceu.exr", "x")}, 0, folder, out, error));
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.note,
              "Em EXR, que não é lido: ceu.exr. No Poly Haven baixe o pacote glTF ou esses mapas "
              "em JPG.");
    // Two separate remarks are joined in one note, and the usable file is still stored beside the
    // rejected ones.
    ASSERT_TRUE(
        ImportMaterial({Loose("a.psd", "x"), Loose("b_diff.webp", "x"), Loose("c_diff.png", png)},
                       -1, folder, out, error));
    EXPECT_EQ(out.count, 1);
    EXPECT_EQ(out.note,
              "Não reconheci pelo nome: a.psd. Use o botão ... do mapa certo. b_diff.webp não é "
              "PNG, JPG, BMP ou TGA.");
}

TEST_F(MaterialImportTest, HardFailuresStopWithTheReason) {
    // Only the file name is required in this message; the rest of its wording is left open.
    EXPECT_FALSE(ImportMaterial({Loose("ruim.zip", "não é zip")}, -1, folder, out, error));
    EXPECT_NE(error.find("ruim.zip"), std::string::npos) << error;
    // Unlike an unknown name or an EXR, a recognised map whose bytes do not decode makes the whole
    // call fail.
    EXPECT_FALSE(ImportMaterial({Loose("r_diff.png", "lixo")}, -1, folder, out, error));
    EXPECT_EQ(error, "Arquivo de imagem inválido: r_diff.png");
    // The folder's place is taken by a file: nothing can be stored.
    test::WriteFileBytes(temp / "bloqueio", "x");
    EXPECT_FALSE(ImportMaterial({Loose("r_diff.png", SolidPng(2, 2, 1, 1, 1, 255))}, -1,
                                temp / "bloqueio/terrain", out, error));
    EXPECT_EQ(error, "Não foi possível criar a pasta assets/terrain.");
}

TEST_F(MaterialImportTest, ShrinksLargeMapsKeepingProportions) {
    // 8192 by 4 is twice the limit, so both sides are halved to 4096 by 2.
    const fs::path wide =
        Loose("big_diff.png", test::Encode(SolidImage(8192, 4, Color{5, 6, 7, 255})));
    ASSERT_TRUE(ImportMaterial({wide}, -1, folder, out, error)) << error;
    Image stored = test::ReadStoredPng(folder / out.maps[0]);
    EXPECT_EQ(stored.width, 4096);
    EXPECT_EQ(stored.height, 2);
    // Freed before the variable is reused below, or the first pixel buffer would leak.
    FreeImage(stored);
    // Below the limit the size is kept exactly, with no rounding to a power of two: 300 by 20
    // stays as it is.
    const fs::path small = Loose("s_diff.png", SolidPng(300, 20, 5, 6, 7, 255));
    ASSERT_TRUE(ImportMaterial({small}, -1, folder, out, error)) << error;
    stored = test::ReadStoredPng(folder / out.maps[0]);
    EXPECT_EQ(stored.width, 300);
    EXPECT_EQ(stored.height, 20);
    FreeImage(stored);
}

}  // namespace
}  // namespace quorin::core
