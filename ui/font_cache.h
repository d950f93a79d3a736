#pragma once
// Font bytes, code point lists and a bounded set of glyph atlases, one per
// face and exact pixel size, so text maps one texel to one pixel under point
// sampling. At most 40 atlases live at once (least recently used goes first).
// Main thread only: atlases are textures of the graphics context.

#include <bitset>
#include <cstdint>
#include <vector>

#include "core/platform/paths.h"
#include "core/render/text.h"
#include "ui/icons.h"

namespace quorin::editor {

enum class FontFace : int { Regular = 0, SemiBold = 1, Icons = 2, IconsFilled = 3 };

class FontCache {
public:
    struct Atlas {
        Font font;
        std::vector<std::int16_t> lookup;  // glyph index per code point from `first`, -1 absent
        int first = 0;                     // smallest code point of the font's glyphs

        // Glyph index of a code point; 0 (the blank of text faces) when absent.
        int Index(int codepoint) const;
    };
    struct Entry {
        int face = 0;
        int pixelSize = 0;
        Atlas atlas;
        std::uint64_t lastUse = 0;
        bool ownsTexture = false;
    };

    static constexpr int kMaxAtlases = 40;
    static constexpr int kMinPixelSize = 4;
    static constexpr int kMaxPixelSize = 256;

    std::vector<unsigned char> regular;
    std::vector<unsigned char> semibold;
    std::vector<unsigned char> icons;
    std::vector<unsigned char> iconsFilled;  // empty when the system icon font is used
    std::vector<Entry*> atlases;             // owned, in creation order
    std::vector<int> textCodepoints;
    std::vector<int> iconCodepoints;
    std::uint64_t clock = 0;
    std::uint64_t built = 0;
    bool loaded = false;
    bool hasIcons = false;
    bool phosphor = false;
    // The icon table in use: Phosphor, or the system icon font's table.
    const int* iconTable = icon::Phosphor;
    // Icon indices whose glyph the icon font really holds.
    std::bitset<icon::kIconCount> iconPresent;

    FontCache() = default;
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;
    ~FontCache();

    // Reads the fonts and builds the code point lists once; later calls do
    // nothing.
    void Load(const core::FileLocator& locator);
    // The atlas of a face at a pixel size (clamped to 4..256), built on first
    // request. Valid until evicted or released: use it at once.
    Atlas* GetAtlas(FontFace face, int pixelSize);
    // Bytes of the atlas textures this cache owns (width x height x 4 each).
    std::uint64_t TextureBytes() const;
    // Gives back every atlas; the next GetAtlas rebuilds what is asked for.
    void Release();
};

}  // namespace quorin::editor
