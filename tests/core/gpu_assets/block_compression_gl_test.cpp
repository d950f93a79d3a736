// Our BC7 and BC5 blocks against the driver's decompression: blocks are
// uploaded as compressed textures and read back as RGBA bytes on a real
// OpenGL context (Mesa under Xvfb in CI). BC7 must match our decoder bit for
// bit, BC5 within 1 (the driver may round the interpolated levels otherwise).
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/gpu_assets/bc5.h"
#include "core/gpu_assets/bc7.h"
#include "core/gpu_assets/texture_cook.h"
#include "core/rhi/api.h"
#include "core/rhi/material_maps.h"
#include "tests/core/gpu_assets/block_fixtures.h"
#include "tests/core/render/gl_support.h"

using namespace quorin::core;

namespace {

// Text in LeakSanitizer's suppression format, one rule per line: a leak whose stack passes through
// a module of that name is left out of the report. The runtime looks the hook up by its unmangled
// C name, hence extern "C".
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

// The variable exists for its initializer: registration has to happen before RUN_ALL_TESTS starts.
// GoogleTest takes ownership of the environment, so nothing here deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

// Shared by the upload and the comparison, which must agree on the layout: block b sits in column
// b % 32 of block row b / 32, in a texture 128 pixels wide.
constexpr int kBlocksAcross = 32;

// Uploads the blocks as one texture kBlocksAcross blocks wide and returns
// what the driver decodes, as RGBA rows from the first block row on.
std::vector<std::uint8_t> DriverDecode(std::uint32_t format,
                                       const std::vector<std::array<std::uint8_t, 16>>& blocks) {
    // Rounds up to whole block rows: 2048 blocks give 64 rows, 33 blocks give 2. The zero fill
    // below pads the last row, and the comparison stops at blocks.size(), so the padding is not
    // checked.
    const int rows = static_cast<int>((blocks.size() + kBlocksAcross - 1) / kBlocksAcross);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(rows) * kBlocksAcross * 16, 0);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        std::copy(blocks[b].begin(), blocks[b].end(), bytes.begin() + static_cast<long>(b * 16));
    }
    const int width = kBlocksAcross * 4, height = rows * 4;
    const unsigned id = rhi::CreateCompressedTexture(format, width, height, {bytes});
    EXPECT_NE(id, 0u);
    // An empty result is the failure signal that ExpectDriverAgrees asserts on. ASSERT_NE cannot
    // be used here, because it returns without a value.
    if (id == 0) return {};
    // The same format value 7 that PhotoBlocks converts to, read below as four bytes per pixel.
    // The bytes are copied out before the image is freed.
    Image read = rhi::ReadTexture(Texture{id, width, height, 1, 7});
    std::vector<std::uint8_t> pixels;
    if (read.data != nullptr) {
        const auto* p = static_cast<const std::uint8_t*>(read.data);
        pixels.assign(p, p + static_cast<std::size_t>(width) * height * 4);
    }
    FreeImage(read);
    rhi::DestroyTexture(id);
    return pixels;
}

// Compares every block's decoding with the driver's; `tolerance` per byte.
void ExpectDriverAgrees(std::uint32_t format,
                        const std::vector<std::array<std::uint8_t, 16>>& blocks, int tolerance,
                        const std::string& what) {
    const std::vector<std::uint8_t> driver = DriverDecode(format, blocks);
    ASSERT_FALSE(driver.empty()) << what;
    const int width = kBlocksAcross * 4;
    int mismatches = 0;
    // Limits the output when a whole format disagrees. The limit is tested between blocks and a
    // pixel counts once, so a block begun at 4 mismatches can still add 16 more.
    for (std::size_t b = 0; b < blocks.size() && mismatches < 5; ++b) {
        std::uint8_t ours[64];
        if (format == kFormatBc5) {
            Bc5DecodeBlock(blocks[b].data(), ours);
        } else {
            Bc7DecodeBlock(blocks[b].data(), ours);
        }
        const int bx = static_cast<int>(b % kBlocksAcross),
                  by = static_cast<int>(b / kBlocksAcross);
        for (int i = 0; i < 16; ++i) {
            // Byte offset of pixel i in the driver's image. Block 33, pixel 6: bx = 1, by = 1, so
            // row 5, column 6, and (5 * 128 + 6) * 4 = 2584.
            const std::size_t at =
                (static_cast<std::size_t>(by * 4 + i / 4) * width + bx * 4 + i % 4) * 4;
            for (int c = 0; c < 4; ++c) {
                if (std::abs(ours[i * 4 + c] - driver[at + c]) > tolerance) {
                    ADD_FAILURE() << what << ": block " << b << " (mode "
                                  << Bc7BlockMode(blocks[b].data()) << ") pixel " << i
                                  << " channel " << c << ": ours "
                                  << static_cast<int>(ours[i * 4 + c]) << ", driver "
                                  << static_cast<int>(driver[at + c]);
                    ++mismatches;
                    break;
                }
            }
        }
    }
}

bool Ready() {
    // Checked before any rhi call, which needs a current context. Each test turns a false result
    // into a skip, so machines without a display do not fail.
    if (render_test::context == nullptr) return false;
    return rhi::CompressedTexturesSupported();
}

// Crops of the photographs of the mate-backgrounds package, when installed.
std::vector<std::array<std::uint8_t, 64>> PhotoBlocks(int perPhoto) {
    std::vector<std::array<std::uint8_t, 64>> blocks;
    const std::filesystem::path folder = "/usr/share/backgrounds/mate/nature";
    for (const char* name : {"LadyBird.jpg", "Wood.jpg", "YellowFlower.jpg"}) {
        std::vector<unsigned char> bytes;
        std::string error;
        // A photograph that is not installed just adds no blocks, so the result holds anything
        // from none to 3 * perPhoto blocks and callers need another source as well.
        if (!ReadFileBytes(folder / name, bytes, error)) continue;
        Image image =
            DecodeMaterialImage(name, bytes.data(), static_cast<int>(bytes.size()), error, 4096);
        if (image.data != nullptr && image.format != 7) ConvertImage(&image, 7);
        if (image.data == nullptr || image.format != 7) {
            FreeImage(image);
            continue;
        }
        const auto* p = static_cast<const std::uint8_t*>(image.data);
        // Seeded anew for each photograph, so its crops do not depend on which other photographs
        // were found.
        std::mt19937 random(11);
        for (int n = 0; n < perPhoto; ++n) {
            // Picks a whole 4-pixel column, so the crop stays inside the image: at width 1023
            // there are 255 columns, x is at most 1016 and the last pixel read is 1019.
            const int x = static_cast<int>(random() % static_cast<unsigned>(image.width / 4)) * 4;
            const int y = static_cast<int>(random() % static_cast<unsigned>(image.height / 4)) * 4;
            std::array<std::uint8_t, 64> block{};
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i) {
                    for (int c = 0; c < 4; ++c) {
                        block[(j * 4 + i) * 4 + c] =
                            p[(static_cast<std::size_t>(y + j) * image.width + x + i) * 4 + c];
                    }
                }
            }
            blocks.push_back(block);
        }
        FreeImage(image);
    }
    return blocks;
}

TEST(BlockCompressionGl, RandomBc7BlocksOfEveryModeDecodeLikeTheDriver) {
    if (!Ready()) GTEST_SKIP() << "no OpenGL display with BPTC";
    std::mt19937 random(1234);
    std::vector<std::array<std::uint8_t, 16>> blocks;
    for (int mode = 0; mode < 8; ++mode) {
        for (int n = 0; n < 256; ++n) {
            std::array<std::uint8_t, 16> block{};
            for (auto& b : block) b = static_cast<std::uint8_t>(random());
            // BC7 writes the mode as that many zero bits followed by a one, from the lowest bit
            // up. For mode 3, low is 15: the four low bits are cleared and bit 3 is set, leaving
            // 1000. Without this, random bytes would hit the high modes very rarely.
            const int low = (2 << mode) - 1;
            block[0] = static_cast<std::uint8_t>((block[0] & ~low) | (1 << mode));
            // Walk every partition of the partitioned modes in turn.
            if (mode == 1 || mode == 2 || mode == 3 || mode == 7 || mode == 0) {
                // Mode 0 has 16 partitions, the other partitioned modes 64, so 256 blocks walk
                // them 16 times or 4 times. Modes 4, 5 and 6 have no partition field and stay
                // random after the mode bits.
                const int bits = mode == 0 ? 4 : 6;
                const int start = mode + 1;
                const int partition = n % (1 << bits);
                // The partition field follows the mode's own mode + 1 bits and can cross a byte
                // boundary: in mode 3 it covers bits 4 to 9. Three bytes are therefore joined,
                // patched and split again.
                std::uint32_t low32 = block[0] | (block[1] << 8) | (block[2] << 16);
                low32 &= ~(((1u << bits) - 1) << start);
                low32 |= static_cast<std::uint32_t>(partition) << start;
                block[0] = static_cast<std::uint8_t>(low32);
                block[1] = static_cast<std::uint8_t>(low32 >> 8);
                block[2] = static_cast<std::uint8_t>(low32 >> 16);
            }
            blocks.push_back(block);
        }
    }
    ExpectDriverAgrees(kFormatBc7, blocks, 0, "random BC7");
}

TEST(BlockCompressionGl, EncodedBc7BlocksDecodeLikeTheDriver) {
    if (!Ready()) GTEST_SKIP() << "no OpenGL display with BPTC";
    std::mt19937 random(99);
    std::vector<std::array<std::uint8_t, 64>> pixels = PhotoBlocks(200);
    // Generated blocks guarantee input when no photograph is installed; even n gets an alpha
    // gradient, odd n is opaque. Every block is then encoded under both colour settings, 1200
    // encodings without photographs.
    for (int n = 0; n < 600; ++n) pixels.push_back(test_blocks::PhotoLike(random, n % 2 == 0));
    std::vector<std::array<std::uint8_t, 16>> blocks;
    int modes[8] = {};
    for (bool colour : {false, true}) {
        for (const auto& p : pixels) {
            std::array<std::uint8_t, 16> block{};
            Bc7EncodeBlock(p.data(), block.data(), Bc7ParamsFor(colour));
            const int mode = Bc7BlockMode(block.data());
            // Bc7BlockMode gives -1 for a block without a valid mode, which would index before the
            // start of modes.
            ASSERT_GE(mode, 0);
            ++modes[mode];
            blocks.push_back(block);
        }
    }
    // The encoder's modes all appear: 1 and 6 for opaque, 5 and 7 with alpha.
    for (int mode : {1, 5, 6, 7}) EXPECT_GT(modes[mode], 0) << "mode " << mode;
    ExpectDriverAgrees(kFormatBc7, blocks, 0, "encoded BC7");
}

TEST(BlockCompressionGl, Bc5BlocksDecodeLikeTheDriver) {
    if (!Ready()) GTEST_SKIP() << "no OpenGL display with BPTC";
    std::mt19937 random(5);
    // Normal maps, cooked by our encoder.
    std::vector<std::array<std::uint8_t, 16>> encoded;
    for (int n = 0; n < 1024; ++n) {
        const auto normal = test_blocks::NormalLike(random);
        std::array<std::uint8_t, 16> block{};
        Bc5EncodeBlock(normal.data(), block.data());
        encoded.push_back(block);
    }
    ExpectDriverAgrees(kFormatBc5, encoded, 1, "encoded BC5");

    // Random blocks of both palette kinds. Mesa interpolates the six-level
    // palette with 8-bit fixed-point weights (4/5 as 204/256, truncated), a
    // little short of the exact fifths, so 2 is allowed there.
    std::vector<std::array<std::uint8_t, 16>> eightLevels, sixLevels;
    for (int n = 0; n < 512; ++n) {
        std::array<std::uint8_t, 16> block{};
        for (auto& b : block) b = static_cast<std::uint8_t>(random());
        // The two channels are separate 8-byte halves, each starting with its two endpoints. The
        // order of these selects the palette: first greater than second means eight levels,
        // otherwise six.
        for (int half : {0, 8}) {
            // Equal endpoints would always mean six levels, and swapping could not change that.
            // Adding one separates them, even at 255, which wraps to 0.
            if (block[half] == block[half + 1]) ++block[half];
            // Even n needs the first endpoint greater, odd n the second. For 7, 7 the step above
            // makes 8, 7: an even block keeps it, an odd block swaps it to 7, 8.
            if ((n % 2 == 0) != (block[half] > block[half + 1]))
                std::swap(block[half], block[half + 1]);
        }
        (n % 2 == 0 ? eightLevels : sixLevels).push_back(block);
    }
    ExpectDriverAgrees(kFormatBc5, eightLevels, 1, "random BC5, eight levels");
    ExpectDriverAgrees(kFormatBc5, sixLevels, 2, "random BC5, six levels");
}

}  // namespace
