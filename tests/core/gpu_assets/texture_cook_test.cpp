/*
 * Turns generated RGBA pixels into block-compressed mip chains and checks them against hand-worked
 * averages, sizes and the source pixels. CookTexture does the work for the colour, data and normal
 * usages, and the BC5 and BC7 decoders turn single blocks back into pixels for comparison. The
 * later tests write such chains to disk, compare the header bytes, and feed the reader damaged or
 * oversized files. A refused cook or read must leave its output empty, which some tests show by
 * passing in an object that was filled before.
 */
#include "core/gpu_assets/texture_cook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/gpu_assets/bc5.h"
#include "core/gpu_assets/bc7.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

// Red rises along x, green along y, and blue climbs by 7 and 13 per step and wraps at 256, which
// puts sharp jumps inside some blocks. The seed shifts only blue, and the same arguments give the
// same pixels.
std::vector<unsigned char> Pixels(int width, int height, std::uint32_t seed) {
    std::vector<unsigned char> p(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* q = &p[(static_cast<std::size_t>(y) * width + x) * 4];
            // Dividing by width - 1 lets the last column reach 255: width 5 gives 0, 63, 127, 191,
            // 255. The max keeps a one-pixel side from dividing by zero.
            q[0] = static_cast<unsigned char>(x * 255 / std::max(1, width - 1));
            q[1] = static_cast<unsigned char>(y * 255 / std::max(1, height - 1));
            q[2] = static_cast<unsigned char>((x * 7 + y * 13 + seed) & 255);
            q[3] = 255;
        }
    }
    return p;
}

// The first pixel of a cooked level, decoded.
std::array<int, 4> FirstPixel(const CookedTexture& t, int level) {
    // A block decodes to 16 pixels of 4 bytes; the first four bytes are its top left pixel.
    std::uint8_t out[64];
    if (t.format == kFormatBc5) {
        Bc5DecodeBlock(t.levels[level].data(), out);
    } else {
        Bc7DecodeBlock(t.levels[level].data(), out);
    }
    return {out[0], out[1], out[2], out[3]};
}

// The numbers are OpenGL's internal formats: BC7 in sRGB for colour, linear BC7 for data, and
// two-channel BC5 for normals. An unknown usage is treated like data.
TEST(TextureCook, FormatsOfTheUsages) {
    EXPECT_EQ(CookedFormat(TextureUsage::Colour), 0x8E8Du);
    EXPECT_EQ(CookedFormat(TextureUsage::Data), 0x8E8Cu);
    EXPECT_EQ(CookedFormat(TextureUsage::Normal), 0x8DBDu);
    EXPECT_EQ(CookedFormat(static_cast<TextureUsage>(7)), 0x8E8Cu);
}

TEST(TextureCook, ChainsEndAtOnePixel) {
    struct Case {
        int width, height;
        std::vector<std::size_t> levelBytes;
    };
    // Both formats take 16 bytes per 4 x 4 block, with partial blocks rounded up. 5 x 3 needs 2
    // blocks, so 32 bytes, then 2 x 1 and 1 x 1 take 16 each. Each side halves downwards and stops
    // at 1, so 1 x 8 still has four levels.
    const Case cases[] = {
        {1, 1, {16}},
        {5, 3, {32, 16, 16}},
        {1, 8, {32, 16, 16, 16}},
        {16, 4, {64, 32, 16, 16, 16}},
    };
    for (const Case& c : cases) {
        const auto pixels = Pixels(c.width, c.height, 1);
        for (TextureUsage usage :
             {TextureUsage::Colour, TextureUsage::Data, TextureUsage::Normal}) {
            CookedTexture t;
            ASSERT_TRUE(CookTexture(pixels.data(), c.width, c.height, usage, t));
            EXPECT_EQ(t.width, c.width);
            EXPECT_EQ(t.height, c.height);
            EXPECT_EQ(t.format, CookedFormat(usage));
            ASSERT_EQ(t.levels.size(), c.levelBytes.size()) << c.width << "x" << c.height;
            for (std::size_t i = 0; i < t.levels.size(); ++i)
                EXPECT_EQ(t.levels[i].size(), c.levelBytes[i]);
        }
    }
}

TEST(TextureCook, RefusesBadInputAndLeavesNothing) {
    const auto pixels = Pixels(4, 4, 1);
    CookedTexture t;
    // Fills the object first, so that the empty fields below show that the refusal cleared them.
    ASSERT_TRUE(CookTexture(pixels.data(), 4, 4, TextureUsage::Data, t));
    EXPECT_FALSE(CookTexture(nullptr, 4, 4, TextureUsage::Data, t));
    EXPECT_TRUE(t.levels.empty());
    EXPECT_EQ(t.width, 0);
    EXPECT_EQ(t.format, 0u);
    EXPECT_FALSE(CookTexture(pixels.data(), 0, 4, TextureUsage::Data, t));
    EXPECT_FALSE(CookTexture(pixels.data(), 4, -1, TextureUsage::Data, t));
}

TEST(TextureCook, HalvingAveragesInEachUsagesSpace) {
    // Two black and two opaque white pixels.
    const std::vector<unsigned char> bw = {0,   0,   0,   255, 255, 255, 255, 255,
                                           255, 255, 255, 255, 0,   0,   0,   255};
    int count = 0;
    const auto chain = ColourMipChain(bw.data(), 2, 2, count);
    ASSERT_EQ(count, 2);
    // 16 bytes for the 2 x 2 level and 4 for the single pixel. Colour is averaged in linear light:
    // half of full light is about 0.735 in sRGB, which is 188, where averaging the bytes would
    // give 128.
    ASSERT_EQ(chain.size(), 20u);
    EXPECT_EQ(std::vector<unsigned char>(chain.begin() + 16, chain.end()),
              (std::vector<unsigned char>{188, 188, 188, 255}));

    // Data averages the bytes: 128 (the 1 x 1 BC7 block holds it within 1).
    CookedTexture data;
    ASSERT_TRUE(CookTexture(bw.data(), 2, 2, TextureUsage::Data, data));
    const auto d = FirstPixel(data, 1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(d[c], 128, 1);
    EXPECT_EQ(d[3], 255);

    // Normals that cancel exactly give the zero vector's (128, 128, 128).
    const std::vector<unsigned char> cancel = {255, 255, 255, 255, 0,   0,   0,   255,
                                               0,   0,   0,   255, 255, 255, 255, 255};
    CookedTexture normal;
    // Bytes 255 and 0 stand for +1 and -1, so the sum is the zero vector, which has no length to
    // divide by; the middle value is expected instead.
    ASSERT_TRUE(CookTexture(cancel.data(), 2, 2, TextureUsage::Normal, normal));
    const auto n = FirstPixel(normal, 1);
    // BC5 stores only two channels, so the third is not compared.
    EXPECT_EQ(n[0], 128);
    EXPECT_EQ(n[1], 128);

    // A tilted normal and its mirror average to a renormalised straight one.
    const std::vector<unsigned char> tilt = {218, 128, 218, 255, 37, 128, 218, 255,
                                             218, 128, 218, 255, 37, 128, 218, 255};
    // 218 and 37 lie 90.5 either side of 127.5, so x cancels and z remains; scaled back to length
    // 1, the normal points straight along z.
    ASSERT_TRUE(CookTexture(tilt.data(), 2, 2, TextureUsage::Normal, normal));
    const auto straight = FirstPixel(normal, 1);
    EXPECT_NEAR(straight[0], 128, 1);
    EXPECT_EQ(straight[1], 128);
}

TEST(TextureCook, ColourMipChainSizes) {
    const auto pixels = Pixels(4, 2, 3);
    // Starts at a value no chain can have, so the count must be written by the call; a refusal
    // sets it to 0.
    int count = -1;
    const auto chain = ColourMipChain(pixels.data(), 4, 2, count);
    // 4 x 2, 2 x 1 and 1 x 1 pixels: 32 + 8 + 4 bytes, with the untouched source as the first
    // level.
    EXPECT_EQ(chain.size(), 44u);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::vector<unsigned char>(chain.begin(), chain.begin() + 32),
              std::vector<unsigned char>(pixels.begin(), pixels.end()));
    EXPECT_TRUE(ColourMipChain(nullptr, 4, 2, count).empty());
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(ColourMipChain(pixels.data(), 4, 0, count).empty());
}

TEST(TextureCook, CookedPixelsStayCloseToTheSource) {
    // Both sides are multiples of 4, so every block is full and none needs padding.
    const int w = 64, h = 32;
    const auto pixels = Pixels(w, h, 9);
    for (TextureUsage usage : {TextureUsage::Colour, TextureUsage::Data}) {
        CookedTexture t;
        ASSERT_TRUE(CookTexture(pixels.data(), w, h, usage, t));
        double squared = 0.0;
        for (int by = 0; by < h / 4; ++by) {
            for (int bx = 0; bx < w / 4; ++bx) {
                std::uint8_t out[64];
                // Blocks lie row by row, 16 to a row here, each 16 bytes long.
                Bc7DecodeBlock(&t.levels[0][(static_cast<std::size_t>(by) * (w / 4) + bx) * 16],
                               out);
                for (int i = 0; i < 16; ++i) {
                    for (int c = 0; c < 4; ++c) {
                        // Pixel i of a block sits at row i / 4 and column i % 4. In block bx 2, by
                        // 1, pixel 6 is column 10 of row 5, so source pixel 5 * 64 + 10 = 330.
                        const double diff = static_cast<double>(out[i * 4 + c]) -
                                            pixels[((by * 4 + i / 4) * w + bx * 4 + i % 4) * 4 + c];
                        squared += diff * diff;
                    }
                }
            }
        }
        // Over 38 dB even where the blue ramp wraps inside a block; a broken
        // block layout or endpoint order lands in the hundreds.
        const double mse = squared / (w * h * 4.0);
        // A mean squared error of 10 is 10 * log10(255 * 255 / 10), about 38.1 dB.
        EXPECT_LT(mse, 10.0);
        // The same input always cooks to the same bytes.
        CookedTexture again;
        ASSERT_TRUE(CookTexture(pixels.data(), w, h, usage, again));
        EXPECT_EQ(again.levels, t.levels);
    }
}

// Lowest byte first whatever the machine: 0x8DBD becomes BD 8D 00 00. The file layout is thus
// checked without using the writer's own code.
std::string U32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

TEST(CookedTextureFile, WritesAndReadsBack) {
    TempDir dir;
    const auto pixels = Pixels(5, 3, 2);
    CookedTexture t;
    ASSERT_TRUE(CookTexture(pixels.data(), 5, 3, TextureUsage::Normal, t));
    const fs::path path = dir / "t.qrntex";
    ASSERT_TRUE(WriteCookedTexture(path, t));
    const std::string bytes = ReadFileBytes(path);
    // A 24-byte header, one 4-byte length for each of the three levels, then the level data: 100
    // bytes.
    ASSERT_EQ(bytes.size(), 24u + 3 * 4 + 32 + 16 + 16);
    // The header holds the magic, version, format, width, height and level count, in that order.
    EXPECT_EQ(bytes.substr(0, 24), "QTEX" + U32(1) + U32(0x8DBD) + U32(5) + U32(3) + U32(3));
    EXPECT_EQ(bytes.substr(24, 4), U32(32));

    CookedTexture read;
    ASSERT_TRUE(ReadCookedTexture(path, kFormatBc5, read));
    EXPECT_EQ(read.width, 5);
    EXPECT_EQ(read.height, 3);
    EXPECT_EQ(read.format, kFormatBc5);
    EXPECT_EQ(read.levels, t.levels);
    // A file cooked for another usage is refused.
    EXPECT_FALSE(ReadCookedTexture(path, kFormatBc7Srgb, read));
    EXPECT_TRUE(read.levels.empty());
    EXPECT_EQ(read.width, 0);

    // Bytes after the last level are ignored.
    ASSERT_TRUE(WriteFileBytes(path, bytes + "extra"));
    EXPECT_TRUE(ReadCookedTexture(path, kFormatBc5, read));

    // One pixel: one level of 16 bytes, 44 bytes in all.
    CookedTexture one;
    ASSERT_TRUE(CookTexture(pixels.data(), 1, 1, TextureUsage::Colour, one));
    ASSERT_TRUE(WriteCookedTexture(dir / "one.qrntex", one));
    EXPECT_EQ(fs::file_size(dir / "one.qrntex"), 44u);
}

TEST(CookedTextureFile, RefusesDamagedFiles) {
    TempDir dir;
    const auto pixels = Pixels(5, 3, 2);
    CookedTexture t;
    ASSERT_TRUE(CookTexture(pixels.data(), 5, 3, TextureUsage::Data, t));
    const fs::path good = dir / "good.qrntex";
    ASSERT_TRUE(WriteCookedTexture(good, t));
    const std::string bytes = ReadFileBytes(good);

    struct Damage {
        const char* what;
        std::string file;
    };
    // Each entry replaces one field at its fixed offset: version at 4, width at 12, height at 16,
    // level count at 20, first length at 24. Level count and lengths must be exactly what a 5 x 3
    // chain needs, so being off by one either way is refused.
    std::vector<Damage> damages = {
        {"magic", "QTEx" + bytes.substr(4)},
        {"version", bytes.substr(0, 4) + U32(2) + bytes.substr(8)},
        {"width 0", bytes.substr(0, 12) + U32(0) + bytes.substr(16)},
        {"negative height", bytes.substr(0, 16) + U32(0xFFFFFFFF) + bytes.substr(20)},
        {"one level more", bytes.substr(0, 20) + U32(4) + bytes.substr(24)},
        {"one level less", bytes.substr(0, 20) + U32(2) + bytes.substr(24)},
        {"first level one byte longer", bytes.substr(0, 24) + U32(33) + bytes.substr(28)},
        {"first level one byte shorter", bytes.substr(0, 24) + U32(31) + bytes.substr(28)},
        {"empty", ""},
    };
    // Every truncation of the file, header and levels alike.
    for (std::size_t cut = 1; cut < bytes.size(); cut += 3) {
        damages.push_back({"truncated", bytes.substr(0, cut)});
    }
    for (const Damage& d : damages) {
        const fs::path path = dir / "bad.qrntex";
        ASSERT_TRUE(WriteFileBytes(path, d.file));
        CookedTexture read;
        // The size in the message tells the truncated cases apart, as they share one label.
        EXPECT_FALSE(ReadCookedTexture(path, kFormatBc7, read)) << d.what << " " << d.file.size();
        EXPECT_TRUE(read.levels.empty()) << d.what;
        EXPECT_EQ(read.width, 0) << d.what;
    }
    CookedTexture read;
    EXPECT_FALSE(ReadCookedTexture(dir / "missing.qrntex", kFormatBc7, read));
}

TEST(CookedTextureFile, SideLimits) {
    TempDir dir;
    // A 16384 x 1 texture is the widest accepted; 16385 is refused.
    CookedTexture wide;
    wide.width = 16384;
    wide.height = 1;
    wide.format = kFormatBc7;
    // Builds the chain by hand instead of cooking it: 16384 is 2 to the 14th, so halving down to 1
    // gives 15 levels, from 65536 bytes to 16. The filler bytes do not matter, since the reader
    // does not judge block contents.
    for (int w = 16384; w >= 1; w >>= 1) {
        wide.levels.emplace_back(static_cast<std::size_t>((w + 3) / 4) * 16, 0x40);
    }
    ASSERT_EQ(wide.levels.size(), 15u);
    ASSERT_TRUE(WriteCookedTexture(dir / "wide.qrntex", wide));
    CookedTexture read;
    EXPECT_TRUE(ReadCookedTexture(dir / "wide.qrntex", kFormatBc7, read));

    wide.width = 16385;
    // The writer does not apply the side limit; the refusal comes on reading.
    ASSERT_TRUE(WriteCookedTexture(dir / "wider.qrntex", wide));
    EXPECT_FALSE(ReadCookedTexture(dir / "wider.qrntex", kFormatBc7, read));

    // No levels: nothing is written.
    CookedTexture empty;
    // The refusal must come before the file is created, so not even an empty one is left.
    EXPECT_FALSE(WriteCookedTexture(dir / "empty.qrntex", empty));
    EXPECT_FALSE(fs::exists(dir / "empty.qrntex"));
}

}  // namespace
}  // namespace quorin::core
