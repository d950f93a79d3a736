#pragma once
// Fonts and text: the built-in bitmap font, TrueType fonts rasterised into a
// gray-alpha atlas, drawing and measuring UTF-8 labels. Main thread only (the
// functions make textures and read the graphics context).

#include <cstdint>

#include "core/foundation/math_types.h"
#include "core/rhi/image.h"
#include "core/rhi/types.h"

// One glyph of a font: its code point, drawing offsets and advance in pixels
// (advance 0 means the atlas rectangle's width) and its own copy of its pixels.
struct GlyphInfo {
    int codepoint = 0;
    int offsetX = 0;
    int offsetY = 0;
    int advance = 0;
    Image image;
};

// A plain value: copies share the arrays and the atlas; exactly one owner
// frees it with ReleaseFont. Arrays are C-heap blocks of glyphCount entries.
struct Font {
    int pixelSize = 0;
    int glyphCount = 0;
    int glyphPadding = 0;
    Texture texture;
    Rectangle* rects = nullptr;
    GlyphInfo* glyphs = nullptr;
};

namespace quorin::core::render2d {

// The white area of the built-in atlas that every filled shape samples.
struct ShapesTextureRecord {
    unsigned texture = 0;
    float u0 = 0.0f;
    float v0 = 0.0f;
    float u1 = 1.0f;
    float v1 = 1.0f;
    std::uint64_t context = 0;
};

// The built-in font's pixels and its widths for code points 32 to 255.
extern const std::uint32_t kDefaultFontData[512];
extern const int kDefaultCharsWidth[224];

namespace detail {
// Decodes one UTF-8 character; malformed input gives '?' and one byte.
int CodepointNext(const char* text, int* byteCount);
// Index of the glyph drawn for a code point: the first match, else '?', else 0.
int GlyphIndex(const Font& font, int codepoint);
// Row packing of 8-bit glyph bitmaps into the atlas with 4 pixels of padding;
// fills one rectangle per glyph and returns the number packed. Glyphs from the
// first that no longer fits get empty rectangles.
int PackGlyphs(const Image* images, int count, int pixelSize, unsigned char* atlas, int atlasW,
               int atlasH, Rectangle* rects);
// A glyph's own image: the pixels of `rect` cut from the atlas, as a copy of
// the atlas cropped to it would give; nothing for a rectangle under a pixel.
Image CropOf(const Image& atlas, Rectangle rect);
}  // namespace detail

Font DefaultFont();
ShapesTextureRecord& ShapesTexture();
Font LoadFontMemory(const unsigned char* data, int size, int pixelSize, const int* codepoints,
                    int count);
Font LoadFontFile(const char* path, int pixelSize, const int* codepoints, int count);
void ReleaseFont(Font& font, std::uint64_t session);
void DrawGlyph(const Font& font, int codepoint, Vector2 position, float size, Color tint);
void DrawLabel(const Font& font, const char* text, Vector2 position, float size, float spacing,
               Color tint);
Vector2 LabelSize(const Font& font, const char* text, float size, float spacing);
void DrawDebugText(const char* text, int x, int y, int size, Color color);

}  // namespace quorin::core::render2d
