/*
 * Checks the trip between a terrain's heights in metres and greyscale image files. Export writes
 * 16-bit samples and reports the low and high metres they stand for; import needs that pair to
 * turn samples back into heights. The helpers make 8-bit input images, build small square terrains
 * and decode an exported file to its raw samples, so each direction can be tested without the
 * other. The files are written to a temporary folder that each test creates for itself.
 */
#include "asset_pipeline/heightmap_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/rhi/heightmap_png.h"
#include "core/rhi/image.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

// An 8-bit grey PNG whose pixels are `levels`, row after row.
std::string GreyPng(const std::vector<unsigned char>& levels, int width, int height) {
    // Image takes a mutable pixel pointer, so it is given a local copy. The vector keeps ownership
    // of those pixels, which is why only the encoded buffer is freed here. levels must hold width
    // * height entries.
    std::vector<unsigned char> pixels = levels;
    Image image;
    image.data = pixels.data();
    image.width = width;
    image.height = height;
    image.mipmaps = 1;
    image.format = PIXELFORMAT_UNCOMPRESSED_GRAYSCALE;
    int size = 0;
    unsigned char* png = EncodeImage(image, ".png", &size);
    std::string bytes(reinterpret_cast<const char*>(png), static_cast<std::size_t>(size));
    std::free(png);
    return bytes;
}

// samples is the count per side, so 2 needs 4 heights. The resolution is set first and the grid
// replaced afterwards, which leaves exactly the given values in place.
Terrain TerrainOf(int samples, const std::vector<float>& heights) {
    Terrain terrain;
    EXPECT_TRUE(terrain.SetResolution(samples));
    terrain.heights = SharedGrid<float>(heights);
    return terrain;
}

// A decoding failure is recorded but does not stop the caller, so callers that index the result
// check its size first.
std::vector<std::uint16_t> Decoded(const std::filesystem::path& file) {
    const std::string bytes = test::ReadFileBytes(file);
    std::vector<std::uint16_t> samples;
    int width = 0, height = 0;
    std::string error;
    EXPECT_TRUE(DecodeHeightSamples(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()), samples, width, height, error))
        << error;
    return samples;
}

TEST(HeightmapFile, ExportSpansTheRangeAndFlatMapsGetOneMetre) {
    test::TempDir dir;
    struct Case {
        std::vector<float> heights;
        float maxHeight, low, high;
        std::uint16_t first, last;
    };
    // In the first case the range is 42 m wide, so -12 becomes 0 and 30 becomes 65535. A flat map
    // would give a range of zero, so it is widened to 1 m: upwards from 5 to 6, which puts 5 at
    // black, but downwards from 30 to 29 when the heights already sit at maxHeight, which puts 30
    // at white.
    const Case cases[] = {
        {{-12, 9, 0, 30}, 30, -12, 30, 0, 65535},      // the whole range
        {{5, 5, 5, 5}, 30, 5, 6, 0, 0},                // flat: black, one metre above
        {{30, 30, 30, 30}, 30, 29, 30, 65535, 65535},  // flat at the top: white
    };
    for (const Case& c : cases) {
        Terrain terrain = TerrainOf(2, c.heights);
        terrain.maxHeight = c.maxHeight;
        float low = 0, high = 0;
        // Starts non-empty so that the check after the export proves success clears it.
        std::string error = "antes";
        ASSERT_TRUE(ExportHeightmap(dir / "relevo.png", terrain, low, high, error)) << error;
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
        const std::vector<std::uint16_t> samples = Decoded(dir / "relevo.png");
        ASSERT_EQ(samples.size(), 4u);
        EXPECT_EQ(samples.front(), c.first);
        EXPECT_EQ(samples.back(), c.last);
    }
    EXPECT_EQ(Decoded(dir / "relevo.png").size(), 4u);

    Terrain empty;
    // With no heights the export must fail before it creates a file.
    empty.heights = {};
    float low = 0, high = 0;
    std::string error;
    EXPECT_FALSE(ExportHeightmap(dir / "vazio.png", empty, low, high, error));
    EXPECT_EQ(error, "Heightmap não exportado: o mapa não tem relevo.");
    EXPECT_FALSE(std::filesystem::exists(dir / "vazio.png"));

    // A folder in the way: the writer's reason follows the prefix.
    std::filesystem::create_directories(dir / "pasta.png" / "dentro");
    Terrain terrain = TerrainOf(2, {0, 1, 2, 3});
    EXPECT_FALSE(ExportHeightmap(dir / "pasta.png", terrain, low, high, error));
    // rfind with position 0 matches only at the start, so this is a prefix test; the size check
    // after it shows that a reason follows.
    EXPECT_EQ(error.rfind("Heightmap não exportado: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("Heightmap não exportado: ").size());
}

TEST(HeightmapFile, ExportThenImportGivesTheHeightsBack) {
    test::TempDir dir;
    std::vector<float> heights;
    // The values repeat every 97 samples while a row has 64, so neighbouring rows differ and a
    // shifted or transposed image would not match.
    for (int i = 0; i < 64 * 64; ++i) heights.push_back(-3.0f + 0.37f * static_cast<float>(i % 97));
    Terrain terrain = TerrainOf(64, heights);
    float low = 0, high = 0;
    std::string error;
    ASSERT_TRUE(ExportHeightmap(dir / "ida.png", terrain, low, high, error)) << error;
    // Starts flat at zero, so matching heights can only have come from the file.
    Terrain back = TerrainOf(64, std::vector<float>(64 * 64, 0.0f));
    ASSERT_TRUE(ImportHeightmap(dir / "ida.png", back, low, high, error)) << error;
    ASSERT_EQ(back.heights.size(), heights.size());
    // One 16-bit level in metres, the finest difference the file can hold; a 42 m range would give
    // about 0.00064 m. The tolerance is one such level plus a little for float rounding.
    const float step = (high - low) / 65535.0f;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        ASSERT_NEAR(back.heights[i], heights[i], step * 1.01f) << i;
    }
}

// Stretching maps the darkest sample to the low end and the brightest to the high end; otherwise a
// sample counts as a fraction of the full scale. Spans that are very narrow or already wide are
// read the second way. An 8-bit level counts as 257 times its value on the 16-bit scale.
TEST(HeightmapFile, ImportStretchesOnlyMidRanges) {
    test::TempDir dir;
    struct Case {
        std::vector<unsigned char> levels;
        float expectedFirst;  // fraction of the range for the first pixel
    };
    // 100..200 spans 25,700 and is stretched; 100..102 spans 514 and is read as is.
    const Case cases[] = {{{100, 200, 150, 200}, 0.0f}, {{100, 102, 101, 102}, 100.0f / 255.0f}};
    for (const Case& c : cases) {
        ASSERT_TRUE(test::WriteFileBytes(dir / "cinza.png", GreyPng(c.levels, 2, 2)));
        Terrain terrain = TerrainOf(2, {0, 0, 0, 0});
        std::string error;
        ASSERT_TRUE(ImportHeightmap(dir / "cinza.png", terrain, 0.0f, 10.0f, error)) << error;
        EXPECT_NEAR(terrain.heights[0], 10.0f * c.expectedFirst, 1e-4f);
        // Only the stretched image reaches the top of the range with its second pixel; in the
        // other one level 102 gives 4 m.
        if (c.levels[1] == 200) {
            EXPECT_NEAR(terrain.heights[1], 10.0f, 1e-4f);
        }
    }
    // 16 bits, 0..40,000: wider than 32767, so read absolutely.
    const std::string wide = EncodeHeightPng16({0, 40000, 20000, 40000}, 2, 2);
    ASSERT_TRUE(test::WriteFileBytes(dir / "largo.png", wide));
    Terrain terrain = TerrainOf(2, {0, 0, 0, 0});
    std::string error;
    ASSERT_TRUE(ImportHeightmap(dir / "largo.png", terrain, 0.0f, 10.0f, error)) << error;
    // Read absolutely, 40,000 gives about 6.1 m; stretching would have given 10, so the two
    // readings cannot be confused.
    EXPECT_NEAR(terrain.heights[1], 10.0f * 40000.0f / 65535.0f, 1e-3f);
}

TEST(HeightmapFile, ImportRefusalsLeaveTheTerrain) {
    test::TempDir dir;
    const std::string png = GreyPng({0, 255, 0, 255}, 2, 2);
    std::string exact = png;
    // 0x4000000 is 67,108,864 bytes. The limit is inclusive: this file must load with its zero
    // padding ignored, and one more byte must be refused.
    exact.resize(0x4000000, '\0');  // a valid image padded to exactly 64 MiB
    ASSERT_TRUE(test::WriteFileBytes(dir / "exato.png", exact));
    Terrain terrain = TerrainOf(2, {7, 7, 7, 7});
    std::string error;
    EXPECT_TRUE(ImportHeightmap(dir / "exato.png", terrain, 0.0f, 10.0f, error)) << error;
    exact.push_back('\0');
    ASSERT_TRUE(test::WriteFileBytes(dir / "grande.png", exact));
    exact = {};

    ASSERT_TRUE(test::WriteFileBytes(dir / "vazio.png", ""));
    // The PNG signature and IHDR chunk take 33 bytes, so the image size is still readable and the
    // failure has to come from the data after it.
    ASSERT_TRUE(test::WriteFileBytes(dir / "lixo.png", png.substr(0, 40)));  // cut short
    ASSERT_TRUE(test::WriteFileBytes(dir / "fino.png", GreyPng({1, 2, 3}, 3, 1)));
    // The folder itself, ".", must give the same message as a missing file, and an empty file
    // shares the size message with one that is too large.
    const struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"falta.png", "Não foi possível abrir o heightmap."},
        {".", "Não foi possível abrir o heightmap."},
        {"vazio.png", "O heightmap deve ter até 64 MB."},
        {"grande.png", "O heightmap deve ter até 64 MB."},
        {"lixo.png", "Imagem inválida ou formato não suportado."},
        {"fino.png", "Escolha uma imagem PNG, JPG, BMP ou TGA de 2 a 4096 px por lado."},
    };
    for (const auto& c : cases) {
        Terrain kept = TerrainOf(2, {7, 7, 7, 7});
        // The revision is compared as well as a height, so a refused import must not mark the
        // terrain as changed.
        const auto revision = kept.revision;
        EXPECT_FALSE(ImportHeightmap(dir / c.file, kept, 0.0f, 10.0f, error)) << c.file;
        EXPECT_EQ(error, c.error) << c.file;
        EXPECT_EQ(kept.heights[0], 7.0f);
        EXPECT_EQ(kept.revision, revision);
    }
}

}  // namespace
}  // namespace quorin::core
