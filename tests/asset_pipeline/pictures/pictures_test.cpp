// The pictures the programs look up, as the build's program writes them:
// every file under its name with its size and channels, nothing else, the
// same bytes from two runs, and water maps that are not flat.
#include "asset_pipeline/pictures/pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "core/platform/program_launch.h"
#include "core/rhi/image.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;

// One file the picture program must write. The path is relative to the output folder and uses
// forward slashes, so it compares equal to what FilesBelow returns.
struct Expected {
    const char* path;
    int width;
    int height;
    int format;  // as the image reader gives it back
};

// The names and sizes the programs ask for; the icon must come back as 8-bit
// RGBA, or the window-icon steps leave the default icon.
const Expected kExpected[] = {
    {"assets/marca/launcher-fundo.png", 1120, 630, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8},
    {"assets/marca/quorin-icon-256.png", 256, 256, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8},
    {"assets/marca/quorin-emblema-neutro-64.png", 64, 64, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8},
    {"assets/marca/quorin-emblema-neutro-128.png", 128, 128, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8},
    {"assets/marca/quorin-horizontal-lockup-512w.png", 512, 128,
     qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8},
    {"assets/marca/modulos/fundo/editor.png", 512, 512, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8},
    {"assets/marca/modulos/fundo/runtime.png", 512, 512, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8},
    {"assets/marca/modulos/fundo/renderer.png", 512, 512, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8},
    {"assets/marca/modulos/fundo/physics.png", 512, 512, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8},
    {"assets/marca/modulos/fundo/assets.png", 512, 512, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8},
    {"assets/marca/modulos/fundo/servers.png", 512, 512, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8},
    {"assets/agua/quorin_water_normal_wind_1024.png", 1024, 1024,
     qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8},
    {"assets/agua/quorin_water_normal_chop_1024.png", 1024, 1024,
     qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8},
    {"assets/agua/quorin_water_normal_ripple_1024.png", 1024, 1024,
     qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8},
    {"assets/agua/quorin_noise_fbm_rgba_512.png", 512, 512, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8},
    // The JPEG encoder keeps grey as colour.
    {"assets/agua/Foam002_1K-JPG_Opacity.jpg", 1024, 1024, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8},
    {"assets/agua/caustics_atlas_noalpha.png", 1024, 1024, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8},
};

// Lists regular files only, as paths relative to root. generic_string writes forward slashes on
// Windows too, and the set removes any dependence on the order in which the folder is walked.
std::set<std::string> FilesBelow(const fs::path& root) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            found.insert(fs::relative(entry.path(), root).generic_string());
    return found;
}

// Mean and spread of one channel.
void ChannelStats(const Image& image, int channels, int channel, double& mean, double& spread) {
    // Treats the pixels as interleaved 8-bit channels without row padding. The channel count must
    // match the image's format, or the loop reads the wrong bytes or runs past the end; the image
    // must also have at least one pixel, because n is a divisor.
    const auto* p = static_cast<const unsigned char*>(image.data);
    const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
    double sum = 0.0, squares = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // With 3 channels, channel 1 of pixel 2 is byte 2 * 3 + 1 = 7.
        const double v = p[i * channels + channel];
        sum += v;
        squares += v * v;
    }
    mean = sum / static_cast<double>(n);
    // The standard deviation, as the mean of the squares less the square of the mean. For the
    // values 100 and 156 that is 17168 - 16384 = 784, so the spread is 28. On a flat image
    // rounding can push the difference just below zero, where sqrt would give NaN; the max
    // prevents that.
    spread = std::sqrt(std::max(0.0, squares / static_cast<double>(n) - mean * mean));
}

// Runs the picture program twice, into two folders that all tests of the suite share. Tests must
// only read them: a file added to the first would break the check for extra files, and a changed
// one the comparison of the runs.
class ShippedPicturesTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, not before each test, so the pictures are drawn
    // just twice.
    static void SetUpTestSuite() {
        first_ = new quorin::test::TempDir;
        second_ = new quorin::test::TempDir;
        for (const quorin::test::TempDir* dir : {first_, second_}) {
            const qc::ProgramRun run =
                qc::RunProgram(QUORIN_MAKE_PICTURES, {dir->Path().string()}, 1 << 16);
            // A failed run ends the setup here and shows the program's own output.
            ASSERT_EQ(run.exitCode, 0) << run.output;
        }
    }
    static void TearDownTestSuite() {
        delete first_;
        delete second_;
    }
    // Pointers let the folders be made in the suite's setup and removed in its teardown, instead
    // of living until the program exits.
    static quorin::test::TempDir* first_;
    static quorin::test::TempDir* second_;
};

quorin::test::TempDir* ShippedPicturesTest::first_ = nullptr;
quorin::test::TempDir* ShippedPicturesTest::second_ = nullptr;

TEST_F(ShippedPicturesTest, EveryFileHasItsNameSizeAndChannelsAndNothingElseIsWritten) {
    std::set<std::string> wanted;
    for (const Expected& e : kExpected) {
        wanted.insert(e.path);
        const fs::path file = first_->Path() / e.path;
        ASSERT_TRUE(fs::is_regular_file(file)) << e.path;
        Image image = qc::LoadImageFile(file.string().c_str());
        ASSERT_NE(image.data, nullptr) << e.path;
        // From here on failures do not end the test, so the image is still freed and the remaining
        // files are checked.
        EXPECT_EQ(image.width, e.width) << e.path;
        EXPECT_EQ(image.height, e.height) << e.path;
        EXPECT_EQ(image.format, e.format) << e.path;
        qc::FreeImage(image);
    }
    // Comparing whole sets catches a missing file and a surplus one alike.
    EXPECT_EQ(FilesBelow(first_->Path()), wanted);
    // The library's list is the one the build names as its outputs.
    std::set<std::string> listed;
    // A picture added to the library must also be added to kExpected, and the other way round, or
    // this comparison fails.
    for (const qc::ShippedPicture& p : qc::ShippedPictures()) listed.insert(p.path);
    EXPECT_EQ(listed, wanted);
}

TEST_F(ShippedPicturesTest, TwoRunsWriteTheSameBytes) {
    for (const Expected& e : kExpected) {
        const std::string a = quorin::test::ReadFileBytes(first_->Path() / e.path);
        const std::string b = quorin::test::ReadFileBytes(second_->Path() / e.path);
        // Two empty reads would compare equal, so emptiness is checked on its own.
        EXPECT_FALSE(a.empty()) << e.path;
        // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message.
        EXPECT_TRUE(a == b) << e.path << " differs between runs";
    }
}

// The water's neutral stand-ins are single colours; the drawn maps must bend
// the surface (normals spread round straight up) and vary.
TEST_F(ShippedPicturesTest, WaterMapsAreNotFlat) {
    // The channel count has to agree with the file's format in kExpected. The spread is in 8-bit
    // levels from 0 to 255, and a single-colour picture has 0. For the noise map the fourth
    // channel is measured.
    const struct {
        const char* path;
        int channels;
        int channel;
        double minSpread;
    } kCases[] = {
        {"assets/agua/quorin_water_normal_wind_1024.png", 3, 0, 8.0},
        {"assets/agua/quorin_water_normal_chop_1024.png", 3, 1, 8.0},
        {"assets/agua/quorin_water_normal_ripple_1024.png", 3, 0, 8.0},
        {"assets/agua/quorin_noise_fbm_rgba_512.png", 4, 3, 20.0},
        {"assets/agua/Foam002_1K-JPG_Opacity.jpg", 3, 0, 20.0},
        {"assets/agua/caustics_atlas_noalpha.png", 3, 0, 20.0},
    };
    for (const auto& c : kCases) {
        Image image = qc::LoadImageFile((first_->Path() / c.path).string().c_str());
        ASSERT_NE(image.data, nullptr) << c.path;
        double mean = 0.0, spread = 0.0;
        ChannelStats(image, c.channels, c.channel, mean, spread);
        EXPECT_GT(spread, c.minSpread) << c.path;
        // Picks the wind, chop and ripple maps by their path; the foam and caustics maps also have
        // three channels but hold no normals.
        if (c.channels == 3 && std::string(c.path).find("normal") != std::string::npos) {
            // Tangent-space normals: sideways parts centred, mostly pointing up.
            EXPECT_NEAR(mean, 128.0, 6.0) << c.path;
            double blue = 0.0, blueSpread = 0.0;
            ChannelStats(image, 3, 2, blue, blueSpread);
            // Stored values 0 to 255 stand for -1 to 1, so a mean of 235 means an upward part of
            // about 235 / 127.5 - 1 = 0.84.
            EXPECT_GT(blue, 235.0) << c.path;
        }
        qc::FreeImage(image);
    }
}

// Calls the library directly, without the fixture's runs. Of the message only the refused path is
// pinned.
TEST(ShippedPictures, AnUnknownNameIsRefusedWithASentence) {
    std::string bytes, error;
    EXPECT_FALSE(qc::EncodeShippedPicture("assets/marca/nada.png", bytes, error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(error.find("assets/marca/nada.png"), std::string::npos) << error;
}

}  // namespace
