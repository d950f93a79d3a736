/*
 * Runs ImportSkybox on files written to a temporary folder and checks the returned name, the error
 * text and what lands on disk. Radiance input is expected to be kept unchanged under a name made
 * from a hash of its bytes, while other images are scaled to at most 4096 pixels wide and stored
 * as PNG. Each test has its own folder, but `stored` and `error` carry over between calls within a
 * test, which is how a refusal is shown to leave the earlier name alone.
 */
#include "asset_pipeline/skybox_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/asset_pipeline/import_store_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

// A flat (unencoded) Radiance file; rows under 8 pixels are never run-length coded.
std::string Radiance(int width, int height) {
    std::string out = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) +
                      " +X " + std::to_string(width) + "\n";
    // One pixel is four bytes, so Radiance(4, 2) appends 32 bytes after the header.
    for (int i = 0; i < width * height; ++i) out += std::string("\x80\x40\x20\x81", 4);
    return out;
}

// FNV-1a 64 from the published basis, written out here to pin the stored names.
std::string PublishedHash(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // The unsigned type matters: a plain char of 0x80 or more could be sign-extended and would
    // then flip the upper bits of the hash too.
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return std::to_string(hash);
}

class SkyboxTest : public ::testing::Test {
protected:
    test::TempDir temp;
    // Not created here, so a test can tell whether the importer made it.
    fs::path folder = temp / "assets/terrain";
    // A marker no import produces; finding it later proves that a refused call did not assign the
    // name.
    std::string stored = "antes";
    std::string error;

    fs::path Loose(const std::string& name, const std::string& bytes) {
        test::WriteFileBytes(temp / name, bytes);
        return temp / name;
    }
};

TEST_F(SkyboxTest, RadianceFilesAreStoredByteForByte) {
    const std::string hdr = Radiance(4, 2);
    ASSERT_TRUE(ImportSkybox(Loose("SKY.HDR", hdr), folder, stored, error)) << error;
    // The upper-case ".HDR" of the source comes back as lower-case ".hdr".
    EXPECT_EQ(stored, "material_" + PublishedHash(hdr) + ".hdr");
    EXPECT_EQ(error, "");
    EXPECT_EQ(test::ReadFileBytes(folder / stored), hdr);
    // Again: same name, the stored file not rewritten.
    const auto old = fs::last_write_time(folder / stored) - std::chrono::hours(1);
    // Set an hour back so that any rewrite would show as a newer time, even within one clock tick.
    fs::last_write_time(folder / stored, old);
    std::string again;
    ASSERT_TRUE(ImportSkybox(temp / "SKY.HDR", folder, again, error));
    EXPECT_EQ(again, stored);
    EXPECT_EQ(fs::last_write_time(folder / stored), old);
    // Square passes.
    ASSERT_TRUE(ImportSkybox(Loose("q.hdr", Radiance(3, 3)), folder, again, error)) << error;
}

TEST_F(SkyboxTest, OrdinaryImagesBecomeCappedPngs) {
    // PNG bytes under a JPEG name: the decoders recognise the content.
    ASSERT_TRUE(ImportSkybox(
        Loose("sky.JPEG", test::Encode(SolidImage(8192, 8, Color{9, 8, 7, 255}), ".png")), folder,
        stored, error))
        << error;
    EXPECT_EQ(stored.substr(stored.size() - 4), ".png");
    Image image = test::ReadStoredPng(folder / stored);
    // 8192 by 8 is halved to the 4096 limit, so the height goes from 8 to 4.
    EXPECT_EQ(image.width, 4096);
    EXPECT_EQ(image.height, 4);
    FreeImage(image);
    ASSERT_TRUE(
        ImportSkybox(Loose("q.png", test::SolidPng(16, 16, 1, 2, 3, 255)), folder, stored, error));
}

TEST_F(SkyboxTest, RefusalsNameOnlyTheFile) {
    struct Case {
        fs::path path;
        std::string error;
    };
    // Building this table also writes the files; the last path has no file behind it, which gives
    // the read error.
    const Case cases[] = {
        {Loose("ceu.exr", "x"), "Skybox: use um panorama PNG, JPG, BMP, TGA ou HDR (ceu.exr)."},
        {Loose("ceu.webp", "x"), "Skybox: use um panorama PNG, JPG, BMP, TGA ou HDR (ceu.webp)."},
        {Loose("ruim.hdr", "não é imagem"), "Arquivo HDR inválido: ruim.hdr"},
        {Loose("ruim.png", "lixo"), "Arquivo de imagem inválido: ruim.png"},
        {Loose("alto.png", test::SolidPng(16, 32, 1, 2, 3, 255)),
         "O skybox deve ser um panorama equiretangular, mais largo que alto: alto.png"},
        {Loose("alto.hdr", Radiance(2, 4)),
         "O skybox deve ser um panorama equiretangular, mais largo que alto: alto.hdr"},
        {temp / "falta.hdr", "Não foi possível ler: falta.hdr"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ImportSkybox(c.path, folder, stored, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(stored, "antes");
    }
    // Not one refusal got as far as creating the destination.
    EXPECT_FALSE(fs::exists(folder));
    // A regular file cannot have children, so creating "bloqueio/t" has to fail.
    test::WriteFileBytes(temp / "bloqueio", "x");
    EXPECT_FALSE(ImportSkybox(Loose("b.hdr", Radiance(4, 2)), temp / "bloqueio/t", stored, error));
    EXPECT_EQ(error, "Não foi possível criar a pasta assets/terrain.");
}

}  // namespace
}  // namespace quorin::core
