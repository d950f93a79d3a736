/*
 * Pins the rules of the pixel formats to literal numbers: storage sizes, names, half-float bit
 * patterns and the colours read from raw pixels. The image tests build a malloc'd block from
 * floats, words or bytes, read it through the functions under test and free it at the end. One of
 * them changes the format field between reads, so that the same bytes are read by another rule.
 */
#include "core/rhi/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/test_support.h"

using namespace quorin::core;

namespace {

Image MakeImage(int width, int height, int format, const void* bytes, std::size_t size) {
    Image image;
    image.data = std::malloc(size);
    std::memcpy(image.data, bytes, size);
    image.width = width;
    image.height = height;
    image.mipmaps = 1;
    image.format = format;
    return image;
}

}  // namespace

TEST(PixelDataSize, UncompressedAndWholeCompressedBlocks) {
    struct Case {
        int w, h, format, bytes;
    };
    // Compressed sizes count whole blocks: 5x5 in format 14 touches 2 x 2 blocks of 4x4 pixels at
    // 8 bytes, which makes 32, and 9x8 in format 24 needs two 8x8 blocks of 16. Unknown formats
    // and an empty area give 0.
    const Case cases[] = {
        {4, 4, 14, 8},   {2, 2, 14, 8},   {5, 5, 14, 32}, {8, 8, 15, 32}, {3, 3, 17, 16},
        {4, 4, 17, 16},  {5, 3, 16, 32},  {8, 8, 24, 16}, {9, 8, 24, 32}, {2, 2, 7, 16},
        {3, 1, 4, 9},    {7, 3, 1, 21},   {2, 2, 10, 64}, {2, 1, 12, 12}, {10, 10, 0, 0},
        {10, 10, 25, 0}, {10, 10, -1, 0}, {0, 0, 14, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PixelDataSize(c.w, c.h, c.format), c.bytes)
            << c.w << "x" << c.h << " format " << c.format;
    }
}

TEST(PixelFormatName, NamesAndUnknown) {
    EXPECT_STREQ(PixelFormatName(1), "GRAYSCALE");
    EXPECT_STREQ(PixelFormatName(7), "R8G8B8A8");
    EXPECT_STREQ(PixelFormatName(20), "ETC2_RGBA");
    EXPECT_STREQ(PixelFormatName(24), "ASTC_8x8_RGBA");
    EXPECT_STREQ(PixelFormatName(0), "UNKNOWN");
    EXPECT_STREQ(PixelFormatName(25), "UNKNOWN");
}

TEST(HalfFloat, BitPatterns) {
    EXPECT_EQ(FloatToHalf(1.0f), 0x3C00);
    EXPECT_EQ(FloatToHalf(-2.0f), 0xC000);
    EXPECT_EQ(FloatToHalf(0.1f), 0x2E66);
    EXPECT_EQ(FloatToHalf(65504.0f), 0x7BFF);
    // Exponent field 31 acts as an ordinary power of two here, not as infinity: 70000 / 65536 is
    // about 1.068, and 0.068 * 1024 rounds to 70, or 0x46. 131072 would need exponent 32 and is
    // held at 0x7FFF.
    EXPECT_EQ(FloatToHalf(70000.0f), 0x7C46);
    EXPECT_EQ(FloatToHalf(131072.0f), 0x7FFF);
    // Below the normal range the result counts steps of 2^-24: 0.00001 * 2^24 is about 167.8,
    // rounded to 168, or 0xA8. The next value is far under half a step and becomes 0.
    EXPECT_EQ(FloatToHalf(0.00001f), 0x00A8);
    EXPECT_EQ(FloatToHalf(0.000000001f), 0);
    EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToFloat(0x7C00), 65536.0f);
    EXPECT_EQ(HalfToFloat(0x8000), -0.0f);
}

TEST(ImagePixel, FormatsAndBounds) {
    const float rgba[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    Image f = MakeImage(1, 1, 10, rgba, sizeof rgba);
    Color c = ImagePixel(f, 0, 0);
    EXPECT_EQ(c.r, 51);
    EXPECT_EQ(c.g, 102);
    EXPECT_EQ(c.b, 153);
    EXPECT_EQ(c.a, 255);
    Color out = ImagePixel(f, -1, 0);
    EXPECT_EQ(out.r + out.g + out.b + out.a, 0);
    FreeImage(f);

    // R5G6B5 white, R5G5B5A1 red with alpha bit, R4G4B4A4 and grey-alpha.
    const std::uint16_t words[3] = {0xFFFF, 0xF801, 0x1234};
    Image w = MakeImage(3, 1, 3, words, sizeof words);
    c = ImagePixel(w, 0, 0);
    // Narrow channels are shifted up without filling the low bits: 31 << 3 is 248 and 63 << 2 is
    // 252, so white does not reach 255.
    EXPECT_EQ(c.r, 248);
    EXPECT_EQ(c.g, 252);
    EXPECT_EQ(c.a, 255);
    // Changing the field converts nothing; it works because formats 3, 5 and 6 all take two bytes
    // a pixel.
    w.format = 5;
    c = ImagePixel(w, 1, 0);
    EXPECT_EQ(c.r, 248);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.a, 255);
    w.format = 6;
    c = ImagePixel(w, 2, 0);
    // Four-bit channels are multiplied by 17, which maps 0..15 onto 0..255: 0x1234 gives 17, 34,
    // 51 and 68.
    EXPECT_EQ(c.r, 17);
    EXPECT_EQ(c.g, 34);
    EXPECT_EQ(c.b, 51);
    EXPECT_EQ(c.a, 68);
    w.format = 14;
    c = ImagePixel(w, 0, 0);
    EXPECT_EQ(c.a, 0);
    FreeImage(w);
}

TEST(ImageColors, ExpandsEveryPixelAndEmptyGivesNothing) {
    const unsigned char ga[4] = {10, 20, 30, 40};
    Image image = MakeImage(2, 1, 2, ga, sizeof ga);
    std::vector<Color> colors = ImageColors(image);
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[1].r, 30);
    EXPECT_EQ(colors[1].b, 30);
    EXPECT_EQ(colors[1].a, 40);
    // The array is a separate block that the caller releases with std::free.
    Color* array = ImageColorArray(image);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[0].g, 10);
    std::free(array);
    FreeImage(image);
    EXPECT_TRUE(ImageColors(Image{}).empty());
    EXPECT_EQ(ImageColorArray(Image{}), nullptr);
}
