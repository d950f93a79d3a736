/*
 * Turns UTF-8 text into textured quads and builds the fonts that text needs. A font is an atlas
 * texture plus two parallel arrays, so one index selects a glyph's rectangle and its record. Font
 * files are read into memory, rasterised, packed in rows, uploaded, and then each glyph's own
 * image is cut from the finished atlas. Drawing and measuring share the same decoder and lookup
 * but keep separate width sums, so a change to pen movement concerns both. The built-in font is
 * cached per graphics context and also stands in for fonts that can't be used; the area sampled by
 * filled shapes is taken from its atlas.
 */
#include "core/render/text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/platform/log.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/render/stb_truetype_config.h"
#include "core/rhi/api.h"
#include "core/rhi/image_draw.h"
#include "core/rhi/image_edit.h"

namespace quorin::core::render2d {

namespace {

using platform::LogLevel;
using platform::LogMessage;

constexpr int kDefaultGlyphs = 224;
// Empty pixels kept on each side of a packed glyph, so neighbours in a row lie 8 apart. Loaded
// fonts store this value as their glyphPadding, and drawing widens its rectangles by it.
constexpr int kAtlasPadding = 4;
constexpr unsigned kWindowMultisample = 32;

// The built-in font together with the graphics context its texture was made in. A different
// current context means the texture id no longer refers to this atlas.
struct DefaultFontCache {
    Font font;
    std::uint64_t context = 0;
};

// Function-local, so it is constructed on first use. ReleaseFont also reads it to recognise the
// shared font.
DefaultFontCache& DefaultState() {
    static DefaultFontCache state;
    return state;
}

// Frees the CPU side of a font: glyph images and both arrays.
void FreeFontArrays(Font& font) {
    // The images go first because their pointers live in the glyph array. Clearing both pointers
    // at the end makes a repeated call free nothing.
    if (font.glyphs != nullptr) {
        for (int i = 0; i < font.glyphCount; ++i) FreeImage(font.glyphs[i].image);
    }
    std::free(font.glyphs);
    std::free(font.rects);
    font.glyphs = nullptr;
    font.rects = nullptr;
}

// Zeroed C-heap memory, because FreeFontArrays returns it with std::free. A record left at zero
// has no offsets, no advance and no pixels, which is what a skipped glyph needs. A count of 0
// still requests one element.
template <typename T>
T* CallocArray(int count) {
    return static_cast<T*>(std::calloc(static_cast<std::size_t>(count > 0 ? count : 1), sizeof(T)));
}

// A copy of the rectangle's pixels, or an empty image for an empty rectangle
// (a glyph left out of the atlas).
// Glyph lookup for one label: fonts whose records run over consecutive code
// points (every font made here without a list, and the built-in one) are
// indexed directly, which finds the same record the scan would; others scan.
class GlyphLookup {
public:
    // One pass over the records decides how every later Find works. The lookup keeps a reference,
    // so the font must outlive it and its records must not change meanwhile.
    explicit GlyphLookup(const Font& font) : font_(font) {
        consecutive_ = font.glyphCount > 0;
        first_ = consecutive_ ? font.glyphs[0].codepoint : 0;
        for (int i = 1; consecutive_ && i < font.glyphCount; ++i) {
            consecutive_ = font.glyphs[i].codepoint == first_ + i;
        }
    }
    int Find(int codepoint) const {
        // With records from 32 upwards, 'A' (65) gives 65 - 32 = 33 directly. A code point outside
        // the run still goes through the scan, which supplies the fallback glyph.
        if (consecutive_) {
            const long k = static_cast<long>(codepoint) - first_;
            if (k >= 0 && k < font_.glyphCount) return static_cast<int>(k);
        }
        return detail::GlyphIndex(font_, codepoint);
    }

private:
    const Font& font_;
    bool consecutive_ = false;
    int first_ = 0;
};

// DrawGlyph for a glyph already looked up.
void DrawGlyphAt(const Font& font, int i, Vector2 position, float size, Color tint) {
    // The source grows by the padding on every side and the destination by the scaled padding, so
    // the glyph itself stays in place. With size 20, pixel size 10, padding 4 and offsetX 1, the
    // quad starts at x + 2 - 8 and the glyph's first column lands at x + 2. Callers must pass a
    // valid index and a font with a positive pixel size.
    const float s = size / static_cast<float>(font.pixelSize);
    const float p = static_cast<float>(font.glyphPadding);
    const Rectangle r = font.rects[i];
    const GlyphInfo& g = font.glyphs[i];
    const Rectangle source{r.x - p, r.y - p, r.width + 2 * p, r.height + 2 * p};
    const Rectangle dest{position.x + static_cast<float>(g.offsetX) * s - p * s,
                         position.y + static_cast<float>(g.offsetY) * s - p * s,
                         (r.width + 2 * p) * s, (r.height + 2 * p) * s};
    DrawImage(font.texture, source, dest, Vector2{0, 0}, 0.0f, tint);
}

}  // namespace

namespace detail {

Image CropOf(const Image& atlas, Rectangle rect) {
    if (rect.width < 1.0f || rect.height < 1.0f) return Image{};
    // Only the rows the rectangle spans are copied before the crop: a copy of
    // the whole atlas for every glyph made loading a font cost its glyph count
    // times the atlas, most of a program's start-up under the sanitizers. The
    // crop then sees the same columns and, shifted by whole rows, the same
    // rows, so it cuts the same pixels.
    const double bottom = static_cast<double>(rect.y) + static_cast<double>(rect.height);
    // The short path needs rows whose byte size is known, hence one mip level and an uncompressed
    // format. The finite and range tests come before the conversions to int, which are undefined
    // for values an int can't hold. Anything else takes the full copy and leaves clipping to
    // CropImage.
    const bool plain = atlas.data != nullptr && atlas.mipmaps == 1 && atlas.format >= 1 &&
                       atlas.format <= PIXELFORMAT_UNCOMPRESSED_R16G16B16A16 &&
                       std::isfinite(rect.x) && std::isfinite(rect.y) &&
                       std::isfinite(rect.width) && std::isfinite(rect.height) &&
                       rect.x >= 0.0f && rect.y >= 0.0f &&
                       static_cast<double>(rect.x) + rect.width <= atlas.width &&
                       bottom <= atlas.height;
    if (!plain) {
        Image copy = CopyImage(atlas);
        CropImage(&copy, rect);
        return copy;
    }
    const int first = static_cast<int>(rect.y);
    // The extra row covers a fractional bottom edge. For y 5 and height 10 the band holds rows 5
    // to 15, eleven rows, and the crop then removes the last; at the atlas' bottom the count is
    // capped.
    const int last = std::min(atlas.height, static_cast<int>(bottom) + 1);
    const std::size_t rowBytes = static_cast<std::size_t>(PixelDataSize(atlas.width, 1, atlas.format));
    Image band;
    band.width = atlas.width;
    band.height = last - first;
    band.mipmaps = 1;
    band.format = atlas.format;
    band.data = std::malloc(rowBytes * static_cast<std::size_t>(band.height));
    if (band.data == nullptr) return Image{};
    std::memcpy(band.data,
                static_cast<const unsigned char*>(atlas.data) + rowBytes * static_cast<std::size_t>(first),
                rowBytes * static_cast<std::size_t>(band.height));
    // Only whole rows were skipped, so a fraction in y survives the shift: 5.25 becomes 0.25. The
    // caller owns the returned pixels.
    CropImage(&band, Rectangle{rect.x, rect.y - static_cast<float>(first), rect.width, rect.height});
    return band;
}

// The lead byte's high bits choose the length, and the payload bits are joined six at a time.
// Bytes C3 A9 give (3 << 6) | 0x29 = 233. At the end of a string this returns 0 with a length of
// one byte, so callers test for the terminator first.
int CodepointNext(const char* text, int* byteCount) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    *byteCount = 1;
    const unsigned b0 = p[0];
    // The tests run left to right and stop at the first failure. A terminating zero is not a
    // continuation byte, so nothing beyond it is read.
    auto cont = [&](int i) { return (p[i] & 0xC0u) == 0x80u; };
    if ((b0 & 0xF8u) == 0xF0u) {
        if (cont(1) && cont(2) && cont(3)) {
            *byteCount = 4;
            return static_cast<int>(((b0 & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) |
                                    ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu));
        }
    } else if ((b0 & 0xF0u) == 0xE0u) {
        if (cont(1) && cont(2)) {
            *byteCount = 3;
            return static_cast<int>(((b0 & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
        }
    } else if ((b0 & 0xE0u) == 0xC0u) {
        if (cont(1)) {
            *byteCount = 2;
            return static_cast<int>(((b0 & 0x1Fu) << 6) | (p[1] & 0x3Fu));
        }
    } else if (b0 < 0x80u) {
        return static_cast<int>(b0);
    }
    // A broken sequence consumes just its first byte, so callers keep moving forward and decoding
    // resumes at the next one. E2 82 followed by 'A' yields '?', '?' and 'A'.
    return '?';
}

// A linear scan in which the fallback is noted on the way, so no second pass is needed. An empty
// font also gives 0, which is not a usable index; callers check glyphCount.
int GlyphIndex(const Font& font, int codepoint) {
    int fallback = 0;  // the last '?' before a match, else glyph 0
    for (int i = 0; i < font.glyphCount; ++i) {
        if (font.glyphs[i].codepoint == '?') fallback = i;
        if (font.glyphs[i].codepoint == codepoint) return i;
    }
    return fallback;
}

// Places glyphs left to right in rows of fixed height, pixelSize plus twice the padding, whatever
// the bitmaps' real heights. The images hold one byte per pixel without row gaps, and the atlas
// must be zeroed beforehand because only glyph pixels are written.
int PackGlyphs(const Image* images, int count, int pixelSize, unsigned char* atlas, int atlasW,
               int atlasH, Rectangle* rects) {
    int x = kAtlasPadding, y = kAtlasPadding;
    for (int i = 0; i < count; ++i) {
        const Image& img = images[i];
        // Leaves twice the padding to the right of the glyph. In an atlas 128 wide, a glyph 20
        // wide moves to the next row once x reaches 100.
        if (x >= atlasW - img.width - 2 * kAtlasPadding) {
            x = kAtlasPadding;
            y += pixelSize + 2 * kAtlasPadding;
        }
        // The row must fit with its bottom padding. Once it doesn't, this glyph and all later ones
        // get empty rectangles, even those that are narrower.
        if (y > atlasH - pixelSize - kAtlasPadding) {
            for (int k = i; k < count; ++k) rects[k] = Rectangle{};
            return i;
        }
        // A glyph taller than the pixel size or wider than the atlas is cut at
        // the atlas' edge, and its rectangle with it.
        const int copyW = img.width < atlasW - x ? img.width : atlasW - x;
        const int copyH = img.height < atlasH - y ? img.height : atlasH - y;
        const auto* src = static_cast<const unsigned char*>(img.data);
        if (src != nullptr && copyW > 0) {
            for (int row = 0; row < copyH; ++row) {
                std::memcpy(atlas + static_cast<std::size_t>(y + row) * atlasW + x,
                            src + static_cast<std::size_t>(row) * img.width,
                            static_cast<std::size_t>(copyW));
            }
        }
        rects[i] = Rectangle{static_cast<float>(x), static_cast<float>(y),
                             static_cast<float>(copyW > 0 ? copyW : 0),
                             static_cast<float>(copyH > 0 ? copyH : 0)};
        // The full width is added even for a glyph that was cut, which pushes x past the edge and
        // sends the next glyph to a new row.
        x += img.width + 2 * kAtlasPadding;
    }
    return count;
}

}  // namespace detail

// The result shares its arrays with the cache, so callers must not free them. Copies taken before
// a context change point at arrays that the rebuild frees and must be fetched again. If no texture
// could be made, the id stays 0 and the next call builds everything anew.
Font DefaultFont() {
    DefaultFontCache& cache = DefaultState();
    const std::uint64_t context = rhi::GraphicsContext();
    if (cache.font.texture.id != 0 && cache.context == context) return cache.font;
    // The old atlas went with its context; only the CPU side is freed.
    FreeFontArrays(cache.font);
    cache.font = Font{};

    Image unpacked;
    unpacked.width = 128;
    unpacked.height = 128;
    unpacked.mipmaps = 1;
    unpacked.format = 2;
    auto* px = static_cast<unsigned char*>(std::malloc(128 * 128 * 2));
    unpacked.data = px;
    for (int k = 0; k < 128 * 128; ++k) {
        px[2 * k] = 255;
        // One bit per pixel, lowest bit first, four words to a row. Pixel (5, 1) is k = 133, found
        // in word 4 at bit 5. Gray stays at 255 and the bit goes into alpha.
        px[2 * k + 1] = (kDefaultFontData[k / 32] >> (k % 32)) & 1u ? 255 : 0;
    }
    Font font;
    font.texture = rhi::CreateTexture(unpacked);
    font.glyphCount = kDefaultGlyphs;
    font.rects = CallocArray<Rectangle>(kDefaultGlyphs);
    font.glyphs = CallocArray<GlyphInfo>(kDefaultGlyphs);
    int line = 0;
    int x = 1;
    for (int i = 0; i < kDefaultGlyphs; ++i) {
        const int w = kDefaultCharsWidth[i];
        Rectangle r{static_cast<float>(x), static_cast<float>(1 + 11 * line), static_cast<float>(w),
                    10.0f};
        x += w + 1;
        // A glyph that would reach the right edge moves to the start of the next row. With x = 120
        // and w = 7 the sum is 128, so the glyph goes to x 1 on the next line and its successor
        // starts at 9. The atlas data is laid out by the same rule, so the two must agree.
        if (x >= 128) {
            ++line;
            r = Rectangle{1.0f, static_cast<float>(1 + 11 * line), static_cast<float>(w), 10.0f};
            x = w + 2;
        }
        font.rects[i] = r;
        font.glyphs[i].codepoint = 32 + i;
        font.glyphs[i].image = detail::CropOf(unpacked, r);
    }
    FreeImage(unpacked);
    // Every built-in rectangle is 10 high, which becomes the pixel size. The advances stay 0, so
    // text moves by the rectangles' widths.
    font.pixelSize = static_cast<int>(font.rects[0].height);
    font.glyphPadding = 0;
    LogMessage(LogLevel::Info, "FONT: Default font loaded successfully (%i glyphs)",
               kDefaultGlyphs);
    cache.font = font;
    cache.context = context;
    return font;
}

// Computed again when the context changes or while the texture id is 0. The reference is to a
// static record, so its contents change in place.
ShapesTextureRecord& ShapesTexture() {
    static ShapesTextureRecord texture;
    const std::uint64_t context = rhi::GraphicsContext();
    if (texture.texture != 0 && texture.context == context) return texture;
    const Font font = DefaultFont();
    // Index 95 is code point 127, as the records start at 32. Trimming one texel from each side
    // keeps sampling away from the glyph's border.
    const Rectangle r = font.rects[95];
    Rectangle area{r.x + 1, r.y + 1, r.width - 2, r.height - 2};
    // With multisampling the edge texels blend in; one texel deep inside.
    if (platform::WindowFlagSet(kWindowMultisample)) area = Rectangle{r.x + 2, r.y + 2, 1, 1};
    // 128 stands in for the size when the texture could not be made, which avoids a division by
    // zero.
    const float w = static_cast<float>(font.texture.id != 0 ? font.texture.width : 128);
    const float h = static_cast<float>(font.texture.id != 0 ? font.texture.height : 128);
    texture.texture = font.texture.id;
    texture.u0 = area.x / w;
    texture.v0 = area.y / h;
    texture.u1 = (area.x + area.width) / w;
    texture.v1 = (area.y + area.height) / h;
    texture.context = context;
    return texture;
}

// Missing data gives an empty font, but data that can't be parsed, or a pixel size below 1, gives
// the shared built-in font. Callers therefore can't take a non-empty result as proof that their
// font was loaded. The input bytes are needed only during the call.
Font LoadFontMemory(const unsigned char* data, int size, int pixelSize, const int* codepoints,
                    int count) {
    if (data == nullptr || size <= 0) return Font{};
    stbtt_fontinfo info;
    if (pixelSize <= 0 || stbtt_InitFont(&info, data, 0) == 0) {
        LogMessage(LogLevel::Warning, "FONT: Failed to process TTF font data");
        return DefaultFont();
    }
    const float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(pixelSize));
    int ascent = 0;
    // stb_truetype gives a bitmap's top relative to the baseline. The ascent is added further down
    // to make offsetY count from the top of the line: a scaled ascent of 15 and a top of -12 give
    // 3.
    stbtt_GetFontVMetrics(&info, &ascent, nullptr, nullptr);
    if (count < 1) count = 95;
    auto* glyphs = CallocArray<GlyphInfo>(count);
    for (int i = 0; i < count; ++i) {
        const int cp = codepoints != nullptr ? codepoints[i] : 32 + i;
        GlyphInfo& g = glyphs[i];
        g.codepoint = cp;
        // A code point the font lacks keeps its record with an empty image. The records thus stay
        // consecutive, and the lookup finds this blank entry rather than '?'.
        if (stbtt_FindGlyphIndex(&info, cp) <= 0) continue;
        int w = 0, h = 0;
        unsigned char* bitmap =
            stbtt_GetCodepointBitmap(&info, scale, scale, cp, &w, &h, &g.offsetX, &g.offsetY);
        int advanceWidth = 0;
        stbtt_GetCodepointHMetrics(&info, cp, &advanceWidth, nullptr);
        if (bitmap != nullptr) {
            g.advance = static_cast<int>(static_cast<float>(advanceWidth) * scale);
            if (h > pixelSize) {
                LogMessage(LogLevel::Warning,
                           "FONT: Character [0x%08x] size is bigger than expected font size", cp);
            }
            g.image = Image{bitmap, w, h, 1, 1};
            g.offsetY += static_cast<int>(static_cast<float>(ascent) * scale);
        }
        // A space has no outline to rasterise, so it gets a blank image as wide as its advance and
        // therefore a rectangle with a real width. The extra byte keeps the allocation non-empty
        // when that width is 0.
        if (cp == 32) {
            g.advance = static_cast<int>(static_cast<float>(advanceWidth) * scale);
            FreeImage(g.image);
            const int spaceWidth = g.advance > 0 ? g.advance : 0;
            g.image = Image{std::calloc(static_cast<std::size_t>(spaceWidth * pixelSize) + 1, 1),
                            spaceWidth, pixelSize, 1, 1};
        }
    }

    // Atlas: a power-of-two side for the glyphs' padded area with a fifth to
    // spare, half as high when that is enough.
    double total = 0;
    for (int i = 0; i < count; ++i) total += glyphs[i].image.width + 2 * kAtlasPadding;
    // For 95 glyphs averaging 10 wide at pixel size 20, the total is 95 * 18 = 1710 and the area
    // 1710 * 28 * 1.2 = 57456. Its root is about 240, so the side becomes 256. Half of 256 * 256
    // is 32768, too little, so the height stays 256.
    const double area = total * (pixelSize + 2 * kAtlasPadding) * 1.2;
    const double exponent = std::ceil(std::log(std::sqrt(area)) / 0.6931472);
    // The side is capped at 16384; glyphs that don't fit there are dropped by the packer.
    const int side = exponent > 14.0 ? 16384 : static_cast<int>(std::pow(2.0, exponent));
    const int atlasW = side;
    const int atlasH = area < static_cast<double>(side) * side / 2 ? side / 2 : side;
    std::vector<unsigned char> atlas(static_cast<std::size_t>(atlasW) * atlasH, 0);

    auto* rects = CallocArray<Rectangle>(count);
    std::vector<Image> images(static_cast<std::size_t>(count));
    // These are shallow copies, and the pixels still belong to the glyph records.
    for (int i = 0; i < count; ++i) images[static_cast<std::size_t>(i)] = glyphs[i].image;
    const int packed =
        detail::PackGlyphs(images.data(), count, pixelSize, atlas.data(), atlasW, atlasH, rects);
    for (int k = packed + 1; k < count; ++k) {
        LogMessage(LogLevel::Warning, "FONT: Failed to package character (%i)", k);
    }
    // A solid 3 x 3 block in the bottom-right corner.
    for (int row = atlasH - 3; row < atlasH; ++row) {
        for (int col = atlasW - 3; col < atlasW; ++col) {
            atlas[static_cast<std::size_t>(row) * atlasW + col] = 255;
        }
    }

    Image grayAlpha;
    grayAlpha.width = atlasW;
    grayAlpha.height = atlasH;
    grayAlpha.mipmaps = 1;
    grayAlpha.format = 2;
    auto* px = static_cast<unsigned char*>(std::malloc(atlas.size() * 2));
    grayAlpha.data = px;
    for (std::size_t k = 0; k < atlas.size(); ++k) {
        px[2 * k] = 255;
        px[2 * k + 1] = atlas[k];
    }
    Font font;
    font.texture = rhi::CreateTexture(grayAlpha);
    // Each rasterised bitmap is freed before its record is overwritten, then replaced by the
    // matching cut of the gray-alpha atlas. This has to happen before the atlas image is released.
    for (int i = 0; i < count; ++i) {
        FreeImage(glyphs[i].image);
        glyphs[i].image = detail::CropOf(grayAlpha, rects[i]);
    }
    FreeImage(grayAlpha);
    LogMessage(LogLevel::Info, "FONT: Data loaded successfully (%i pixel size | %i glyphs)",
               pixelSize, count);
    font.pixelSize = pixelSize;
    font.glyphCount = count;
    font.glyphPadding = kAtlasPadding;
    font.rects = rects;
    font.glyphs = glyphs;
    return font;
}

void ReleaseFont(Font& font, std::uint64_t session) {
    Font copy = font;
    font = Font{};
    // The loaders may hand out the built-in font, whose arrays and texture belong to the cache, so
    // it is recognised by its texture id and left alone. The caller's font has already been
    // emptied either way.
    if (copy.texture.id == 0 || copy.texture.id == DefaultState().font.texture.id) return;
    FreeFontArrays(copy);
    ReleaseTexture(copy.texture, session);
}

void DrawGlyph(const Font& font, int codepoint, Vector2 position, float size, Color tint) {
    // An empty font has no glyph 0 to fall back on, and a pixel size of 0 would divide by zero.
    if (font.glyphCount <= 0 || font.pixelSize <= 0) return;
    DrawGlyphAt(font, detail::GlyphIndex(font, codepoint), position, size, tint);
}

void DrawLabel(const Font& given, const char* text, Vector2 position, float size, float spacing,
               Color tint) {
    if (text == nullptr) return;
    // A font without a texture is replaced by the built-in one. The lookup below refers to this
    // local copy, which lives until the label is done.
    const Font font = given.texture.id == 0 ? DefaultFont() : given;
    if (font.glyphCount <= 0 || font.pixelSize <= 0) return;
    const float s = size / static_cast<float>(font.pixelSize);
    const GlyphLookup lookup(font);
    float penX = 0.0f, penY = 0.0f;
    for (const char* p = text; *p != '\0';) {
        int bytes = 1;
        const int cp = detail::CodepointNext(p, &bytes);
        p += bytes;
        if (cp == '\n') {
            penX = 0.0f;
            penY += size + 2.0f;
            continue;
        }
        const int i = lookup.Find(cp);
        // Spaces and tabs draw nothing but still move the pen by the glyph the lookup returns for
        // them.
        if (cp != ' ' && cp != '\t') {
            DrawGlyphAt(font, i, Vector2{position.x + penX, position.y + penY}, size, tint);
        }
        const int advance = font.glyphs[i].advance;
        // A built-in glyph 5 wide at size 20 with spacing 2 moves the pen 5 * 2 + 2 = 12.
        penX += (advance != 0 ? static_cast<float>(advance) : font.rects[i].width) * s + spacing;
    }
}

// Unlike DrawLabel, a font without a texture is not replaced and measures as zero.
Vector2 LabelSize(const Font& font, const char* text, float size, float spacing) {
    if (font.texture.id == 0 || text == nullptr || text[0] == '\0' || font.pixelSize <= 0) {
        return Vector2{0, 0};
    }
    const GlyphLookup lookup(font);
    // Widths add up in unscaled font pixels and are scaled once at the end. The widest line and
    // the largest glyph count are tracked separately and may come from different lines. Two lines
    // at size 20 are 20 + 22 = 42 high.
    float width = 0.0f, widest = 0.0f, height = size;
    int glyphs = 0, most = 0;
    for (const char* p = text; *p != '\0';) {
        int bytes = 1;
        const int cp = detail::CodepointNext(p, &bytes);
        p += bytes;
        if (cp == '\n') {
            if (width > widest) widest = width;
            if (glyphs > most) most = glyphs;
            width = 0.0f;
            glyphs = 0;
            height += size + 2.0f;
            continue;
        }
        ++glyphs;
        const int i = lookup.Find(cp);
        const GlyphInfo& g = font.glyphs[i];
        width += g.advance > 0 ? static_cast<float>(g.advance)
                               : font.rects[i].width + static_cast<float>(g.offsetX);
    }
    if (width > widest) widest = width;
    if (glyphs > most) most = glyphs;
    return Vector2{
        widest * size / static_cast<float>(font.pixelSize) + static_cast<float>(most - 1) * spacing,
        height};
}

void DrawDebugText(const char* text, int x, int y, int size, Color color) {
    const Font font = DefaultFont();
    if (font.texture.id == 0) return;
    // Below 10 the integer division for the spacing would give 0. Size 25 gives a spacing of 2.
    if (size < 10) size = 10;
    DrawLabel(font, text, Vector2{static_cast<float>(x), static_cast<float>(y)},
              static_cast<float>(size), static_cast<float>(size / 10), color);
}

// A file that can't be opened or is empty gives an empty font, while an unknown extension gives
// the shared built-in one.
Font LoadFontFile(const char* path, int pixelSize, const int* codepoints, int count) {
    std::ifstream in;
    if (path != nullptr) in.open(path, std::ios::binary);
    if (path == nullptr || !in) {
        LogMessage(LogLevel::Warning, "FILEIO: [%s] Failed to open file",
                   path != nullptr ? path : "");
        return Font{};
    }
    std::vector<unsigned char> bytes;
    char block[1 << 16];
    // The last, shorter block makes read fail but still reports its bytes, so the second test
    // keeps it. The following round reads nothing and ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        bytes.insert(bytes.end(), block, block + in.gcount());
    }
    if (bytes.empty()) return Font{};
    const char* dot = std::strrchr(path, '.');
    char ext[8] = {0};
    // The suffix is copied with its dot and lowered in ASCII, and the zeroed buffer supplies the
    // terminator. A suffix too long for the buffer leaves it empty and matches neither type.
    if (dot != nullptr && std::strlen(dot) < sizeof ext) {
        for (int i = 0; dot[i] != '\0'; ++i) {
            const char c = dot[i];
            ext[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    if (std::strcmp(ext, ".ttf") == 0 || std::strcmp(ext, ".otf") == 0) {
        return LoadFontMemory(bytes.data(), static_cast<int>(bytes.size()), pixelSize, codepoints,
                              count);
    }
    return DefaultFont();
}

}  // namespace quorin::core::render2d
