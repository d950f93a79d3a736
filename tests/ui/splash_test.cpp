/*
 * Checks where the splash opens, what one frame of it draws, and when its pictures are released,
 * all without a real window. The fixture points a Splash at two fakes: the window records resize
 * and place requests, and the stage reads its size back from that window, so a frame is laid out
 * at the size Open asked for. Each test sets the scale or the pictures first, then calls Open,
 * then Show, because Open is what reads them. Drawing lands in the harness's painter and text
 * list, which the fixture empties before each Show, so assertions see one frame only.
 */
#include "ui/splash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/ui_test_support.h"
#include "ui/window_frame.h"

using quorin::editor::Splash;
using quorin::editor::SplashStage;
using quorin::editor::WindowPlatform;
using quorin::editor::test::DrawCall;
using quorin::editor::test::UiHarness;
namespace tk = quorin::editor::tk;

namespace {

// Two monitors side by side; the window sits on the second one.
struct FakeWindow : WindowPlatform {
    // ResizeWindow overwrites these, so after Open they hold the splash's own size and no longer
    // 800x600.
    int w = 800, h = 600;
    // Resizes and placements share one list so that a test can also check their order: the size
    // has to be set before the position derived from it.
    std::vector<std::string> calls;

    int ScreenWidth() override { return w; }
    int ScreenHeight() override { return h; }
    void ResizeWindow(int width, int height) override {
        w = width;
        h = height;
        calls.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
    }
    void PlaceWindow(int x, int y) override {
        calls.push_back("place " + std::to_string(x) + "," + std::to_string(y));
    }
    int MonitorCount() override { return 2; }
    int CurrentMonitor() override { return 1; }
    // Monitor 1 begins where monitor 0 ends, at x = 1920, so a point's x alone tells which of the
    // two it falls on.
    Vector2 MonitorPosition(int i) override { return i == 1 ? Vector2{1920, 0} : Vector2{0, 0}; }
    int MonitorWidth(int i) override { return i == 1 ? 2560 : 1920; }
    int MonitorHeight(int i) override { return i == 1 ? 1440 : 1080; }
};

// The window's size, the DPI, and brand pictures that exist only when asked.
struct FakeStage : SplashStage {
    // Not owned; SetUp must fill it before the splash asks for a screen size, since both size
    // getters dereference it.
    FakeWindow* window = nullptr;
    float dpi = 1.0f;
    // Left at id 0 unless a test fills them, which is how a missing picture file looks to the
    // splash.
    Texture backgroundFile, iconFile;
    int frames = 0, released = 0;
    std::vector<Color> clears;

    float DpiScale() override { return dpi; }
    int ScreenWidth() override { return window->w; }
    int ScreenHeight() override { return window->h; }
    void BeginFrame() override { ++frames; }
    void EndFrame() override {}
    void ClearTarget(Color color) override { clears.push_back(color); }
    Texture LoadTexture(const std::string& path) override {
        if (path.find("launcher-fundo.png") != std::string::npos) return backgroundFile;
        if (path.find("quorin-icon-256.png") != std::string::npos) return iconFile;
        return {};
    }
    void ReleaseTexture(Texture& texture) override {
        ++released;
        // Zeroing the caller's texture lets a test see from the id that the handle was given up.
        texture = {};
    }
};

struct SplashTest : ::testing::Test {
    UiHarness h;
    FakeWindow window;
    FakeStage stage;
    // Declared last and so destroyed first, while the stage it points to still exists.
    Splash splash;

    void SetUp() override {
        quorin::editor::InstallWindowPlatform(&window);
        stage.window = &window;
        splash.stage = &stage;
        splash.title = "Editor de mundos";
    }
    // The installed pointer refers to a member of this fixture, so it is taken back before the
    // fixture goes away.
    void TearDown() override { quorin::editor::InstallWindowPlatform(nullptr); }

    void Show(std::string_view status, float progress, float fade = 0.0f) {
        h.painter.Clear();
        h.texts.clear();
        splash.Show(h.ui, status, progress, fade);
    }
    bool Drawn(const std::string& text) const {
        return std::find(h.texts.begin(), h.texts.end(), text) != h.texts.end();
    }
    std::vector<std::string> Percentages() const {
        std::vector<std::string> out;
        for (const std::string& t : h.texts)
            if (t.size() > 2 && t.compare(t.size() - 2, 2, " %") == 0) out.push_back(t);
        return out;
    }
    // Left edge in pixels of the large brand glyphs in the text colour.
    float BrandLeft() const {
        // Stays at 1e9 when no glyph matches, so a brand that was not drawn fails the position
        // checks. Ids 7 and 9 are the icon and background used by the picture test; the height
        // bound leaves out small text.
        float left = 1e9f;
        for (const DrawCall& c : h.painter.Of(DrawCall::Image))
            if (c.rect.height > 20 && c.texture != 7 && c.texture != 9 && c.color.r == tk::Text.r &&
                c.color.g == tk::Text.g)
                left = std::min(left, c.rect.x);
        return left;
    }
};

using Calls = std::vector<std::string>;

}  // namespace

TEST_F(SplashTest, OpensCentredOnTheGivenPointAtTheSystemScale) {
    stage.dpi = 1.5f;
    splash.Open(h.ui, true, 500, 400);
    // 560x315 at 1.5 is 840x472.5, rounded up to 473. Half of 840 taken from 500 gives x = 80, and
    // half the height taken from 400 gives y = 164.
    EXPECT_EQ(window.calls, (Calls{"resize 840x473", "place 80,164"}));
    EXPECT_FLOAT_EQ(splash.dpiScale, 1.5f);
    EXPECT_FLOAT_EQ(h.ui.scale, 1.5f);
    EXPECT_FLOAT_EQ(h.ui.offset.x, 0);
}

TEST_F(SplashTest, PointOffEveryMonitorUsesTheWindowsMonitor) {
    splash.Open(h.ui, true, -5000, 10);
    // Centred on monitor 1: x = 1920 + (2560 - 560) / 2 = 2920, and y = (1440 - 315) / 2 = 562.5,
    // placed at 563.
    EXPECT_EQ(window.calls, (Calls{"resize 560x315", "place 2920,563"}));
    window.calls.clear();
    splash.Open(h.ui, false, 500, 400);  // no point: the same monitor's centre
    EXPECT_EQ(window.calls.back(), "place 2920,563");
}

TEST_F(SplashTest, WindowLargerThanTheMonitorGoesToItsCorner) {
    stage.dpi = 4.0f;
    splash.Open(h.ui, true, 960, 540);
    // Centring 2240x1260 on (960, 540) would give (-160, -90); the position is held at the
    // monitor's corner so that the top left stays visible.
    EXPECT_EQ(window.calls, (Calls{"resize 2240x1260", "place 0,0"}));
}

TEST_F(SplashTest, PercentageFollowsTheProgress) {
    splash.Open(h.ui, false, 0, 0);
    struct Case {
        float progress;
        const char* text;
    };
    // The value is rounded, not cut: 0.4 gives 0 and 99.5 gives 100. Anything above 1 is held at
    // 100.
    for (const Case& c :
         {Case{0.004f, "0 %"}, Case{0.5f, "50 %"}, Case{0.995f, "100 %"}, Case{1.3f, "100 %"}}) {
        Show("Compilando os shaders", c.progress);
        EXPECT_EQ(Percentages(), std::vector<std::string>{c.text}) << c.progress;
        EXPECT_TRUE(Drawn("Compilando os shaders"));
    }
    // Past the end draws exactly what the end draws.
    Show("Abrindo o mapa", 1.3f);
    // A copy, because the next Show empties the painter's list.
    const std::vector<DrawCall> over = h.painter.calls;
    Show("Abrindo o mapa", 1.0f);
    ASSERT_EQ(over.size(), h.painter.calls.size());
    for (size_t i = 0; i < over.size(); ++i) {
        EXPECT_EQ(over[i].rect.width, h.painter.calls[i].rect.width) << i;
        EXPECT_EQ(over[i].rect.x, h.painter.calls[i].rect.x) << i;
    }

    // Negative progress means the amount is unknown: the status is still drawn but no percentage
    // is.
    Show("Preparando a cena", -1.0f);
    EXPECT_TRUE(Percentages().empty());
    EXPECT_TRUE(Drawn("Preparando a cena"));
    EXPECT_TRUE(Drawn("Editor de mundos"));
    EXPECT_TRUE(Drawn("Versão 0.20.0"));
    EXPECT_TRUE(Drawn("QUORIN"));
    EXPECT_TRUE(Drawn("ENGINE"));
    // Four cases, the two end frames and the negative one. Show does not reset the stage's
    // counters, so the clears below also cover all seven.
    EXPECT_EQ(stage.frames, 7);  // one frame per Show
    EXPECT_TRUE(std::all_of(stage.clears.begin(), stage.clears.end(), [](Color c) {
        return c.r == tk::Canvas.r && c.g == tk::Canvas.g && c.b == tk::Canvas.b;
    }));
}

TEST_F(SplashTest, LongStatusIsShortenedBeforeThePercentage) {
    splash.Open(h.ui, false, 0, 0);
    const std::string status(200, 'x');
    Show(status, 0.5f);
    ASSERT_EQ(Percentages(), std::vector<std::string>{"50 %"});
    // The status gets half of the 560 width, less 24 of margin, less the percentage and a gap of
    // 12 before it.
    const float room = 560 * 0.5f - 24 - (h.ui.Width("50 %", 12) + 12);
    bool shortened = false;
    for (const std::string& t : h.texts) {
        // The ellipsis takes three bytes in UTF-8, hence the comparison of the last three.
        if (t.size() > 3 && t.compare(t.size() - 3, 3, "…") == 0) {
            shortened = true;
            EXPECT_LE(h.ui.Width(t, 13), room);
        }
    }
    EXPECT_TRUE(shortened);
}

TEST_F(SplashTest, PicturesAreOptionalAndTheBrandMovesForTheIcon) {
    splash.Open(h.ui, false, 0, 0);
    Show("Carregando o mundo", 0.1f);
    EXPECT_NEAR(BrandLeft(), 32, 4);  // glyph padding and bearing aside
    for (const DrawCall& c : h.painter.Of(DrawCall::Image)) EXPECT_LT(c.rect.height, 72);

    stage.backgroundFile = {9, 400, 100, 1, 7};
    stage.iconFile = {7, 256, 256, 1, 7};
    splash.Open(h.ui, false, 0, 0);
    Show("Carregando o mundo", 0.1f);
    // The icon starts at 32 and is 72 wide, which ends at 104; a gap of 16 puts the brand at 120.
    EXPECT_NEAR(BrandLeft(), 120, 4);
    bool sawIcon = false, sawBackground = false;
    for (const DrawCall& c : h.painter.Of(DrawCall::Image)) {
        if (c.texture == 7) {
            sawIcon = true;
            EXPECT_FLOAT_EQ(c.rect.x, 32);
            EXPECT_FLOAT_EQ(c.rect.width, 72);
        }
        if (c.texture == 9) {
            // A picture wider than the area is cropped at both sides to cover it.
            sawBackground = true;
            // The area is 560x251, so r is about 2.23. At the full height of 100 that uses 223 of
            // the picture's 400 columns and leaves about 88 off each side.
            const float r = 560.0f / 251.0f;
            EXPECT_NEAR(c.source.width, r * 100, 1e-3);
            EXPECT_FLOAT_EQ(c.source.height, 100);
            EXPECT_NEAR(c.source.x, (400 - r * 100) / 2, 1e-3);
            EXPECT_FLOAT_EQ(c.rect.width, 560);
            EXPECT_FLOAT_EQ(c.rect.height, 251);
        }
    }
    EXPECT_TRUE(sawIcon);
    EXPECT_TRUE(sawBackground);

    splash.Close();
    // Counted since the start of the test, so the empty textures from the first Open must not have
    // been released.
    EXPECT_EQ(stage.released, 2);
    EXPECT_EQ(splash.background.id, 0u);
    EXPECT_EQ(splash.icon.id, 0u);
}

TEST_F(SplashTest, FadeCoversTheWholeWindowInPixels) {
    stage.dpi = 1.5f;
    splash.Open(h.ui, false, 0, 0);
    Show("Carregando o mundo", 0.2f, 0.5f);
    // The fade has to be the last call, or whatever came after it would show through undimmed. An
    // alpha of 0.5 * 255 = 127.5 is cut to 127.
    const DrawCall& last = h.painter.calls.back();
    EXPECT_EQ(last.kind, DrawCall::FillRect);
    EXPECT_EQ(last.color.a, 127);
    EXPECT_FLOAT_EQ(last.rect.width, 840);
    EXPECT_FLOAT_EQ(last.rect.height, 473);
    Show("Carregando o mundo", 0.2f, 0.0f);
    EXPECT_NE(h.painter.calls.back().color.a, 127);
}
