// Text and icons of the UI context: decoding, measuring with a cache,
// fitting, wrapping, glyph runs and icon glyphs.

#include <algorithm>
#include <cmath>

#include "core/foundation/utf8.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// Turns UTF-8 text and icon indices into positioned glyphs. Drawing calls take layout units,
// convert them to whole pixels with the UI's scale and offset, and end in DrawRun or DrawGlyph,
// which hand quads to the active painter. Measuring and drawing add up the same per-glyph
// advances, so a measured width matches the drawn run. Font atlases, the width cache and the icon
// table live in the shared state; a UI without it falls back to the painter's built-in font and
// draws no icons.
constexpr std::uint64_t kMeasureSeed = 0x14650fb0739d0383ull;
constexpr std::uint64_t kTextFnvPrime = 0x100000001b3ull;
constexpr const char* kEllipsis = "\xE2\x80\xA6";

bool Continuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

// Rounds to whole pixels with a floor of 6, so 13 units at scale 1.25 give 16.25 and then 16.
// Measuring and drawing must both go through here, or widths would belong to another atlas size
// than the glyphs.
int PixelSizeOf(float size, float scale) {
    return std::max(6, static_cast<int>(std::lround(size * scale)));
}

// Advance of one glyph: its advance, or its offset and width when it has none.
float Advance(const Font& font, int index) {
    // An index outside the font counts as zero width, and DrawGlyph skips it too, so such a
    // character leaves no gap.
    if (index < 0 || index >= font.glyphCount) return 0.0f;
    const GlyphInfo& g = font.glyphs[index];
    if (g.advance != 0) return static_cast<float>(g.advance);
    return static_cast<float>(g.offsetX) + font.rects[index].width;
}

// The built-in font, for UIs that were never initialised.
FontCache::Atlas& BuiltinAtlas() {
    // One static object refilled on every call, so it follows the painter that is active now.
    // Callers get a reference to it and must not free it.
    static FontCache::Atlas atlas;
    atlas.font = ActivePainter().DefaultFont();
    atlas.lookup.clear();
    atlas.first = 0;
    return atlas;
}

void DrawGlyph(const Font& font, int index, float pen, float top, Color color) {
    if (index < 0 || index >= font.glyphCount) return;
    const GlyphInfo& g = font.glyphs[index];
    const Rectangle& rect = font.rects[index];
    const auto pad = static_cast<float>(font.glyphPadding);
    // Source and destination grow by the same padding on each side, so the glyph body stays where
    // it was. With pen 100, offsetX 2 and padding 4 the quad starts at 98 and the body still lands
    // at 102.
    const Rectangle src{rect.x - pad, rect.y - pad, rect.width + 2.0f * pad,
                        rect.height + 2.0f * pad};
    const Rectangle dst{pen + static_cast<float>(g.offsetX) - pad,
                        top + static_cast<float>(g.offsetY) - pad, rect.width + 2.0f * pad,
                        rect.height + 2.0f * pad};
    ActivePainter().DrawGlyph(font.texture, src, dst, pad, color);
}

}  // namespace

// Needs pos < text.size(), as the first byte is read unchecked. Every path moves pos forward by at
// least one byte, which is what lets the callers' loops end.
int DecodeUtf8(std::string_view text, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra = 0;
    int cp = 0;
    if (b0 >= 0xF0 && b0 <= 0xF7) {
        extra = 3;
        cp = b0 & 0x07;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xC0 && b0 <= 0xDF) {
        extra = 1;
        cp = b0 & 0x1F;
    } else {
        // A stray continuation byte or an unusable lead byte becomes one '?' and is skipped alone.
        ++pos;
        return '?';
    }
    // The sequence would run past the end: a two-byte lead at pos 4 of a 5-byte text gives 4 + 1
    // >= 5. The check must come before the loop that reads those bytes.
    if (pos + static_cast<std::size_t>(extra) >= text.size()) {
        ++pos;
        return '?';
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(k)]);
        if (!Continuation(b)) {
            // Skips the lead byte only, so the byte that broke the sequence is decoded afresh:
            // 0xC3 followed by 'A' yields '?' and then 'A'.
            ++pos;
            return '?';
        }
        // Each continuation byte adds six low bits: 0xC3 0xA9 starts as 3 and becomes (3 << 6) |
        // 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return cp;
}

void AppendUtf8(std::string& out, int cp) { core::AppendUtf8(out, static_cast<std::uint32_t>(cp)); }

FontCache::Atlas* UI::Face(float size, bool semibold, float& pixelSize) const {
    const int px = PixelSizeOf(size, scale);
    pixelSize = static_cast<float>(px);
    if (!shared) return &BuiltinAtlas();
    return shared->fonts.GetAtlas(semibold ? FontFace::SemiBold : FontFace::Regular, px);
}

// The size in layout units that is really drawn after pixel rounding: 13 at scale 1.25 is 16
// pixels, hence 12.8. Callers centre rows with this value rather than the nominal size.
float UI::FontSize(float size) const { return std::max(6.0f, std::round(size * scale)) / scale; }

// Returns pixels, not layout units; callers divide by scale. The result depends on the text, face
// and pixel size, which together identify a cache entry.
float UI::MeasurePixels(std::string_view text, bool semibold, int pixelSize) const {
    if (text.empty()) return 0.0f;
    if (!shared) {
        // The painter takes a C string and a string_view need not end in a null, hence the copy.
        const std::string copy(text);
        return ActivePainter()
            .LabelSize(BuiltinAtlas().font, copy.c_str(), static_cast<float>(pixelSize), 0.0f)
            .x;
    }
    std::uint64_t key = kMeasureSeed;
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the upper
    // bits of the key.
    for (const char c : text) key = (key ^ static_cast<unsigned char>(c)) * kTextFnvPrime;
    const int face = semibold ? 1 : 0;
    // The low nine bits pick one of 512 buckets; the full hash is compared inside the bucket.
    std::vector<MeasureEntry>& bucket = shared->measureCache[key & 511u];
    for (const MeasureEntry& e : bucket) {
        if (e.hash == key && e.pixelSize == pixelSize && e.face == face) return e.width;
    }
    const FontCache::Atlas* atlas =
        shared->fonts.GetAtlas(semibold ? FontFace::SemiBold : FontFace::Regular, pixelSize);
    float width = 0.0f;
    for (std::size_t pos = 0; pos < text.size();) {
        const int cp = DecodeUtf8(text, pos);
        width += Advance(atlas->font, atlas->Index(cp));
    }
    // Once the count passes the limit the whole cache is emptied instead of evicting single
    // entries. Clearing empties the vectors but keeps them in place, so the `bucket` reference is
    // still valid for the push below.
    if (shared->measureCount > UIShared::kMeasureLimit) {
        for (auto& b : shared->measureCache) b.clear();
        shared->measureCount = 0;
    }
    bucket.push_back({key, pixelSize, face, width});
    ++shared->measureCount;
    return width;
}

float UI::Width(std::string_view text, float size, bool semibold) const {
    if (text.empty()) return 0.0f;
    return MeasurePixels(text, semibold, PixelSizeOf(size, scale)) / scale;
}

// Returns the text unchanged when it fits, else the longest prefix that fits with an ellipsis, or
// an empty string when not even one character does. maxWidth is in layout units.
std::string UI::Fit(std::string_view text, float maxWidth, float size, bool semibold) const {
    const int px = PixelSizeOf(size, scale);
    if (MeasurePixels(text, semibold, px) / scale <= maxWidth) return std::string(text);
    if (!shared) {
        // The built-in font measures whole labels only: shorten one
        // character at a time.
        std::string candidate(text);
        while (!candidate.empty()) {
            unsigned char popped = 0;
            // Pops bytes until one that is not a continuation byte has gone, so a multi-byte
            // character is removed whole.
            do {
                popped = static_cast<unsigned char>(candidate.back());
                candidate.pop_back();
            } while (Continuation(popped) && !candidate.empty());
            if (candidate.empty()) break;
            if (MeasurePixels(candidate + kEllipsis, semibold, px) / scale <= maxWidth) {
                return candidate + kEllipsis;
            }
        }
        return std::string();
    }
    // A text's width is the sum of its glyphs' advances, so the longest
    // prefix that fits with the ellipsis comes from one pass of prefix sums
    // instead of measuring every shorter candidate.
    const float ellipsis = MeasurePixels(kEllipsis, semibold, px);
    const FontCache::Atlas* atlas =
        shared->fonts.GetAtlas(semibold ? FontFace::SemiBold : FontFace::Regular, px);
    float pen = 0.0f;
    std::size_t best = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        pen += Advance(atlas->font, atlas->Index(DecodeUtf8(text, pos)));
        // Reaching the end stops before `best` is set, because the full text is already known not
        // to fit. With scale 1, six glyphs of 10, an ellipsis of 10 and maxWidth 50, four glyphs
        // give 50 and stay; the fifth gives 60 and ends the loop.
        if (pos >= text.size() || (pen + ellipsis) / scale > maxWidth) break;
        best = pos;
    }
    if (best == 0) return std::string();
    std::string out(text.substr(0, best));
    out += kEllipsis;
    return out;
}

// Breaks at spaces and newlines. Runs of spaces collapse to one, since an empty word is not
// flushed.
std::vector<std::string> UI::Wrap(std::string_view text, float maxWidth, float size) const {
    std::vector<std::string> lines;
    std::string line;
    std::string word;
    auto flush = [&]() {
        if (word.empty()) return;
        std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && Width(candidate, size, false) > maxWidth) {
            // A line grows past its first word only when the result fits, so Fit shortens here
            // just a single word that is wider than the line.
            lines.push_back(Fit(line, maxWidth, size));
            line = word;
        } else {
            line = std::move(candidate);
        }
        word.clear();
    };
    for (const char c : text) {
        if (c == ' ') {
            flush();
        } else if (c == '\n') {
            flush();
            // Pushed even when empty, so "a\n\nb" gives three lines with a blank one in the
            // middle.
            lines.push_back(Fit(line, maxWidth, size));
            line.clear();
        } else {
            word.push_back(c);
        }
    }
    flush();
    if (!line.empty()) lines.push_back(Fit(line, maxWidth, size));
    return lines;
}

void UI::DrawRun(std::string_view text, Vector2 pos, bool semibold, int pixelSize,
                 Color color) const {
    if (!shared) {
        const std::string copy(text);
        ActivePainter().DrawLabel(BuiltinAtlas().font, copy.c_str(), pos,
                                  static_cast<float>(pixelSize), 0.0f, color);
        return;
    }
    // Records the string as drawn, after any shortening by the caller.
    if (shared->drawnTexts != nullptr) shared->drawnTexts->emplace_back(text);
    const FontCache::Atlas* atlas =
        shared->fonts.GetAtlas(semibold ? FontFace::SemiBold : FontFace::Regular, pixelSize);
    float pen = pos.x;
    for (std::size_t p = 0; p < text.size();) {
        const int cp = DecodeUtf8(text, p);
        const int index = atlas->Index(cp);
        // Space and tab draw nothing but still move the pen below.
        if (cp != 32 && cp != 9) DrawGlyph(atlas->font, index, pen, pos.y, color);
        pen += Advance(atlas->font, index);
    }
}

void UI::Text(std::string_view text, float x, float y, float size, Color color,
              bool semibold) const {
    if (text.empty()) return;
    const int px = PixelSizeOf(size, scale);
    const float left = offset.x + x * scale;
    const Vector2 pos{std::round(left), std::round(y * scale + offset.y)};
    if (clipping) {
        // With a clip active the text is shortened to end 2 units before the clip's right edge.
        // Center and Right do not do this; turn `clipping` off on a copy of the UI to draw the
        // full run.
        const float room = std::max(0.0f, (clip.x + clip.width - left) / scale - 2.0f);
        DrawRun(Fit(text, room, size, semibold), pos, semibold, px, color);
        return;
    }
    DrawRun(text, pos, semibold, px, color);
}

void UI::Center(std::string_view text, float cx, float y, float size, Color color,
                bool semibold) const {
    if (text.empty()) return;
    const int px = PixelSizeOf(size, scale);
    const float w = MeasurePixels(text, semibold, px);
    // The width is already in pixels, so it is subtracted after scaling. The left edge is then
    // rounded to a whole pixel: 150 - 30.5 = 119.5 becomes 120.
    DrawRun(text, {std::round(cx * scale + offset.x - 0.5f * w), std::round(y * scale + offset.y)},
            semibold, px, color);
}

void UI::Right(std::string_view text, float rx, float y, float size, Color color,
               bool semibold) const {
    if (text.empty()) return;
    const int px = PixelSizeOf(size, scale);
    const float w = MeasurePixels(text, semibold, px);
    DrawRun(text, {std::round(rx * scale + offset.x - w), std::round(y * scale + offset.y)},
            semibold, px, color);
}

void UI::Label(std::string_view text, float x, float y, float w, float h, float size, Color color,
               int align, bool semibold) const {
    if (text.empty() || w <= 0.0f) return;
    // Fitted before aligning, so that centred and right-aligned text is placed by its shortened
    // width.
    const std::string f = Fit(text, w, size, semibold);
    const float ty = y + (h - FontSize(size)) * 0.5f;
    if (align == 1) {
        Center(f, x + 0.5f * w, ty, size, color, semibold);
    } else if (align == 2) {
        Right(f, x + w, ty, size, color, semibold);
    } else {
        Text(f, x, ty, size, color, semibold);
    }
}

int UI::IconCodepoint(int index) const {
    if (index < 0 || index > icon::kLastIcon || !shared) return 0;
    return shared->fonts.iconTable[index];
}

bool UI::HasIcon(int index) const {
    // The null check must precede the table reads, and the range check the indexing.
    if (!shared || !shared->fonts.hasIcons || index < 0 || index > icon::kLastIcon) return false;
    return shared->fonts.iconTable[index] != 0 &&
           shared->fonts.iconPresent.test(static_cast<std::size_t>(index));
}

void UI::Icon(int index, float cx, float cy, float size, Color color, bool filled) const {
    // From here on `shared` is known to be set and the index in range, so the lines below use them
    // unchecked.
    if (!HasIcon(index)) return;
    const int cp = shared->fonts.iconTable[index];
    const int px = PixelSizeOf(size, scale);
    const FontCache::Atlas* atlas =
        shared->fonts.GetAtlas(filled ? FontFace::IconsFilled : FontFace::Icons, px);
    // The glyph's em square of px by px is centred on the point, so icons of one size line up
    // whatever their own outline.
    const float half = static_cast<float>(px) / 2.0f;
    const float left = std::round(cx * scale + offset.x - half);
    const float top = std::round(cy * scale + offset.y - half);
    DrawGlyph(atlas->font, atlas->Index(cp), left, top, color);
}

}  // namespace quorin::editor
