// The relief's heightmap files checked against outside tools: the exported
// PNG passes pngcheck and reads in ImageMagick as 16-bit grey with the
// expected samples, and images that ImageMagick writes (PNG of 8 and 16
// bits, JPG, BMP, TGA) import, while one wider than 4096 px is refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/program_launch.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;
namespace fs = std::filesystem;

constexpr int kSide = 65;

// Runs a tool and collects its standard output; `started` is false when it
// is not installed (it could not be started at all).
qc::ProgramRun Tool(const std::string& name, const std::vector<std::string>& arguments) {
    return qc::RunProgram(name, arguments, 64u << 20);
}

bool Installed(const char* name) { return Tool(name, {"-version"}).started; }

class HeightmapFilesTest : public ::testing::Test {
protected:
    HeightmapFilesTest() : world(test::ScratchPaths(dir)) {
        world.document.Reset(Flat());
        ctx = &editor.Context(world);
    }
    // A 64 m map of 65 samples a side, flat at 0 m.
    static qc::Scene Flat() {
        qc::Scene scene = qc::BlankScene("Mapa", 64.0f, 64.0f, false);
        scene.terrain.width = scene.terrain.depth = 64.0f;
        scene.terrain.samples = kSide;
        scene.terrain.legacyField = false;
        scene.terrain.heights = std::vector<float>(kSide * kSide, 0.0f);
        scene.terrain.layers.clear();
        return scene;
    }
    const qc::Terrain& T() const { return world.document.scene.terrain; }
    // Mean height of terrain row `row`.
    float RowMean(int row) const {
        const int n = T().samples;
        float sum = 0.0f;
        for (int i = 0; i < n; ++i) sum += T().heights[static_cast<std::size_t>(row * n + i)];
        return sum / static_cast<float>(n);
    }
    test::TempDir dir;
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
};

TEST_F(HeightmapFilesTest, TheExportReadsInOutsideToolsAsSixteenBitGrey) {
    if (!Installed("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    if (!Installed("identify") || !Installed("convert")) GTEST_SKIP() << "no ImageMagick";
    // A relief from -2.5 to 17.25 m that differs along both axes, so that a
    // sample read in the wrong place shows.
    qc::Scene scene = world.document.scene;
    std::vector<float> heights(kSide * kSide);
    for (int z = 0; z < kSide; ++z) {
        for (int x = 0; x < kSide; ++x) {
            heights[static_cast<std::size_t>(z * kSide + x)] =
                -2.5f +
                19.75f * static_cast<float>(x * x + 3 * z) / static_cast<float>(64 * 64 + 3 * 64);
        }
    }
    scene.terrain.heights = heights;
    scene.terrain.AdvanceRevision();
    world.document.Reset(scene);
    const fs::path file = dir / "mundo-heightmap.png";
    ASSERT_TRUE(editor.ExportReliefHeightmap(*ctx, file)) << editor.status;
    const float black = editor.terrain.heightmapBlack, white = editor.terrain.heightmapWhite;
    EXPECT_FLOAT_EQ(black, -2.5f);
    EXPECT_FLOAT_EQ(white, 17.25f);

    const qc::ProgramRun check = Tool("pngcheck", {"-q", file.string()});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const qc::ProgramRun info =
        Tool("identify", {"-format", "%m %w %h %z %[colorspace]", file.string()});
    ASSERT_EQ(info.exitCode, 0);
    EXPECT_EQ(info.output, "PNG 65 65 16 Gray");
    // Every sample, read back by ImageMagick, is the one the heights give.
    const qc::ProgramRun raw =
        Tool("convert", {file.string(), "-depth", "16", "-endian", "MSB", "gray:-"});
    ASSERT_EQ(raw.exitCode, 0);
    ASSERT_EQ(raw.output.size(), 2u * kSide * kSide);
    std::vector<int> samples(kSide * kSide);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<unsigned char>(raw.output[2 * i]) * 256 +
                     static_cast<unsigned char>(raw.output[2 * i + 1]);
        const float t = std::clamp((heights[i] - black) / (white - black), 0.0f, 1.0f);
        ASSERT_EQ(samples[i], static_cast<int>(std::lround(t * 65535.0f))) << "sample " << i;
    }
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), 0);
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 65535);

    // The same picture recompressed by ImageMagick imports back within one grey step.
    const fs::path copy = dir / "recomprimido.png";
    ASSERT_EQ(Tool("convert", {file.string(), "-define", "png:bit-depth=16", "-define",
                               "png:color-type=0", "-quality", "95", copy.string()})
                  .exitCode,
              0);
    ASSERT_NE(fs::file_size(copy), fs::file_size(file));  // not the same bytes
    world.document.Reset(Flat());
    editor.ImportReliefHeightmap(*ctx, {copy});
    EXPECT_EQ(editor.status,
              "Heightmap aplicado: preto a -2.50 m, branco a 17.25 m. Ctrl Z desfaz.");
    ASSERT_EQ(T().heights.size(), heights.size());
    const float step = (white - black) / 65535.0f;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        ASSERT_NEAR(T().heights[i], heights[i], step + 1e-5f) << "sample " << i;
    }
}

TEST_F(HeightmapFilesTest, ImagesWrittenByImageMagickImportAndTooWideOnesAreRefused) {
    if (!Installed("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    // Black on the first image row to white on the last, 40 x 30 px.
    struct Case {
        const char* file;
        std::vector<std::string> options;
        float tolerance;  // JPEG's loss moves the pure black and white a little
        bool flipped;     // the file says its rows run from the bottom up
    } cases[] = {
        {"cinza8.png",
         {"-depth", "8", "-define", "png:bit-depth=8", "-define", "png:color-type=0"},
         0.01f,
         false},
        {"cinza16.png",
         {"-depth", "16", "-define", "png:bit-depth=16", "-define", "png:color-type=0"},
         0.01f,
         false},
        {"cinza.jpg", {"-depth", "8", "-quality", "92"}, 0.6f, false},
        {"cinza.bmp", {"-depth", "8"}, 0.01f, false},
        {"cinza-topo.tga", {"-depth", "8", "-orient", "TopLeft"}, 0.01f, false},
        // Without an orientation ImageMagick keeps its rows in order but marks
        // the file bottom-up, so the picture that the file describes is upside down.
        {"cinza-base.tga", {"-depth", "8"}, 0.01f, true},
    };
    for (const Case& c : cases) {
        const fs::path image = dir / c.file;
        std::vector<std::string> arguments = {"-size", "40x30", "gradient:black-white"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(image.string());
        ASSERT_EQ(Tool("convert", arguments).exitCode, 0) << c.file;
        world.document.Reset(Flat());
        editor.terrain.heightmapBlack = 0.0f;
        editor.terrain.heightmapWhite = 30.0f;
        editor.ImportReliefHeightmap(*ctx, {image});
        EXPECT_EQ(editor.status,
                  "Heightmap aplicado: preto a 0.00 m, branco a 30.00 m. Ctrl Z desfaz.")
            << c.file;
        ASSERT_EQ(T().samples, kSide) << c.file;  // the larger of the map's and the image's
        EXPECT_NEAR(RowMean(0), c.flipped ? 30.0f : 0.0f, c.tolerance) << c.file;
        EXPECT_NEAR(RowMean(kSide - 1), c.flipped ? 0.0f : 30.0f, c.tolerance) << c.file;
        EXPECT_NEAR(RowMean(kSide / 2), 15.0f, 0.6f) << c.file;
    }
    // 4096 px a side is the most: such an image imports onto 2048 samples,
    // one more pixel is refused with the import's sentence and changes nothing.
    const fs::path widest = dir / "largo4096.png";
    ASSERT_EQ(
        Tool("convert", {"-size", "4096x2", "gradient:black-white", "-depth", "8", widest.string()})
            .exitCode,
        0);
    world.document.Reset(Flat());
    editor.ImportReliefHeightmap(*ctx, {widest});
    EXPECT_EQ(editor.status.rfind("Heightmap aplicado: ", 0), 0u) << editor.status;
    EXPECT_EQ(T().samples, 2048);
    const fs::path wider = dir / "largo4097.png";
    ASSERT_EQ(
        Tool("convert", {"-size", "4097x2", "gradient:black-white", "-depth", "8", wider.string()})
            .exitCode,
        0);
    world.document.Reset(Flat());
    const std::uint64_t revision = world.document.revision;
    editor.ImportReliefHeightmap(*ctx, {wider});
    EXPECT_EQ(editor.status, "Escolha uma imagem PNG, JPG, BMP ou TGA de 2 a 4096 px por lado.");
    EXPECT_EQ(world.document.revision, revision);
    EXPECT_EQ(T().samples, kSide);
}

}  // namespace
}  // namespace quorin::editor
