// Font bytes and glyph atlases per face and pixel size.

#include "ui/font_cache.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/platform/log.h"
#include "core/platform/system_fonts.h"
#include "core/render/stb_truetype_config.h"
#include "ui/painter.h"

namespace quorin::editor {
namespace {

using core::platform::LogLevel;
using core::platform::SetLogThreshold;

// Reads the raw font files and turns them into glyph atlases on demand. Load fills the byte
// vectors and code point lists; GetAtlas then picks the bytes and list for a face, has the active
// painter rasterise them, and keeps the result in a bounded list ordered for eviction by a request
// counter. BuildLookup gives each new atlas the table that Index reads. Load has to come before
// the first GetAtlas, since an atlas requested with no bytes gets the painter's default font and
// stays cached that way.
constexpr const char* kRegularFile = "assets/fontes/Inter-Regular.ttf";
constexpr const char* kSemiboldFile = "assets/fontes/Inter-SemiBold.ttf";
constexpr const char* kIconsFile = "assets/fontes/Phosphor.ttf";
constexpr const char* kIconsFilledFile = "assets/fontes/Phosphor-Fill.ttf";

// Symbols beyond Latin that the toolkit's texts use (ellipsis, bullets,
// arrows, check marks, dashes, quotes, the euro sign).
constexpr int kExtraTextCodepoints[] = {
    0x2026, 0x2022, 0x25B6, 0x25A0, 0x2713, 0x25BE, 0x25B8, 0x2212, 0x25CF,
    0x2190, 0x2191, 0x2192, 0x2193, 0x2039, 0x203A, 0x25C6, 0x2014, 0x2013,
    0x25AA, 0x2318, 0x2715, 0x201C, 0x201D, 0x2018, 0x2019, 0x20AC,
};

// An empty path, a missing file and a failed open all give an empty vector, which is the signal
// Load tests to move on to its next fallback.
std::vector<unsigned char> ReadAll(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (path.empty() || !core::PathExists(path)) return bytes;
    std::ifstream in(core::PathFromNarrow(path), std::ios::binary);
    if (!in) return bytes;
    // In blocks: a font is megabytes, read at every start of every program,
    // and a character at a time that showed in their start-up.
    char block[1 << 16];
    // The last, short block makes read fail but still reports its bytes through gcount, so the
    // second test keeps the tail. A 150000-byte file arrives as 65536, 65536 and 18928 bytes; the
    // next read yields 0 and ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        bytes.insert(bytes.end(), block, block + in.gcount());
    }
    return bytes;
}

std::vector<unsigned char> ReadSystemFont(core::SystemFont font) {
    return ReadAll(core::SystemFontPath(font));
}

void BuildLookup(FontCache::Atlas& atlas) {
    const Font& font = atlas.font;
    atlas.lookup.clear();
    atlas.first = 0;
    if (font.glyphCount <= 0 || font.glyphs == nullptr) return;
    int lo = font.glyphs[0].codepoint;
    int hi = lo;
    for (int i = 1; i < font.glyphCount; ++i) {
        lo = std::min(lo, font.glyphs[i].codepoint);
        hi = std::max(hi, font.glyphs[i].codepoint);
    }
    // A wider span leaves the table empty and first at 0, so Index finds glyphs by its linear scan
    // instead. The limit caps a table at 65536 entries.
    if (hi - lo > 0xFFFF) return;
    atlas.first = lo;
    atlas.lookup.assign(static_cast<std::size_t>(hi - lo + 1), -1);
    for (int i = 0; i < font.glyphCount; ++i) {
        atlas.lookup[static_cast<std::size_t>(font.glyphs[i].codepoint - lo)] =
            static_cast<std::int16_t>(i);
    }
}

}  // namespace

// The subtraction is done in 64 bits so an extreme code point cannot overflow. With first = 32,
// code point 65 reads slot 33. A slot of -1, or one outside the table, falls through to the scan.
int FontCache::Atlas::Index(int codepoint) const {
    const long long slot = static_cast<long long>(codepoint) - first;
    if (slot >= 0 && slot < static_cast<long long>(lookup.size())) {
        const int index = lookup[static_cast<std::size_t>(slot)];
        if (index >= 0) return index;
    }
    for (int i = 0; i < font.glyphCount; ++i) {
        if (font.glyphs[i].codepoint == codepoint) return i;
    }
    return 0;
}

// Release asks for the active painter while atlases remain, so the painter has to outlive the
// cache unless Release was called earlier.
FontCache::~FontCache() { Release(); }

void FontCache::Load(const core::FileLocator& locator) {
    if (loaded) return;
    // Set before any reading, so missing fonts are not searched for again on later calls.
    loaded = true;

    textCodepoints.clear();
    // The two ranges skip the control codes 127 to 159. They give 95 and 224 code points, and the
    // extra symbols bring the list to 345.
    for (int c = 32; c <= 126; ++c) textCodepoints.push_back(c);
    for (int c = 160; c <= 383; ++c) textCodepoints.push_back(c);
    textCodepoints.insert(textCodepoints.end(), std::begin(kExtraTextCodepoints),
                          std::end(kExtraTextCodepoints));

    // Font loading is quiet: a missing file has a fallback and is no news.
    SetLogThreshold(LogLevel::Error);
    regular = ReadAll(core::FindFilePath(locator, kRegularFile));
    semibold = ReadAll(core::FindFilePath(locator, kSemiboldFile));
    if (regular.empty()) regular = ReadSystemFont(core::SystemFont::UiRegular);
    if (semibold.empty()) semibold = ReadSystemFont(core::SystemFont::UiSemibold);
    // Runs after regular has had its own system fallback, so semibold can inherit that font too.
    if (semibold.empty()) semibold = regular;

    icons = ReadAll(core::FindFilePath(locator, kIconsFile));
    iconsFilled = ReadAll(core::FindFilePath(locator, kIconsFilledFile));
    if (icons.empty() || iconsFilled.empty()) {
        // The Phosphor file alone is not used: both faces take the system font.
        phosphor = false;
        icons = ReadAll(icon::SystemIconFontPath());
        // Cleared even if the filled file was read, because its code points belong to a different
        // table. GetAtlas sends the filled face to the plain one while phosphor is false.
        iconsFilled.clear();
        iconTable = icon::SystemIconTable();
    } else {
        phosphor = true;
        iconTable = icon::Phosphor;
    }
    hasIcons = !icons.empty();

    iconCodepoints.clear();
    for (int i = 0; i < icon::kIconCount; ++i) {
        // A zero marks an index without a glyph; the Mdl2 table, for example, contributes only its
        // first 60 entries.
        if (iconTable[i] != 0) iconCodepoints.push_back(iconTable[i]);
    }

    // Which glyphs the icon font really holds, so callers can fall back to
    // their own pictures for the others.
    iconPresent.reset();
    stbtt_fontinfo info;
    // hasIcons is tested first so that stb_truetype never parses an empty buffer. Glyph index 0
    // means the font lacks the code point, hence the test for greater than 0 below.
    if (hasIcons &&
        stbtt_InitFont(&info, icons.data(), stbtt_GetFontOffsetForIndex(icons.data(), 0)) != 0) {
        for (int i = 0; i < icon::kIconCount; ++i) {
            if (iconTable[i] != 0 && stbtt_FindGlyphIndex(&info, iconTable[i]) > 0) {
                iconPresent.set(static_cast<std::size_t>(i));
            }
        }
    }
    SetLogThreshold(LogLevel::Warning);
}

FontCache::Atlas* FontCache::GetAtlas(FontFace face, int pixelSize) {
    int f = static_cast<int>(face);
    if (f == static_cast<int>(FontFace::IconsFilled) && !phosphor)
        f = static_cast<int>(FontFace::Icons);
    // Face and size are normalised before the search, so requests for 300 and 256 pixels share one
    // entry.
    pixelSize = std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
    ++clock;

    for (Entry* e : atlases) {
        if (e->face == f && e->pixelSize == pixelSize) {
            e->lastUse = clock;
            return &e->atlas;
        }
    }

    Painter& painter = ActivePainter();
    // Eviction comes before the insertion, which keeps the count within the limit. Each request
    // advances the clock, so the smallest lastUse marks the entry unused for longest; pointers to
    // its atlas die here.
    if (static_cast<int>(atlases.size()) >= kMaxAtlases) {
        std::size_t victim = 0;
        for (std::size_t i = 1; i < atlases.size(); ++i) {
            if (atlases[i]->lastUse < atlases[victim]->lastUse) victim = i;
        }
        Entry* old = atlases[victim];
        // Entries that fell back to the default font share the painter's texture, so only owned
        // ones are given back.
        if (old->ownsTexture) painter.ReleaseFont(old->atlas.font);
        atlases.erase(atlases.begin() + static_cast<std::ptrdiff_t>(victim));
        delete old;
    }

    // Entries are allocated one by one so that returned atlas pointers survive growth of the
    // vector.
    auto* entry = new Entry;
    entry->face = f;
    entry->pixelSize = pixelSize;
    entry->lastUse = clock;
    const std::vector<unsigned char>* bytes = &regular;
    if (f == 1) bytes = &semibold;
    if (f == 2) bytes = &icons;
    if (f == 3) bytes = &iconsFilled;
    const std::vector<int>& codepoints = f >= 2 ? iconCodepoints : textCodepoints;

    const Font builtin = painter.DefaultFont();
    if (!bytes->empty() && !codepoints.empty()) {
        SetLogThreshold(LogLevel::Error);
        Font font =
            painter.LoadFontMemory(bytes->data(), static_cast<int>(bytes->size()), pixelSize,
                                   codepoints.data(), static_cast<int>(codepoints.size()));
        SetLogThreshold(LogLevel::Warning);
        ++built;
        // Texture id 0 or the default font's own id both count as a failed load. The entry then
        // borrows the default font and is cached, so the load is not retried on each request.
        if (font.texture.id == 0 || font.texture.id == builtin.texture.id) {
            entry->atlas.font = builtin;
        } else {
            entry->atlas.font = font;
            entry->ownsTexture = true;
            painter.SetPointFilter(font.texture);
        }
    } else {
        entry->atlas.font = builtin;
    }
    BuildLookup(entry->atlas);
    atlases.push_back(entry);
    return &entry->atlas;
}

std::uint64_t FontCache::TextureBytes() const {
    std::uint64_t total = 0;
    for (const Entry* e : atlases) {
        if (!e->ownsTexture) continue;
        total += static_cast<std::uint64_t>(e->atlas.font.texture.width) *
                 static_cast<std::uint64_t>(e->atlas.font.texture.height) * 4u;
    }
    return total;
}

void FontCache::Release() {
    if (atlases.empty()) return;
    Painter& painter = ActivePainter();
    for (Entry* e : atlases) {
        if (e->ownsTexture) painter.ReleaseFont(e->atlas.font);
        delete e;
    }
    // The font bytes and loaded stay as they are, so atlases can be rebuilt without another Load.
    atlases.clear();
}

}  // namespace quorin::editor
