/*
 * Checks copying and resizing of images by comparing the raw bytes of a result with literal bytes,
 * with the source, or with an earlier run. The helpers repeat one pixel or draw seeded noise,
 * MakeImage puts those bytes into a malloc'd block, the call under test returns a copy or changes
 * the image in place, and BaseLevel reads the block back at the size that the image's own fields
 * give. Images are released by hand with FreeImage, copies included.
 */
#include "core/rhi/image_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/core/rhi/image_support.h"

using namespace quorin::core;

namespace {

using quorin::test::Bytes;
using quorin::test::MakeImage;
using quorin::test::Words;

// The same pixel bytes repeated over a whole base level.
Image Filled(int width, int height, int format, const Bytes& pixel) {
    Bytes bytes;
    for (int i = 0; i < width * height; ++i) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return MakeImage(width, height, format, bytes);
}

// The whole base level, so a block shorter than its size fails under the
// address checker.
Bytes BaseLevel(const Image& image) {
    const auto* p = static_cast<const unsigned char*>(image.data);
    return Bytes(p, p + PixelDataSize(image.width, image.height, image.format));
}

// The index counts floats, not pixels: in a three-channel image value 4 is the second channel of
// the second pixel. The memcpy reads the float without assuming that the bytes hold a float
// object.
float FloatAt(const Image& image, std::size_t index) {
    float f;
    std::memcpy(&f, static_cast<const unsigned char*>(image.data) + 4 * index, 4);
    return f;
}

Bytes Noise(std::size_t size, std::uint32_t seed) {
    Bytes out(size);
    for (auto& b : out) {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes on any platform.
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    return out;
}

}  // namespace

TEST(CopyImage, CopiesEveryLevelIntoItsOwnBlock) {
    // 4 x 2 RGBA with three levels: 32 + 8 + 4 bytes.
    const Bytes bytes = Noise(44, 7);
    Image image = MakeImage(4, 2, 7, bytes, 3);
    // The copy needs a block of its own because both images are freed below; a shared pointer
    // would be freed twice.
    Image copy = CopyImage(image);
    ASSERT_NE(copy.data, nullptr);
    EXPECT_NE(copy.data, image.data);
    EXPECT_EQ(copy.width, 4);
    EXPECT_EQ(copy.height, 2);
    EXPECT_EQ(copy.mipmaps, 3);
    EXPECT_EQ(copy.format, 7);
    const auto* p = static_cast<const unsigned char*>(copy.data);
    EXPECT_EQ(Bytes(p, p + 44), bytes);
    FreeImage(image);
    FreeImage(copy);

    Image empty = CopyImage(Image{});
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.width + empty.height + empty.mipmaps + empty.format, 0);
}

TEST(ResizeImage, OneColourStaysExactInEveryFormat) {
    struct Case {
        int format;
        Bytes pixel;
    };
    // Words puts the low byte first, so 1 << 11 | 49 << 5 | 4 is 0x0E24 and becomes the bytes
    // 0x24, 0x0E. The half-float pixels hold values such as -2 and 2, so a clamp to 0..1 on the
    // way through the resize would fail here. Formats 8 to 10 hold full floats and have their own
    // test with a tolerance.
    const Case cases[] = {
        {1, {200}},
        {2, {200, 90}},
        {3, Words({0xFFE0})},
        {3, Words({1 << 11 | 49 << 5 | 4})},
        {4, {10, 200, 30}},
        {5, Words({0xF81F})},
        {6, Words({0x9A5F})},
        {7, {10, 200, 30, 128}},
        {11, Words({0x4300})},  // 3.5, outside 0..1
        {12, Words({0x3C00, 0xC000, 0x3400})},
        {13, Words({0x3800, 0x3400, 0x4000, 0x3A00})},
    };
    struct Size {
        int w, h, nw, nh;
    };
    // Both axes are handled apart: 5x3 to 2x7 shrinks the width while the height grows, and 2x9 to
    // 5x4 does the reverse. A 1x1 source has no neighbours to blend with, and 7x1 keeps a height
    // of one.
    const Size sizes[] = {{5, 3, 2, 7}, {3, 3, 1, 1}, {1, 1, 4, 3}, {7, 1, 3, 1}, {2, 9, 5, 4}};
    for (const Case& c : cases) {
        for (Size s : sizes) {
            Image image = Filled(s.w, s.h, c.format, c.pixel);
            ResizeImage(&image, s.nw, s.nh);
            ASSERT_EQ(image.format, c.format);
            ASSERT_EQ(image.width, s.nw);
            ASSERT_EQ(image.height, s.nh);
            EXPECT_EQ(image.mipmaps, 1);
            const Bytes base = BaseLevel(image);
            for (std::size_t i = 0; i < base.size(); ++i) {
                // The modulo finds the byte's place inside its pixel: with three-byte pixels, byte
                // 7 is 7 % 3 = 1, the second channel. This also relies on rows being packed
                // without padding.
                ASSERT_EQ(base[i], c.pixel[i % c.pixel.size()])
                    << "format " << c.format << " " << s.w << "x" << s.h << " to " << s.nw << "x"
                    << s.nh << " byte " << i;
            }
            FreeImage(image);
        }
    }
}

TEST(ResizeImage, FloatFormatsKeepTheirRange) {
    struct Case {
        int format;
        std::vector<float> pixel;
    };
    const Case cases[] = {
        {8, {3.5f}},
        {8, {-0.25f}},
        {9, {0.25f, 2.0f, -1.0f}},
        {10, {0.5f, 0.25f, 1.5f, 0.75f}},
    };
    for (const Case& c : cases) {
        Bytes pixel(c.pixel.size() * 4);
        std::memcpy(pixel.data(), c.pixel.data(), pixel.size());
        Image image = Filled(6, 5, c.format, pixel);
        ResizeImage(&image, 3, 8);
        ASSERT_EQ(image.format, c.format);
        const std::size_t count = 3 * 8 * c.pixel.size();
        for (std::size_t i = 0; i < count; ++i) {
            const float want = c.pixel[i % c.pixel.size()];
            // The tolerance grows with the value, 2e-5 for 2.0 and 2.5e-6 for -0.25, and fabs
            // keeps it positive for negative channels.
            ASSERT_NEAR(FloatAt(image, i), want, std::fabs(want) * 1e-5f)
                << "format " << c.format << " value " << i;
        }
        FreeImage(image);
    }
}

TEST(ResizeImage, ShrinkingAveragesAndKeepsOrder) {
    // A symmetric ramp halves into a symmetric pair.
    Image ramp = MakeImage(4, 1, 1, {0, 85, 170, 255});
    ResizeImage(&ramp, 2, 1);
    const Bytes halves = BaseLevel(ramp);
    // Plain averages of the two halves would be 42.5 and 212.5. The bounds leave room for a filter
    // that reaches past its own half, while the sum, allowed to be off by one for rounding, checks
    // that neither side is favoured.
    EXPECT_LT(halves[0], 85);
    EXPECT_GT(halves[1], 170);
    EXPECT_NEAR(halves[0] + halves[1], 255, 1);
    FreeImage(ramp);

    // Growing a step keeps it ordered from dark to light.
    Image step = MakeImage(2, 1, 1, {0, 255});
    ResizeImage(&step, 8, 1);
    const Bytes grown = BaseLevel(step);
    // The outermost pixels must keep the source values exactly, so a filter may neither overshoot
    // nor mix in something from beyond the edge.
    EXPECT_EQ(grown.front(), 0);
    EXPECT_EQ(grown.back(), 255);
    for (std::size_t i = 1; i < grown.size(); ++i) EXPECT_LE(grown[i - 1], grown[i]) << i;
    FreeImage(step);
}

TEST(ResizeImage, TransparentPixelsLendNoColour) {
    // Opaque red beside transparent green: the mix is red, half covered.
    Image rgba = MakeImage(2, 1, 7, {255, 0, 0, 255, 0, 255, 0, 0});
    ResizeImage(&rgba, 1, 1);
    const Bytes mixed = BaseLevel(rgba);
    // An unweighted average would give about 128 red and 128 green. Weighted by alpha, red is (255
    // * 255 + 0 * 0) / 255 = 255 and green is 0; alpha itself averages to 127.5, hence the
    // tolerance of one.
    EXPECT_EQ(mixed[0], 255);
    EXPECT_EQ(mixed[1], 0);
    EXPECT_EQ(mixed[2], 0);
    EXPECT_NEAR(mixed[3], 128, 1);
    FreeImage(rgba);

    // The same through a packed format with alpha.
    Image packed = MakeImage(2, 1, 6, Words({0xF00F, 0x0F00}));
    ResizeImage(&packed, 1, 1);
    const Bytes word = BaseLevel(packed);
    // The low byte comes first. The upper twelve bits hold the colour and the lowest four the
    // alpha, where the mean of 15 and 0 is 7.5 and must round up to 8.
    const int value = word[0] | word[1] << 8;
    EXPECT_EQ(value >> 4, 0xF00);
    EXPECT_EQ(value & 15, 8);
    FreeImage(packed);
}

TEST(ResizeImage, ResultHoldsOnlyTheBaseLevel) {
    Image image = Filled(4, 4, 3, Words({0x1234}));
    // MakeImage allocated 32 bytes for the base level; levels of 2x2 and 1x1 at two bytes a pixel
    // add 8 and 2. The added bytes stay unset, and the check below compares just the new base
    // level.
    image.data = std::realloc(image.data, 32 + 8 + 2);
    image.mipmaps = 3;
    ResizeImage(&image, 2, 2);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.format, 3);
    EXPECT_EQ(image.mipmaps, 1);
    EXPECT_EQ(BaseLevel(image), Words({0x1234, 0x1234, 0x1234, 0x1234}));
    FreeImage(image);
}

TEST(ResizeImage, RefusalsLeaveTheImageAsItWas) {
    const Bytes block = {1, 2, 3, 4, 5, 6, 7, 8};
    Image dxt = MakeImage(4, 4, 14, block);
    const void* before = dxt.data;
    ::testing::internal::CaptureStdout();
    ResizeImage(&dxt, 2, 2);
    // Reading the captured text also ends the capture, which has to happen before the loop below
    // can start another one.
    std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Image manipulation not supported for compressed formats"),
              std::string::npos);
    EXPECT_EQ(dxt.data, before);
    EXPECT_EQ(dxt.width, 4);
    EXPECT_EQ(dxt.format, 14);
    FreeImage(dxt);

    struct Size {
        int w, h;
    };
    // Zero and negative sides are refused, and so is 70000 x 70000: its 4.9 billion pixels exceed
    // what a 32-bit int can count.
    for (Size s : {Size{0, 4}, Size{4, 0}, Size{-3, 2}, Size{70000, 70000}}) {
        Image image = MakeImage(2, 1, 7, {1, 2, 3, 4, 5, 6, 7, 8});
        ::testing::internal::CaptureStdout();
        ResizeImage(&image, s.w, s.h);
        log = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("IMAGE: Failed to resize"), std::string::npos) << s.w << "x" << s.h;
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 1);
        EXPECT_EQ(BaseLevel(image), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
        FreeImage(image);
    }

    Image empty;
    empty.format = 7;
    ::testing::internal::CaptureStdout();
    // An image without pixels and a null pointer are passed over without a log line, unlike the
    // refusals above.
    ResizeImage(&empty, 4, 4);
    ResizeImage(nullptr, 4, 4);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.width, 0);
}

TEST(ResizeImage, SameBytesEveryRun) {
    for (int format : {7, 2, 13, 5}) {
        const Bytes noise = Noise(static_cast<std::size_t>(PixelDataSize(17, 13, format)), 99);
        Bytes first;
        for (int run = 0; run < 2; ++run) {
            Image image = MakeImage(17, 13, format, noise);
            ResizeImage(&image, 6, 5);
            // The second resize works on the result of the first, so a difference in the shrinking
            // step would carry into the growing one. The runs are then compared byte for byte,
            // without a tolerance.
            ResizeImage(&image, 31, 29);
            if (run == 0) {
                first = BaseLevel(image);
            } else {
                EXPECT_EQ(BaseLevel(image), first) << "format " << format;
            }
            FreeImage(image);
        }
    }
}
