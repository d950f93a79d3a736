/*
 * Checks ConvertImage by comparing exact stored bytes. A test builds a small image with MakeImage
 * from listed bytes, converts it in place, copies the whole block out with Stored and compares it
 * with the expected bytes or with a copy taken earlier. The copy covers the smaller mipmap levels
 * too, since converting an image with several levels rebuilds them from the converted base.
 * Refused and pointless calls are also checked through the text written to stdout, which Logged
 * collects.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/rhi/image.h"
#include "core/rhi/image_edit.h"
#include "tests/core/rhi/image_support.h"

using namespace quorin::core;

namespace {

using quorin::test::Bytes;
using quorin::test::MakeImage;
using quorin::test::Words;

// Every stored level, so a block shorter than its levels fails under the
// address checker.
std::size_t StoredSize(const Image& image) {
    std::size_t total = 0;
    int w = image.width;
    int h = image.height;
    for (int i = 0; i < image.mipmaps; ++i) {
        total += static_cast<std::size_t>(PixelDataSize(w, h, image.format));
        // Each side stops at 1 on its own: 5 x 5 with three levels counts 25 + 4 + 1 pixels, 1 x 8
        // with four counts 8 + 4 + 2 + 1. Without the floor a thin image would reach a side of 0.
        w = w / 2 > 0 ? w / 2 : 1;
        h = h / 2 > 0 ? h / 2 : 1;
    }
    return total;
}

Bytes Stored(const Image& image) {
    const auto* p = static_cast<const unsigned char*>(image.data);
    // The bytes are copied, so the result stays valid after the image is converted again or freed;
    // the round trips need that for their earlier state.
    return Bytes(p, p + StoredSize(image));
}

Bytes Floats(std::initializer_list<float> values) {
    Bytes out(values.size() * 4);
    std::size_t i = 0;
    for (float v : values) std::memcpy(out.data() + 4 * i++, &v, 4);
    return out;
}

std::string Logged(const std::function<void()>& action) {
    ::testing::internal::CaptureStdout();
    // googletest allows one stdout capture at a time, so the action must not call Logged itself.
    action();
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(ConvertImage, FormatPairsGiveExactBytes) {
    struct Case {
        const char* name;
        int from;
        Bytes source;
        int to;
        Bytes expected;
    };
    const Bytes red = {255, 0, 0, 255};
    // Luminance weighs red by 0.299, so 255 gives 76.2, stored as 76. Floats going to bytes lose
    // their fraction (0.5 gives 127), while packed targets round: 10, 20, 30 scale to 1.2, 4.9 and
    // 3.6, become 1, 5 and 4, and pack to 0x08A4. A one-channel float is read as red alone, so
    // 0.25 becomes 0.25 x 0.299 x 255 = 19, not 63.
    const Case cases[] = {
        {"red to grey by luminance", 7, red, 1, {76}},
        {"red to grey alpha", 7, red, 2, {76, 255}},
        {"red to 565", 7, red, 3, Words({0xF800})},
        {"red to rgb", 7, red, 4, {255, 0, 0}},
        {"red to 5551", 7, red, 5, Words({0xF801})},
        {"red to 4444", 7, red, 6, Words({0xF00F})},
        {"red to r32 keeps luminance unscaled", 7, red, 8, Floats({0.299f})},
        {"red to rgb floats", 7, red, 9, Floats({1.0f, 0.0f, 0.0f})},
        {"red to rgba floats", 7, red, 10, Floats({1.0f, 0.0f, 0.0f, 1.0f})},
        {"red to r16", 7, red, 11, Words({FloatToHalf(0.299f)})},
        {"red to rgb halves", 7, red, 12, Words({0x3C00, 0, 0})},
        {"red to rgba halves", 7, red, 13, Words({0x3C00, 0, 0, 0x3C00})},
        {"alpha byte 50 clears the bit", 7, {255, 0, 0, 50}, 5, Words({0xF800})},
        {"alpha byte 51 sets the bit", 7, {255, 0, 0, 51}, 5, Words({0xF801})},
        {"grey spreads to rgba", 1, {51}, 7, {51, 51, 51, 255}},
        {"grey alpha rounds to nibbles", 2, {200, 100}, 6, Words({0xCCC6})},
        {"rgb rounds to 565", 4, {10, 20, 30}, 3, Words({0x08A4})},
        {"full 565 reaches 255", 3, Words({0xFFFF}), 4, {255, 255, 255}},
        {"4444 nibbles times 17", 6, Words({0x8F31}), 7, {136, 255, 51, 17}},
        {"5551 alpha bit", 5, Words({0xF800}), 7, {255, 0, 0, 0}},
        {"r32 values become red-only grey", 8, Floats({0.25f, 0.75f}), 1, {19, 57}},
        {"r16 half to grey", 11, Words({0x3800}), 1, {38}},
        {"floats saturate into bytes",
         10,
         Floats({2.0f, -1.0f, 0.5f, 0.5f}),
         7,
         {255, 0, 127, 127}},
        {"floats saturate into 565", 10, Floats({2.0f, -1.0f, 0.5f, 1.0f}), 3,
         Words({0xF800 | 16})},
        {"halves half away from zero", 13, Words({0x3800, 0x3800, 0x3800, 0x3C00}), 3,
         Words({0x8410})},
        {"halves widen to floats", 12, Words({0x3C00, 0xC000, 0x3400}), 9,
         Floats({1.0f, -2.0f, 0.25f})},
        {"floats narrow to halves", 9, Floats({1.0f, 0.1f, 65504.0f}), 12,
         Words({0x3C00, 0x2E66, 0x7BFF})},
    };
    for (const Case& c : cases) {
        // The width follows from the source length: two r32 floats are 8 bytes at 4 a pixel, so 2
        // x 1. A source must hold whole pixels, as the division drops a remainder.
        const int pixels = static_cast<int>(c.source.size()) / PixelDataSize(1, 1, c.from);
        Image image = MakeImage(pixels, 1, c.from, c.source);
        ConvertImage(&image, c.to);
        EXPECT_EQ(image.format, c.to) << c.name;
        EXPECT_EQ(image.width, pixels) << c.name;
        EXPECT_EQ(image.mipmaps, 1) << c.name;
        EXPECT_EQ(Stored(image), c.expected) << c.name;
        FreeImage(image);
    }
}

TEST(ConvertImage, LosslessRoundTrips) {
    // Every byte value through 32-bit floats and back.
    Bytes bytes(256 * 4);
    // Channel c of pixel p holds p + 7c cut to a byte, so each channel meets all 256 values while
    // the four channels of a pixel differ, which exposes a swap. Pixel 255, channel 1 holds 262 -
    // 256 = 6.
    for (int i = 0; i < 256 * 4; ++i) bytes[i] = static_cast<unsigned char>(i / 4 + i % 4 * 7);
    Image image = MakeImage(16, 16, 7, bytes);
    ConvertImage(&image, 10);
    ConvertImage(&image, 7);
    EXPECT_EQ(Stored(image), bytes);
    FreeImage(image);

    // Every half word through floats and back, infinities and NaN patterns
    // included (they read as large finite values).
    Bytes halves(65536 * 2);
    // Word h sits low byte first at byte 2h. The block is used twice: as 256 x 64 pixels of four
    // halves, and below as 256 x 256 pixels of one packed word.
    for (int h = 0; h < 65536; ++h) {
        halves[2 * h] = static_cast<unsigned char>(h & 0xFF);
        halves[2 * h + 1] = static_cast<unsigned char>(h >> 8);
    }
    image = MakeImage(256, 64, 13, halves);
    ConvertImage(&image, 10);
    ConvertImage(&image, 13);
    EXPECT_EQ(Stored(image), halves);
    FreeImage(image);

    // Packed 16-bit formats through 8-bit colour: every channel value returns.
    struct Trip {
        int packed;
        int wide;
    };
    // The wide format must have each channel of the packed one. Format 3 has no alpha, so 4 and 9
    // will do; 5 and 6 carry alpha and need 7 or 10, or those bits would be lost.
    for (Trip t : {Trip{3, 4}, Trip{3, 9}, Trip{5, 7}, Trip{6, 7}, Trip{6, 10}}) {
        Image words = MakeImage(256, 256, t.packed, halves);
        const Bytes before = Stored(words);
        ConvertImage(&words, t.wide);
        ConvertImage(&words, t.packed);
        EXPECT_EQ(Stored(words), before) << t.packed << " via " << t.wide;
        FreeImage(words);
    }
}

TEST(ConvertImage, RebuildsEveryLevelFromTheConvertedBase) {
    struct Case {
        int w, h, levels;
    };
    // The expected count is the full chain down to 1 x 1, not the two levels of the source: 5 x 5,
    // 2 x 2, 1 x 1 makes three.
    for (Case c : {Case{4, 2, 3}, Case{8, 8, 4}, Case{5, 5, 3}, Case{1, 8, 4}, Case{3, 3, 2},
                   Case{7, 1, 3}}) {
        // One colour everywhere, so every level must hold exactly that colour.
        Bytes source;
        int w = c.w, h = c.h;
        for (int level = 0; level < 2; ++level) {
            for (int i = 0; i < w * h; ++i) source.insert(source.end(), {10, 200, 30, 255});
            w = w / 2 > 0 ? w / 2 : 1;
            h = h / 2 > 0 ? h / 2 : 1;
        }
        Image image = MakeImage(c.w, c.h, 7, source, 2);
        ConvertImage(&image, 3);
        EXPECT_EQ(image.mipmaps, c.levels) << c.w << "x" << c.h;
        EXPECT_EQ(image.format, 3);
        // 10, 200 and 30 scale to 1.2 of 31, 49.4 of 63 and 3.6 of 31, which round to 1, 49 and 4.
        const std::uint16_t word = 1 << 11 | 49 << 5 | 4;
        const Bytes stored = Stored(image);
        for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
            ASSERT_EQ(stored[i] | stored[i + 1] << 8, word) << c.w << "x" << c.h << " byte " << i;
        }
        FreeImage(image);
    }
}

TEST(ConvertImage, LevelsShrinkLikeTheResampler) {
    // A 4 x 2 gradient with three levels: the smaller levels are the base
    // level resampled step by step.
    const Bytes grey = {0, 40, 80, 120, 160, 200, 240, 255, 0, 0, 0};
    // The last three zeros are the 2 x 1 and 1 x 1 levels. They do not match the gradient, so
    // converting them as they stand, instead of rebuilding them, would fail the comparison.
    Image image = MakeImage(4, 2, 1, grey, 3);
    ConvertImage(&image, 7);
    ASSERT_EQ(image.mipmaps, 3);
    const Bytes stored = Stored(image);
    ASSERT_EQ(stored.size(), static_cast<std::size_t>((8 + 2 + 1) * 4));

    Image expected = MakeImage(4, 2, 1, grey);
    ConvertImage(&expected, 7);
    Bytes chain = Stored(expected);
    for (int size : {2, 1}) {
        // The image is resized in place, so the 1 x 1 level comes from the 2 x 1 one and not
        // straight from the base, which could round differently.
        ResizeImage(&expected, size, 1);
        const Bytes level = Stored(expected);
        chain.insert(chain.end(), level.begin(), level.end());
    }
    EXPECT_EQ(stored, chain);
    FreeImage(expected);
    FreeImage(image);
}

TEST(ConvertImage, OnePixelImageKeepsOneLevel) {
    // No level exists below 1 x 1, so the second pixel (5 to 8) is dropped and the count falls to
    // 1.
    Image image = MakeImage(1, 1, 7, {1, 2, 3, 4, 5, 6, 7, 8}, 2);
    const std::string log = Logged([&] { ConvertImage(&image, 4); });
    EXPECT_NE(log.find("IMAGE: Mipmaps already available"), std::string::npos) << log;
    EXPECT_EQ(image.mipmaps, 1);
    EXPECT_EQ(Stored(image), (Bytes{1, 2, 3}));
    FreeImage(image);
}

// Either side may be the compressed one: format 14 is refused as a source, format 17 as a target.
TEST(ConvertImage, RefusesCompressedFormats) {
    const Bytes block = {1, 2, 3, 4, 5, 6, 7, 8};
    Image dxt = MakeImage(4, 4, 14, block);
    const void* before = dxt.data;
    std::string log = Logged([&] { ConvertImage(&dxt, 7); });
    EXPECT_NE(log.find("IMAGE: Data format is compressed, can not be converted"),
              std::string::npos);
    EXPECT_EQ(dxt.data, before);
    EXPECT_EQ(dxt.format, 14);
    EXPECT_EQ(Stored(dxt), block);
    FreeImage(dxt);

    Image rgba = MakeImage(1, 1, 7, {1, 2, 3, 4});
    log = Logged([&] { ConvertImage(&rgba, 17); });
    EXPECT_NE(log.find("IMAGE: Data format is compressed, can not be converted"),
              std::string::npos);
    EXPECT_EQ(rgba.format, 7);
    EXPECT_EQ(Stored(rgba), (Bytes{1, 2, 3, 4}));
    FreeImage(rgba);
}

TEST(ConvertImage, NoOpsChangeNothingAndSayNothing) {
    Image image = MakeImage(2, 1, 7, {1, 2, 3, 4, 5, 6, 7, 8}, 1);
    const void* before = image.data;
    Image empty;
    empty.format = 7;
    // This struct copy shares the data block of image. A conversion that went ahead could replace
    // the block under image, and freeing both structs would free it twice.
    Image zeroWide = image;
    zeroWide.width = 0;
    const std::string log = Logged([&] {
        ConvertImage(&image, 7);
        ConvertImage(&image, 0);
        ConvertImage(&empty, 1);
        ConvertImage(&zeroWide, 1);
        ConvertImage(nullptr, 1);
    });
    EXPECT_EQ(log, "");
    EXPECT_EQ(image.data, before);
    EXPECT_EQ(image.format, 7);
    EXPECT_EQ(Stored(image), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.format, 7);
    FreeImage(image);
}

TEST(ConvertImage, SameBytesEveryRun) {
    Bytes noise(23 * 17 * 4);
    std::uint32_t state = 12345;
    for (auto& b : noise) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // cycles.
        b = static_cast<unsigned char>(state >> 24);
    }
    Bytes first;
    for (int run = 0; run < 2; ++run) {
        Image image = MakeImage(23, 17, 7, noise, 2);
        ConvertImage(&image, 13);
        ConvertImage(&image, 6);
        if (run == 0)
            first = Stored(image);
        else
            EXPECT_EQ(Stored(image), first);
        // 23 x 17 halves to 11 x 8, 5 x 4, 2 x 2 and 1 x 1, five levels with the base.
        EXPECT_EQ(image.mipmaps, 5);
        FreeImage(image);
    }
}
