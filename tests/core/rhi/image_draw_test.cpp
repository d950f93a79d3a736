/*
 * Draws on small images built in memory and checks the result pixel by pixel or byte by byte. Most
 * shape tests start from a transparent RGBA8 image, paint in one colour and let ExpectPainted
 * compare the painted pixels with a rule on x and y. Flip and crop change the image in place, so
 * their tests look at the level count and the stored bytes as well. Input that cannot be drawn,
 * such as a compressed format or a NaN, must leave the pixels as they were, and Logged collects
 * the message where one is expected.
 */
#include "core/rhi/image_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/rhi/image_edit.h"
#include "tests/core/rhi/image_support.h"

namespace quorin::core {
namespace {

const Color kRed{255, 0, 0, 255};
const Color kBlue{0, 0, 255, 255};
const Color kClear{0, 0, 0, 0};
const Color kWhite{255, 255, 255, 255};

// Alpha counts too, so a pixel with the right colour and the wrong alpha is treated as unpainted
// by the helpers below.
bool Same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// The painted pixels of an RGBA8 image as a text grid ('#' painted, '.' not),
// row per line, so a failing shape shows at a glance.
std::string Grid(const Image& image, Color ink) {
    std::string out;
    for (int y = 0; y < image.height; ++y) {
        // A pixel of any other colour also shows as '.', so one grid cannot tell blue from clear;
        // the checker test therefore compares a grid for each of its colours.
        for (int x = 0; x < image.width; ++x) out += Same(ImagePixel(image, x, y), ink) ? '#' : '.';
        out += '\n';
    }
    return out;
}

// Painted pixels counted and checked against a predicate.
template <typename Inside>
void ExpectPainted(const Image& image, Color ink, Inside inside) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Comparing the two truth values catches a missing pixel as well as a stray one.
            // googletest evaluates the streamed text only on failure, so passing pixels do not
            // build a grid.
            EXPECT_EQ(Same(ImagePixel(image, x, y), ink), inside(x, y)) << x << "," << y << "\n"
                                                                        << Grid(image, ink);
        }
    }
}

std::string Logged(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    // The action runs to its end before Logged returns, so the callers' lambdas can hold their
    // local images by reference.
    action();
    return testing::internal::GetCapturedStdout();
}

TEST(ImageDraw, SolidAndCheckerImages) {
    Image solid = SolidImage(3, 2, Color{1, 2, 3, 4});
    ASSERT_NE(solid.data, nullptr);
    EXPECT_EQ(solid.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    EXPECT_EQ(solid.mipmaps, 1);
    for (Color c : ImageColors(solid)) EXPECT_TRUE(Same(c, Color{1, 2, 3, 4}));
    FreeImage(solid);

    Image checker = CheckerImage(4, 2, 1, 1, kRed, kBlue);
    ASSERT_NE(checker.data, nullptr);
    EXPECT_EQ(Grid(checker, kRed), "#.#.\n.#.#\n");
    EXPECT_EQ(Grid(checker, kBlue), ".#.#\n#.#.\n");
    FreeImage(checker);

    // Cells are 2 wide and 3 high, and a pixel is red when x / 2 + y / 3 is even: (4, 0) gives 2,
    // red; (0, 3) gives 1, blue. The right and bottom cells are cut off by the image edge.
    Image wide = CheckerImage(5, 4, 2, 3, kRed, kBlue);
    EXPECT_EQ(Grid(wide, kRed), "##..#\n##..#\n##..#\n..##.\n");
    FreeImage(wide);

    // Sizes or cells that cannot make pixels give an empty image.
    for (Image empty :
         {SolidImage(0, 4, kRed), SolidImage(4, -1, kRed), SolidImage(1 << 16, 1 << 16, kRed),
          CheckerImage(4, 4, 0, 1, kRed, kBlue), CheckerImage(4, 4, 1, -3, kRed, kBlue)}) {
        EXPECT_EQ(empty.data, nullptr);
        // A product of 0 only asks that one side be 0. The 65536 x 65536 request is 2^32 pixels,
        // more than a 32-bit int can count.
        EXPECT_EQ(empty.width * empty.height, 0);
    }
}

TEST(ImageDraw, FlipReversesRowsAndKeepsOnlyTheBaseLevel) {
    using test::Bytes;
    // A 2 x 3 grey image with a 1 x 1 level behind it.
    Image image =
        test::MakeImage(2, 3, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE, Bytes{1, 2, 3, 4, 5, 6, 9}, 2);
    const std::string log = Logged([&] { FlipImageVertically(&image); });
    EXPECT_NE(log.find("Image manipulation only applied to base mipmap level"), std::string::npos);
    // Only the base rows are flipped, so the level holding 9 leaves the count instead of staying
    // beside a picture it no longer matches.
    EXPECT_EQ(image.mipmaps, 1);
    EXPECT_EQ(
        Bytes(static_cast<unsigned char*>(image.data), static_cast<unsigned char*>(image.data) + 6),
        (Bytes{5, 6, 3, 4, 1, 2}));
    FreeImage(image);

    // Two-byte pixels move as whole pixels.
    Image packed =
        test::MakeImage(1, 2, PIXELFORMAT_UNCOMPRESSED_R5G6B5, test::Words({0x1234, 0xABCD}));
    FlipImageVertically(&packed);
    // Reversing single bytes would give AB CD 12 34; the expected order is CD AB 34 12, with each
    // word intact.
    EXPECT_EQ(Bytes(static_cast<unsigned char*>(packed.data),
                    static_cast<unsigned char*>(packed.data) + 4),
              test::Words({0xABCD, 0x1234}));
    FreeImage(packed);
}

TEST(ImageDraw, CompressedImagesAreLeftAlone) {
    const test::Bytes block(8, 0x5A);
    Image image = test::MakeImage(4, 4, PIXELFORMAT_COMPRESSED_DXT1_RGB, block);
    void* before = image.data;
    for (auto action :
         std::vector<std::function<void()>>{[&] { FlipImageVertically(&image); },
                                            [&] {
                                                CropImage(&image, Rectangle{0, 0, 2, 2});
                                            }}) {
        const std::string log = Logged(action);
        EXPECT_NE(log.find("Image manipulation not supported for compressed formats"),
                  std::string::npos);
    }
    // A DXT1 block encodes its 4 x 4 pixels together, so no pixel has bytes of its own to write.
    // These calls run outside Logged, so only their effect on the image is checked.
    FillImageRect(&image, Rectangle{0, 0, 4, 4}, kRed);
    FillImageCircle(&image, 1, 1, 2, kRed);
    FillImageTriangle(&image, Vector2{0, 0}, Vector2{4, 0}, Vector2{0, 4}, kRed);
    SetImagePixel(&image, 1, 1, kRed);
    EXPECT_EQ(image.data, before);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(std::memcmp(image.data, block.data(), block.size()), 0);
    FreeImage(image);
}

TEST(ImageDraw, CropClipsToTheImage) {
    struct Case {
        Rectangle rect;
        int x, y, width, height;  // expected window of the source
    };
    // The rectangle is clipped first and truncated after. For the third case x 2.7 leaves 4 - 2.7
    // = 1.3 columns and y 0.5 leaves 3.5 rows, giving 1 x 3 at (2, 0).
    const Case cases[] = {
        {{-2, -2, 10, 10}, 0, 0, 4, 4},
        {{1, 2, 2, 1}, 1, 2, 2, 1},
        {{2.7f, 0.5f, 5, 9}, 2, 0, 1, 3},  // clipped to 1.3 x 3.5, truncated
        {{-1, 3, 2, 4}, 0, 3, 1, 1},
    };
    for (const Case& c : cases) {
        // Pixel value = 10 y + x, so the kept window is recognisable.
        test::Bytes bytes;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) bytes.push_back(static_cast<unsigned char>(10 * y + x));
        Image image = test::MakeImage(4, 4, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE, bytes, 3);
        CropImage(&image, c.rect);
        // The size must hold before the bytes are read: the loops below use the expected width as
        // the row length and would run past the end of a smaller result.
        ASSERT_EQ(image.width, c.width) << c.rect.x << "," << c.rect.y;
        ASSERT_EQ(image.height, c.height);
        EXPECT_EQ(image.mipmaps, 1);
        // The kept rows are packed without gaps: the window of 2 x 1 at (1, 2) must hold 21 and
        // 22.
        const auto* p = static_cast<const unsigned char*>(image.data);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(p[y * c.width + x], 10 * (c.y + y) + (c.x + x));
        FreeImage(image);
    }
}

TEST(ImageDraw, CropLeavingNothingIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Comparisons with NaN are false, so a bounds test that only looks for values too large would
    // let it through, and converting NaN, infinity or 1e30 to int is undefined. A finite width
    // that is merely too large is clipped instead, as the test above shows.
    const Rectangle refused[] = {
        {5, 0, 2, 2},     // right of the image
        {4, 0, 2, 2},     // on the right edge: nothing inside
        {0, 0, 0.5f, 2},  // narrower than a pixel
        {-3, 0, 2, 2},    // left of the image
        {1, 1, -2, 2},    // negative width
        {nan, 0, 2, 2},  {0, 0, inf, 2}, {1e30f, 0, 2, 2},
    };
    for (const Rectangle& r : refused) {
        Image image = SolidImage(4, 4, kRed);
        void* before = image.data;
        const std::string log = Logged([&] { CropImage(&image, r); });
        EXPECT_NE(log.find("IMAGE: Failed to crop, rectangle out of bounds"), std::string::npos)
            << r.x << "," << r.width;
        // The same pointer shows that the refusal came before the data block was replaced.
        EXPECT_EQ(image.data, before);
        EXPECT_EQ(image.width, 4);
        EXPECT_EQ(image.height, 4);
        FreeImage(image);
    }
}

TEST(ImageDraw, SetPixelMatchesConversionInEveryFormat) {
    const Color colours[] = {{200, 100, 50, 255}, {13, 250, 77, 40}, {255, 255, 255, 0}};
    // Drawing and converting must round and cut alike in each format. The alphas matter for the
    // one-bit format: 255 sets the bit, while 40 and 0 leave it clear.
    for (int format = 1; format <= PIXELFORMAT_UNCOMPRESSED_R16G16B16A16; ++format) {
        for (Color colour : colours) {
            // Reference: the colour as an RGBA8 pixel converted to the format.
            Image reference = SolidImage(1, 1, colour);
            ConvertImage(&reference, format);
            Image target = SolidImage(3, 2, kClear);
            ConvertImage(&target, format);
            SetImagePixel(&target, 2, 1, colour);
            const int bpp = PixelDataSize(1, 1, format);
            // Pixel (2, 1) in rows of 3 is number 1 * 3 + 2 = 5, the last one, so a write too far
            // right would leave the block.
            const auto* drawn = static_cast<const unsigned char*>(target.data) + 5 * bpp;
            EXPECT_EQ(std::memcmp(drawn, reference.data, std::size_t(bpp)), 0)
                << PixelFormatName(format);
            FreeImage(reference);
            FreeImage(target);
        }
    }
}

TEST(ImageDraw, SetPixelOutsideChangesNothingSilently) {
    Image image = SolidImage(2, 2, kClear);
    const std::string log = Logged([&] {
        // Each side needs its own check: (2, 0) would fall on index 2, which is pixel (0, 1) and
        // still inside the block, so a test of the index alone would paint the wrong pixel.
        for (auto [x, y] : {std::pair{2, 0}, {0, 2}, {-1, 0}, {0, -1}})
            SetImagePixel(&image, x, y, kRed);
    });
    EXPECT_EQ(log, "");
    for (Color c : ImageColors(image)) EXPECT_TRUE(Same(c, kClear));
    FreeImage(image);
}

TEST(ImageDraw, FillRectClipsAndPaintsAtLeastItsCorner) {
    struct Case {
        Rectangle rect;
        int x0, y0, x1, y1;  // painted block, inclusive; x0 > x1 when none
    };
    // The far edge is not painted: {1, 2, 3, 2} covers x 1 to 3 and y 2 to 3. With a width of 0
    // the height is ignored as well, so {2, 2, 0, 5} paints the single pixel (2, 2).
    const Case cases[] = {
        {{2, 2, 0, 5}, 2, 2, 2, 2},  // zero width still paints its corner
        {{-1, -1, 3, 3}, 0, 0, 1, 1},
        {{1, 2, 3, 2}, 1, 2, 3, 3},
        {{5, 5, 10, 10}, 5, 5, 7, 7},  // clipped at the far edges
        {{8, 0, 2, 2}, 1, 1, 0, 0},    // beyond the right edge
        {{-5, 0, 3, 3}, 1, 1, 0, 0},   // wholly left
        {{0, 0, std::numeric_limits<float>::quiet_NaN(), 2}, 1, 1, 0, 0},
        {{-1e30f, -1e30f, 2e30f, 2e30f}, 0, 0, 7, 7},
    };
    for (const Case& c : cases) {
        Image image = SolidImage(8, 8, kClear);
        FillImageRect(&image, c.rect, kRed);
        // The block 1, 1, 0, 0 stands for nothing painted, as no x is both at least 1 and at most
        // 0.
        ExpectPainted(image, kRed, [&](int x, int y) {
            return x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
        });
        FreeImage(image);
    }

    // Other formats fill with the same bytes as one set pixel.
    Image grey = SolidImage(4, 3, kClear);
    ConvertImage(&grey, PIXELFORMAT_UNCOMPRESSED_R16G16B16);
    // The format holds three halves a pixel, so the fill must repeat 6 bytes; white is stored as
    // 1.0 and reads back as 255.
    FillImageRect(&grey, Rectangle{1, 1, 2, 2}, kWhite);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(ImagePixel(grey, x, y).r, (x >= 1 && x <= 2 && y >= 1) ? 255 : 0) << x << y;
    FreeImage(grey);
}

TEST(ImageDraw, FillCircleSpans) {
    Image image = SolidImage(20, 20, kClear);
    FillImageCircle(&image, 10, 10, 2, kRed);
    // A row's span leaves out its right end, so the disc is 5 rows high but only 4 columns wide: x
    // 8 to 11 in the middle rows, 9 to 10 in the outer two.
    ExpectPainted(image, kRed, [](int x, int y) {
        if (y == 8 || y == 12) return x >= 9 && x <= 10;
        if (y >= 9 && y <= 11) return x >= 8 && x <= 11;
        return false;
    });
    FreeImage(image);

    Image dot = SolidImage(6, 6, kClear);
    FillImageCircle(&dot, 3, 2, 0, kRed);
    ExpectPainted(dot, kRed, [](int x, int y) { return x == 3 && y == 2; });
    // A negative radius paints nothing, unlike 0, which paints the centre. The red dot is still
    // there, so the loop looks for blue only.
    FillImageCircle(&dot, 1, 1, -1, kBlue);
    for (Color c : ImageColors(dot)) EXPECT_FALSE(Same(c, kBlue));
    FreeImage(dot);

    // A disc larger than the image only paints what lies inside it.
    Image small = SolidImage(3, 3, kClear);
    FillImageCircle(&small, 1, 1, 100, kRed);
    ExpectPainted(small, kRed, [](int, int) { return true; });
    FreeImage(small);
}

TEST(ImageDraw, FillTriangleEitherWinding) {
    // Right triangle with legs on the axes: the edge functions keep the pixels
    // with x + y <= 6 (the hypotenuse included, as its function is 0 there).
    for (bool reversed : {false, true}) {
        // Each winding gets a fresh image, so an order that paints nothing cannot pass on the
        // pixels of the other. Swapping two corners flips the sign of the edge functions, and both
        // signs must fill.
        Image image = SolidImage(10, 10, kClear);
        const Vector2 a{0, 0}, b{6, 0}, c{0, 6};
        if (reversed) {
            FillImageTriangle(&image, a, c, b, kRed);
        } else {
            FillImageTriangle(&image, a, b, c, kRed);
        }
        ExpectPainted(image, kRed, [](int x, int y) { return x + y <= 6; });
        FreeImage(image);
    }

    // Points far outside or not numbers are handled without overflow.
    Image image = SolidImage(4, 4, kClear);
    // Converting 1e30 to int is undefined, so such corners must be limited before they become
    // pixel bounds.
    FillImageTriangle(&image, Vector2{-1e30f, -1e30f}, Vector2{1e30f, -1e30f}, Vector2{0, 1e30f},
                      kRed);
    FillImageTriangle(&image, Vector2{std::nanf(""), 0}, Vector2{3, 0}, Vector2{0, 3}, kBlue);
    // Only blue is checked: the triangle with a NaN corner must paint nothing, while the area
    // covered by the huge red one is left open.
    for (Color c : ImageColors(image)) EXPECT_FALSE(Same(c, kBlue));
    FreeImage(image);
}

}  // namespace
}  // namespace quorin::core
