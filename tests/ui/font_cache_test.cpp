// Font bytes, atlases per face and size, eviction and the icon fonts.

#include "ui/font_cache.h"

#include <filesystem>

#include "core/platform/system_fonts.h"
#include "tests/ui/ui_test_support.h"

namespace quorin::editor {
namespace {

using test::RecordingPainter;

// Gives each test a recording painter, an empty temporary folder and a fresh cache, so atlas
// counts start at zero.
class FontCacheTest : public ::testing::Test {
protected:
    void SetUp() override { InstallPainter(&painter); }
    void TearDown() override {
        // Release hands the fonts back through the painter, so it has to run before the painter is
        // uninstalled.
        cache.Release();
        InstallPainter(nullptr);
    }
    // The name is relative to the temporary folder and must lie in assets/fontes, the only
    // directory created here; copy_file throws if the target already exists.
    void Place(const char* name, const std::string& from) {
        std::filesystem::create_directories(folder.Path() / "assets/fontes");
        std::filesystem::copy_file(from, folder.Path() / name);
    }
    core::FileLocator Locator() const { return {folder.Path(), {}}; }

    RecordingPainter painter;
    quorin::test::TempDir folder;
    FontCache cache;
};

TEST_F(FontCacheTest, LoadsTheSystemFontsOnceAndListsTheCodepoints) {
    cache.Load(Locator());
    ASSERT_FALSE(cache.regular.empty());
    EXPECT_FALSE(cache.semibold.empty());
    ASSERT_EQ(cache.textCodepoints.size(), 95u + 224u + 26u);
    EXPECT_EQ(cache.textCodepoints.front(), 32);
    // The first block holds 95 codepoints from 32 on, so index 95 is the start of the second
    // block.
    EXPECT_EQ(cache.textCodepoints[95], 160);
    EXPECT_EQ(cache.textCodepoints.back(), 0x20AC);
    EXPECT_FALSE(cache.phosphor);
    EXPECT_TRUE(cache.iconsFilled.empty());
    const auto bytes = cache.regular.size();
    // Emptied by hand so that a second Load that read the file again would be noticed.
    cache.regular.clear();
    cache.Load(Locator());
    EXPECT_TRUE(cache.regular.empty()) << "a second Load reads nothing";
    EXPECT_NE(bytes, 0u);
}

TEST_F(FontCacheTest, PixelSizesAreClampedAndAtlasesReused) {
    cache.Load(Locator());
    // Sizes are held to the range 4 to 256. A request for 2 is stored as 4, so asking for 4 later
    // returns the same atlas and only two are built.
    FontCache::Atlas* small = cache.GetAtlas(FontFace::Regular, 2);
    EXPECT_EQ(small->font.pixelSize, 4);
    EXPECT_EQ(cache.GetAtlas(FontFace::Regular, 300)->font.pixelSize, 256);
    EXPECT_EQ(cache.GetAtlas(FontFace::Regular, 4), small);
    EXPECT_EQ(cache.built, 2u);
    EXPECT_EQ(painter.pointFilters, 2);
    // Two textures of 512 by 256 at 4 bytes a pixel, 1048576 bytes in total.
    EXPECT_EQ(cache.TextureBytes(), 2u * 512u * 256u * 4u);
    // A glyph outside the rasterised set reads as the first glyph (the blank).
    EXPECT_EQ(small->Index(0x4E2D), 0);
    EXPECT_EQ(small->font.glyphs[small->Index(0xE7)].codepoint, 0xE7);
    EXPECT_EQ(small->font.glyphs[small->Index(0x20AC)].codepoint, 0x20AC);
}

TEST_F(FontCacheTest, TheLeastRecentlyUsedOfFortyAtlasesIsEvicted) {
    cache.Load(Locator());
    // Sizes 10 to 49 make exactly 40 atlases, which fills the cache without evicting.
    for (int size = 10; size < 50; ++size) cache.GetAtlas(FontFace::Regular, size);
    cache.GetAtlas(FontFace::Regular, 10);  // 11 is now the oldest
    ASSERT_EQ(cache.atlases.size(), 40u);
    // Size 13 exists only for the regular face. Face and size together form the key, so this is a
    // new atlas and pushes out the oldest.
    cache.GetAtlas(FontFace::SemiBold, 13);
    EXPECT_EQ(cache.atlases.size(), 40u);
    EXPECT_EQ(painter.fontsReleased, 1);
    for (const FontCache::Entry* e : cache.atlases) EXPECT_NE(e->pixelSize, 11);
    const auto built = cache.built;
    cache.GetAtlas(FontFace::Regular, 11);
    EXPECT_EQ(cache.built, built + 1) << "an evicted atlas is rebuilt on request";
    cache.Release();
    EXPECT_TRUE(cache.atlases.empty());
    EXPECT_EQ(painter.fontsReleased, painter.fontsLoaded);
    EXPECT_FALSE(cache.regular.empty()) << "bytes stay for rebuilding";
}

TEST_F(FontCacheTest, FailedRasterisingFallsBackToTheBuiltInFontWithoutOwningIt) {
    painter.failFonts = true;
    cache.Load(Locator());
    // The default font belongs to the painter, so its texture is not counted and Release must not
    // free it.
    const FontCache::Atlas* atlas = cache.GetAtlas(FontFace::SemiBold, 14);
    EXPECT_EQ(atlas->font.texture.id, painter.DefaultFont().texture.id);
    EXPECT_EQ(cache.TextureBytes(), 0u);
    cache.Release();
    EXPECT_EQ(painter.fontsReleased, 0);
}

TEST_F(FontCacheTest, PhosphorAloneIsNotUsedButThePairIs) {
    const std::string dejavu = core::SystemFontPath(core::SystemFont::UiRegular);
    ASSERT_FALSE(dejavu.empty());
    // Any readable font file will do here, because only the presence of the file is tested.
    Place("assets/fontes/Phosphor.ttf", dejavu);
    cache.Load(Locator());
    EXPECT_FALSE(cache.phosphor);
    EXPECT_EQ(cache.iconTable, icon::SystemIconTable());
    // Filled icons share the regular icon face.
    EXPECT_EQ(cache.GetAtlas(FontFace::IconsFilled, 16), cache.GetAtlas(FontFace::Icons, 16));

    // A new cache is needed, as the first one has already loaded and would ignore the second file.
    FontCache pair;
    Place("assets/fontes/Phosphor-Fill.ttf", dejavu);
    pair.Load(Locator());
    EXPECT_TRUE(pair.phosphor);
    EXPECT_EQ(pair.iconTable, icon::Phosphor);
    // The stand-in font holds none of the icon glyphs.
    EXPECT_TRUE(pair.iconPresent.none());
    EXPECT_NE(pair.GetAtlas(FontFace::IconsFilled, 16), pair.GetAtlas(FontFace::Icons, 16));
    // TearDown releases only the fixture's own cache, so this one is released here while the
    // painter is still installed.
    pair.Release();
}

TEST(IconTables, EveryIndexHasAGlyphInTheSystemIconFont) {
    RecordingPainter painter;
    InstallPainter(&painter);
    quorin::test::TempDir folder;
    FontCache cache;
    cache.Load({folder.Path(), {}});
    ASSERT_TRUE(cache.hasIcons) << "Material Icons is part of the setup";
    for (int i = 0; i < icon::kIconCount; ++i) {
        // Zero marks an index without a glyph. The Material table may have none, while Mdl2 below
        // has one at 60.
        EXPECT_NE(icon::Material[i], 0) << i;
        EXPECT_TRUE(cache.iconPresent.test(static_cast<std::size_t>(i)))
            << i << " " << icon::Names[i];
    }
    EXPECT_EQ(icon::Phosphor[60], 0xe7ae);
    EXPECT_EQ(icon::Mdl2[59], 0xe895);
    EXPECT_EQ(icon::Mdl2[60], 0);
    cache.Release();
    InstallPainter(nullptr);
}

}  // namespace
}  // namespace quorin::editor
