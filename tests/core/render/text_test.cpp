// Text logic that needs no GPU: UTF-8 decoding, glyph lookup, measuring and
// the atlas row packing.
#include "core/render/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/rhi/image_draw.h"
#include "core/rhi/image_edit.h"

using namespace quorin::core::render2d;

TEST(TextDecoding, Utf8CharactersAndMalformedBytes) {
    struct Case {
        const char* bytes;
        int codepoint;
        int count;
    };
    const Case cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xC3"
         "A",
         '?', 1},
        {"\x80", '?', 1},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xE2\x82"
         "A",
         '?', 1},
        {"\xF0\x9F\x98", '?', 1},  // the terminating zero is no continuation byte
        {"\xFF", '?', 1},
    };
    for (const Case& c : cases) {
        int count = -1;
        EXPECT_EQ(detail::CodepointNext(c.bytes, &count), c.codepoint) << c.bytes;
        EXPECT_EQ(count, c.count) << c.bytes;
    }
}

namespace {

// A font of three glyphs with chosen metrics; no atlas behind the id.
struct SmallFont {
    Rectangle rects[3] = {{0, 0, 6, 10}, {0, 0, 4, 10}, {0, 0, 8, 10}};
    GlyphInfo glyphs[3];
    Font font;
    explicit SmallFont(bool withQuestionMark) {
        glyphs[0].codepoint = 'a';
        glyphs[0].advance = 7;
        glyphs[1].codepoint = 'b';
        glyphs[1].offsetX = 1;  // advance 0: rectangle width plus offset
        glyphs[2].codepoint = withQuestionMark ? '?' : 'c';
        glyphs[2].advance = 9;
        font.pixelSize = 10;
        font.glyphCount = 3;
        font.texture.id = 99;
        font.rects = rects;
        font.glyphs = glyphs;
    }
};

}  // namespace

TEST(TextGlyphs, LookupFallsBackToQuestionMarkThenFirstGlyph) {
    const SmallFont with(true);
    EXPECT_EQ(detail::GlyphIndex(with.font, 'b'), 1);
    EXPECT_EQ(detail::GlyphIndex(with.font, 0xE9), 2);
    const SmallFont without(false);
    EXPECT_EQ(detail::GlyphIndex(without.font, 0xE9), 0);
    // With two '?' records the scan keeps the last one it passed.
    SmallFont twice(true);
    twice.glyphs[0].codepoint = '?';
    EXPECT_EQ(detail::GlyphIndex(twice.font, 0xE9), 2);
    EXPECT_EQ(detail::GlyphIndex(twice.font, '?'), 0);
}

TEST(TextMeasure, WidestLineLargestCountAndLineGaps) {
    const SmallFont f(true);
    // Two letters, a line feed, one letter: widths in font pixels are 7 + 5,
    // scaled by 20/10, plus one spacing of 2 for the two-glyph line.
    Vector2 size = LabelSize(f.font, "ab\na", 20.0f, 2.0f);
    EXPECT_FLOAT_EQ(size.x, (7.0f + 5.0f) * 2.0f + 2.0f);
    EXPECT_FLOAT_EQ(size.y, 20.0f + 20.0f + 2.0f);
    // The widest line (one '?' of 9 after an unknown character) need not be
    // the one with the most glyphs: x = 2 * 9 + (3 - 1) * 1.
    size = LabelSize(f.font, "\xC3\xA9\nbbb", 20.0f, 1.0f);
    EXPECT_FLOAT_EQ(size.x, 2.0f * 15.0f + 2.0f);
    size = LabelSize(f.font, "\xC3\xA9\nb", 20.0f, 1.0f);
    EXPECT_FLOAT_EQ(size.x, 2.0f * 9.0f);
    // Consecutive code points a, b, c: 'c' is 9 wide, 'z' falls back to glyph 0.
    const SmallFont abc(false);
    EXPECT_FLOAT_EQ(LabelSize(abc.font, "cz", 10.0f, 0.0f).x, 9.0f + 7.0f);
    EXPECT_FLOAT_EQ(LabelSize(abc.font, "`", 10.0f, 0.0f).x, 7.0f);
    EXPECT_EQ(LabelSize(f.font, "", 20.0f, 1.0f).x, 0.0f);
    EXPECT_EQ(LabelSize(f.font, nullptr, 20.0f, 1.0f).y, 0.0f);
    Font none;
    EXPECT_EQ(LabelSize(none, "ab", 20.0f, 1.0f).y, 0.0f);
}

TEST(TextBuiltinFont, WidthsFillTenLinesOfTheAtlas) {
    // Replays the layout rule: the glyphs end on the tenth line and never
    // cross the atlas' right edge; code point 127 lands at (40, 45).
    int line = 0, x = 1;
    for (int i = 0; i < 224; ++i) {
        const int w = kDefaultCharsWidth[i];
        int gx = x;
        x += w + 1;
        if (x >= 128) {
            ++line;
            gx = 1;
            x = w + 2;
        }
        EXPECT_LE(gx + w, 128);
        if (i == 95) {
            EXPECT_EQ(gx, 40);
            EXPECT_EQ(1 + 11 * line, 45);
            EXPECT_EQ(w, 4);
        }
    }
    EXPECT_EQ(line, 9);
}

TEST(TextPacking, RowsPaddingAndGlyphsCutAtTheAtlasEdge) {
    // Glyph pixels of value 200; the atlas is checked for writes beyond it by
    // the address sanitizer and by the guard bytes after it.
    auto glyph = [](int w, int h) {
        Image img;
        img.width = w;
        img.height = h;
        img.mipmaps = 1;
        img.format = 1;
        img.data = new unsigned char[static_cast<std::size_t>(w * h)];
        std::fill_n(static_cast<unsigned char*>(img.data), w * h, 200);
        return img;
    };
    const int W = 32, H = 32;
    std::vector<unsigned char> atlas(W * H + 64, 0);
    {
        // Two 4 x 8 glyphs share a row; the third starts the next row.
        Image images[3] = {glyph(4, 8), glyph(4, 8), glyph(4, 8)};
        Rectangle rects[3];
        EXPECT_EQ(detail::PackGlyphs(images, 3, 8, atlas.data(), W, H, rects), 3);
        EXPECT_EQ(rects[0].x, 4);
        EXPECT_EQ(rects[0].y, 4);
        EXPECT_EQ(rects[1].x, 16);
        EXPECT_EQ(rects[2].x, 4);
        EXPECT_EQ(rects[2].y, 20);
        EXPECT_EQ(atlas[4 * W + 4], 200);
        EXPECT_EQ(atlas[4 * W + 7], 200);
        EXPECT_EQ(atlas[4 * W + 8], 0);  // padding between glyphs
        for (Image& im : images) delete[] static_cast<unsigned char*>(im.data);
    }
    {
        // Taller than the pixel size: cut at the atlas' bottom; then a glyph
        // that no longer fits is left out with an empty rectangle.
        std::fill(atlas.begin(), atlas.end(), 0);
        Image images[3] = {glyph(4, 30), glyph(4, 4), glyph(20, 4)};
        Rectangle rects[3];
        EXPECT_EQ(detail::PackGlyphs(images, 3, 8, atlas.data(), W, 20, rects), 2);
        EXPECT_EQ(rects[0].y, 4);
        EXPECT_EQ(rects[0].height, 16);
        EXPECT_EQ(rects[1].x, 16);
        EXPECT_EQ(rects[2].width, 0);
        EXPECT_EQ(rects[2].height, 0);
        for (std::size_t k = W * 20; k < atlas.size(); ++k) ASSERT_EQ(atlas[k], 0) << k;
        for (Image& im : images) delete[] static_cast<unsigned char*>(im.data);
    }
    {
        // Wider than the atlas: it starts a row and is cut at the right edge,
        // leaving the column before it and the row below it untouched.
        std::fill(atlas.begin(), atlas.end(), 0);
        Image images[1] = {glyph(40, 6)};
        Rectangle rects[1];
        EXPECT_EQ(detail::PackGlyphs(images, 1, 8, atlas.data(), W, H, rects), 1);
        EXPECT_EQ(rects[0].x, 4);
        EXPECT_EQ(rects[0].y, 20);
        EXPECT_EQ(rects[0].width, 28);
        for (int y = 20; y < 26; ++y) {
            EXPECT_EQ(atlas[static_cast<std::size_t>(y * W + 3)], 0) << y;
            EXPECT_EQ(atlas[static_cast<std::size_t>(y * W + 31)], 200) << y;
        }
        EXPECT_EQ(atlas[26 * W + 4], 0);
        delete[] static_cast<unsigned char*>(images[0].data);
    }
}

// A glyph's image is what cropping a whole copy of the atlas gives, for the
// rectangles the packing makes and for the odd ones: fractional corners, a
// bottom edge on the atlas', and rectangles that leave the atlas.
TEST(TextGlyphImages, TheCutMatchesACroppedCopyOfTheAtlas) {
    const int w = 37, h = 23;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 2);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<unsigned char>((i * 131u + i / 7u) & 0xFFu);
    }
    Image atlas;
    atlas.data = pixels.data();
    atlas.width = w;
    atlas.height = h;
    atlas.mipmaps = 1;
    atlas.format = 2;
    const Rectangle cases[] = {
        {4, 4, 9, 12},        {0, 0, 37, 23},      {30, 11, 7, 12},    {2.5f, 3.75f, 5.5f, 6.25f},
        {0.2f, 16.9f, 3, 6},  {10, 22, 3, 1},      {35, 20, 5, 5},     {-2, -3, 6, 7},
        {12, 21.5f, 4, 1.5f}, {0, 0, 0.5f, 4},     {40, 2, 3, 3},      {1, 1, 1, 1},
    };
    for (const Rectangle& r : cases) {
        Image copy = quorin::core::CopyImage(atlas);
        quorin::core::CropImage(&copy, r);
        if (r.width < 1.0f || r.height < 1.0f) {
            quorin::core::FreeImage(copy);
            copy = Image{};
        }
        Image cut = detail::CropOf(atlas, r);
        const std::string what = std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                                 std::to_string(r.width) + "x" + std::to_string(r.height);
        ASSERT_EQ(cut.data == nullptr, copy.data == nullptr) << what;
        EXPECT_EQ(cut.width, copy.width) << what;
        EXPECT_EQ(cut.height, copy.height) << what;
        EXPECT_EQ(cut.format, copy.format) << what;
        EXPECT_EQ(cut.mipmaps, copy.mipmaps) << what;
        if (cut.data != nullptr && cut.width == copy.width && cut.height == copy.height) {
            const std::size_t bytes = static_cast<std::size_t>(copy.width) * copy.height * 2;
            EXPECT_EQ(std::memcmp(cut.data, copy.data, bytes), 0) << what;
        }
        quorin::core::FreeImage(cut);
        quorin::core::FreeImage(copy);
    }
}
