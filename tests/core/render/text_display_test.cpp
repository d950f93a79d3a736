// Fonts on a real OpenGL context: the built-in font and DejaVu (found through
// fontconfig) are drawn into small targets, and their ink is checked against
// the box LabelSize gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/platform/system_fonts.h"
#include "core/render/render2d.h"
#include "core/render/text.h"
#include "tests/core/render/gl_support.h"

using namespace quorin::core::render2d;
using render_test::Canvas;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

const Color kWhite{255, 255, 255, 255};

bool Inked(Color c) { return c.r > 40; }

// Draws the label at (8, 8) on black and checks that ink exists and lies only
// inside the measured box (one pixel of slack for filtering).
void ExpectInkInsideBox(const Font& font, const char* text, float size, float spacing) {
    const Vector2 box = LabelSize(font, text, size, spacing);
    const int w = static_cast<int>(box.x) + 24, h = static_cast<int>(box.y) + 24;
    Canvas canvas(w, h);
    DrawLabel(font, text, Vector2{8, 8}, size, spacing, kWhite);
    canvas.Read();
    int ink = 0, outside = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!Inked(canvas.At(x, y))) continue;
            ++ink;
            if (x < 7 || y < 7 || x > 8 + box.x || y > 8 + box.y) ++outside;
        }
    }
    EXPECT_GT(ink, 0) << text;
    EXPECT_EQ(outside, 0) << text;
}

std::string Log(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libfontconfig.so\n";
}

TEST(BuiltinFont, GlyphsLayoutAndEveryPrintableGlyphInked) {
    REQUIRE_CONTEXT();
    Font font;
    // Built on the first call in this context, which this suite makes first.
    const std::string log = Log([&] { font = DefaultFont(); });
    EXPECT_NE(log.find("FONT: Default font loaded successfully (224 glyphs)"), std::string::npos)
        << log;
    EXPECT_TRUE(Log([] { DefaultFont(); }).empty());
    ASSERT_NE(font.texture.id, 0u);
    EXPECT_EQ(font.glyphCount, 224);
    EXPECT_EQ(font.pixelSize, 10);
    EXPECT_EQ(font.glyphPadding, 0);
    EXPECT_EQ(DefaultFont().texture.id, font.texture.id);  // cached per context
    for (int i = 0; i < 224; ++i) {
        EXPECT_EQ(font.glyphs[i].codepoint, 32 + i);
        EXPECT_EQ(font.rects[i].width, kDefaultCharsWidth[i]);
        EXPECT_EQ(font.rects[i].height, 10);
        EXPECT_EQ(static_cast<int>(font.rects[i].y - 1) % 11, 0);
    }
    // Each glyph's own image is its rectangle of the atlas; 33 to 126 carry
    // ink and 127 is solid.
    for (int cp = 33; cp <= 127; ++cp) {
        const Image& img = font.glyphs[cp - 32].image;
        ASSERT_EQ(img.width, kDefaultCharsWidth[cp - 32]);
        const auto* px = static_cast<const unsigned char*>(img.data);
        int opaque = 0;
        for (int k = 0; k < img.width * img.height; ++k) opaque += px[2 * k + 1] == 255 ? 1 : 0;
        if (cp == 127) {
            EXPECT_EQ(opaque, img.width * img.height);
        } else {
            EXPECT_GT(opaque, 0) << cp;
        }
    }
    // The built-in font is never released, only the caller's copy is zeroed.
    Font copy = font;
    ReleaseFont(copy, quorin::core::GpuSession());
    EXPECT_EQ(copy.texture.id, 0u);
    EXPECT_EQ(copy.glyphs, nullptr);
    EXPECT_EQ(DefaultFont().texture.id, font.texture.id);
}

TEST(BuiltinFont, LabelsInkInsideTheirBoxAndUnknownCharactersDrawQuestionMarks) {
    REQUIRE_CONTEXT();
    const Font font = DefaultFont();
    std::string printable;
    for (char c = 33; c < 127; ++c) printable += c;
    ExpectInkInsideBox(font, printable.c_str(), 10, 1);
    ExpectInkInsideBox(font, "Quorin\nmotor 2D", 20, 2);
    ExpectInkInsideBox(font, "a\xC3\xA9z", 30, 3);

    // A character the font lacks draws exactly like '?'.
    auto draw = [](const char* text, const Font& font = DefaultFont()) {
        Canvas canvas(24, 24);
        DrawLabel(font, text, Vector2{4, 4}, 10, 1, kWhite);
        canvas.Read();
        std::vector<int> lit;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) lit.push_back(Inked(canvas.At(x, y)) ? 1 : 0);
        return lit;
    };
    EXPECT_EQ(draw("\xE2\x82\xAC"), draw("?"));
    EXPECT_NE(draw("A"), draw("?"));
    // A font without an atlas draws with the built-in one, yet measures (0, 0).
    EXPECT_EQ(draw("Ok", Font{}), draw("Ok"));
    EXPECT_EQ(LabelSize(Font{}, "Ok", 10, 1).x, 0.0f);

    // DrawDebugText raises the size to 10 with spacing 1, and 25 has spacing 2.
    auto debug = [](const char* text, int size) {
        Canvas canvas(80, 40);
        DrawDebugText(text, 2, 2, size, kWhite);
        canvas.Read();
        int right = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                if (Inked(canvas.At(x, y)) && x > right) right = x;
        return right;
    };
    const int small = debug("HH", 4);
    EXPECT_EQ(small, debug("HH", 10));
    EXPECT_LE(small, 2 + static_cast<int>(LabelSize(DefaultFont(), "HH", 10, 1).x));
    EXPECT_LE(debug("HH", 25), 2 + static_cast<int>(LabelSize(DefaultFont(), "HH", 25, 2).x));
    EXPECT_GT(debug("HH", 25), small);
}

TEST(TrueTypeFont, SystemFaceDrawsMeasuresAndReleases) {
    REQUIRE_CONTEXT();
    const std::string path = quorin::core::SystemFontPath(quorin::core::SystemFont::UiRegular);
    ASSERT_FALSE(path.empty());
    const std::vector<unsigned char> bytes = ReadAll(path);
    ASSERT_FALSE(bytes.empty());

    Font font;
    const std::string log = Log([&] {
        font = LoadFontMemory(bytes.data(), static_cast<int>(bytes.size()), 24, nullptr, 0);
    });
    EXPECT_NE(log.find("FONT: Data loaded successfully (24 pixel size | 95 glyphs)"),
              std::string::npos)
        << log;
    ASSERT_NE(font.texture.id, 0u);
    EXPECT_EQ(font.glyphCount, 95);
    EXPECT_EQ(font.glyphPadding, 4);
    EXPECT_EQ(font.glyphs[0].codepoint, 32);
    EXPECT_EQ(font.glyphs[94].codepoint, 126);
    EXPECT_GT(font.glyphs[0].advance, 0);  // space has an advance
    for (int i = 1; i < 95; ++i) {
        const Rectangle r = font.rects[i];
        EXPECT_GT(r.width * r.height, 0) << i;
        EXPECT_LE(r.x + r.width, font.texture.width) << i;
        EXPECT_LE(r.y + r.height, font.texture.height) << i;
        EXPECT_EQ(font.glyphs[i].image.width, static_cast<int>(r.width)) << i;
    }
    // The atlas is a power of two wide, with the 3 x 3 corner block.
    EXPECT_EQ(font.texture.width & (font.texture.width - 1), 0);
    EXPECT_EQ(font.texture.format, 2);

    std::string printable;
    for (char c = 33; c < 127; ++c) printable += c;
    ExpectInkInsideBox(font, printable.substr(0, 40).c_str(), 24, 1);
    ExpectInkInsideBox(font, printable.substr(40).c_str(), 24, 1);
    ExpectInkInsideBox(font, "Olá, mundo!\nSegunda linha", 18, 0);

    // Chosen code points: 'A' and the ring-accented 'Å'; missing ones draw '?'
    // or, without '?', glyph 0.
    const int points[2] = {'A', 0xC5};
    Font two = LoadFontMemory(bytes.data(), static_cast<int>(bytes.size()), 16, points, 2);
    EXPECT_EQ(two.glyphCount, 2);
    EXPECT_EQ(two.glyphs[1].codepoint, 0xC5);
    EXPECT_EQ(detail::GlyphIndex(two, 'z'), 0);

    // Glyphs taller than a small pixel size are kept, with a warning, and
    // stay inside the atlas.
    const int tall[3] = {0x0489, 0x01D5, 0x2320};
    Font small;
    const std::string warned = Log(
        [&] { small = LoadFontMemory(bytes.data(), static_cast<int>(bytes.size()), 8, tall, 3); });
    EXPECT_NE(warned.find("size is bigger than expected font size"), std::string::npos) << warned;
    for (int i = 0; i < 3; ++i) {
        const std::string line = "FONT: Character [0x" +
                                 std::string(i == 0   ? "00000489"
                                             : i == 1 ? "000001d5"
                                                      : "00002320") +
                                 "] size is bigger than expected font size";
        if (warned.find(line) == std::string::npos) continue;
        EXPECT_GT(small.rects[i].height, 8) << i;
        EXPECT_LE(small.rects[i].y + small.rects[i].height, small.texture.height) << i;
    }
    ReleaseFont(small, quorin::core::GpuSession());

    Font released = font;
    ReleaseFont(released, quorin::core::GpuSession());
    EXPECT_EQ(released.texture.id, 0u);
    ReleaseFont(two, quorin::core::GpuSession());
}

TEST(TrueTypeFont, RefusalsAndFileLoading) {
    REQUIRE_CONTEXT();
    const std::string path = quorin::core::SystemFontPath(quorin::core::SystemFont::UiRegular);
    ASSERT_FALSE(path.empty());
    const unsigned defaultAtlas = DefaultFont().texture.id;

    EXPECT_EQ(LoadFontMemory(nullptr, 10, 16, nullptr, 0).texture.id, 0u);
    const unsigned char junk[64] = {1, 2, 3};
    Font bad;
    std::string log = Log([&] { bad = LoadFontMemory(junk, sizeof junk, 16, nullptr, 0); });
    EXPECT_NE(log.find("FONT: Failed to process TTF font data"), std::string::npos) << log;
    EXPECT_EQ(bad.texture.id, defaultAtlas);

    Font missing;
    log = Log([&] { missing = LoadFontFile("/nao/existe/fonte.ttf", 16, nullptr, 0); });
    EXPECT_NE(log.find("FILEIO: [/nao/existe/fonte.ttf] Failed to open file"), std::string::npos);
    EXPECT_EQ(missing.texture.id, 0u);
    EXPECT_EQ(missing.glyphs, nullptr);
    log = Log([&] { missing = LoadFontFile(nullptr, 16, nullptr, 0); });
    EXPECT_NE(log.find("FILEIO: [] Failed to open file"), std::string::npos);

    // The extension decides, in any case: .TTF rasterises, .woff does not.
    const std::string dir = testing::TempDir();
    const std::vector<unsigned char> bytes = ReadAll(path);
    for (const char* name : {"fonte.TTF", "fonte.woff", "vazia.ttf"}) {
        std::ofstream out(dir + name, std::ios::binary);
        if (std::string(name) != "vazia.ttf")
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
    }
    Font upper = LoadFontFile((dir + "fonte.TTF").c_str(), 20, nullptr, 0);
    EXPECT_NE(upper.texture.id, 0u);
    EXPECT_NE(upper.texture.id, defaultAtlas);
    EXPECT_EQ(upper.pixelSize, 20);
    ReleaseFont(upper, quorin::core::GpuSession());
    EXPECT_EQ(LoadFontFile((dir + "fonte.woff").c_str(), 20, nullptr, 0).texture.id, defaultAtlas);
    EXPECT_EQ(LoadFontFile((dir + "vazia.ttf").c_str(), 20, nullptr, 0).texture.id, 0u);

    // A face too large for its atlas: from the first glyph that no longer
    // fits on, rectangles are empty, and each glyph after it is reported.
    const int points[4] = {'W', '.', ',', '.'};
    Font huge;
    log = Log([&] {
        huge = LoadFontMemory(bytes.data(), static_cast<int>(bytes.size()), 64, points, 2);
    });
    int first = 0;
    while (first < huge.glyphCount && huge.rects[first].width > 0) ++first;
    ASSERT_LT(first, huge.glyphCount);
    for (int k = first; k < huge.glyphCount; ++k) EXPECT_EQ(huge.rects[k].width, 0) << k;
    for (int k = 0; k < huge.glyphCount; ++k) {
        const std::string line = "FONT: Failed to package character (" + std::to_string(k) + ")";
        EXPECT_EQ(log.find(line) != std::string::npos, k > first) << log;
    }
    ReleaseFont(huge, quorin::core::GpuSession());
}
