// Glyphs through the GPU (Xvfb with Mesa in CI): a glyph drawn as its own
// rectangle of the atlas lays the very pixels its quad with the atlas'
// padding around it laid, at every scale the toolkit is used at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "ui/painter.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace platform = quorin::core::platform;
namespace rhi = quorin::core::rhi;
using namespace quorin::editor;

namespace {

constexpr int kW = 360, kH = 120;

// Keeps the glyph quads the toolkit asks for, drawing nothing.
struct KeepingPainter : Painter {
    struct Glyph {
        Texture atlas;
        Rectangle source, dest;
        float padding;
        Color tint;
    };
    std::vector<Glyph> glyphs;
    void DrawGlyph(Texture atlas, Rectangle source, Rectangle dest, float padding,
                   Color tint) override {
        glyphs.push_back({atlas, source, dest, padding, tint});
    }
};

// The target's pixels after `draw` over a cleared panel colour.
std::vector<unsigned char> Shot(const RenderTexture& target, const auto& draw) {
    rhi::BeginTarget(target);
    quorin::core::render2d::ClearScreen(tk::PanelBg);
    draw();
    rhi::FlushBatch();
    rhi::EndTarget();
    Image shot = rhi::ReadTexture(target.texture);
    std::vector<unsigned char> pixels;
    if (shot.data != nullptr) {
        const auto* bytes = static_cast<const unsigned char*>(shot.data);
        pixels.assign(bytes, bytes + static_cast<std::size_t>(shot.width) * shot.height * 4);
    }
    quorin::core::FreeImage(shot);
    return pixels;
}

}  // namespace

// The system's D-Bus and Mesa keep a few allocations for the process's life.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

TEST(GlyphDisplay, AGlyphsOwnRectangleLaysThePixelsOfItsPaddedQuad) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no display";
    platform::RequestWindowFlags(platform::window_flag::Hidden);
    if (!platform::OpenAppWindow(kW, kH, "glifos")) GTEST_SKIP() << "no OpenGL window";
    rhi::PrepareDefaults();
    const RenderTexture target = rhi::CreateRenderTarget(kW, kH);
    ASSERT_NE(target.id, 0u);
    {
        UI ui;
        ui.Init(true);
        const struct {
            float scale, size;
            bool semibold;
        } cases[] = {{1.0f, 13.0f, false}, {1.0f, 14.0f, true},  {1.25f, 12.0f, false},
                     {1.5f, 18.0f, true},  {2.0f, 13.0f, false}, {2.0f, 20.0f, true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.size << " at " << c.scale);
            ui.scale = c.scale;
            const auto text = [&] {
                ui.Text("Ação, Água: QUORIN gjpqy 0123 Çç ÂÉ", 4.0f, 4.0f, c.size, tk::Text,
                        c.semibold);
                ui.Text("Último uso · Disponível", 6.3f, 30.6f, c.size, tk::Focus, c.semibold);
                ui.Icon(24, 150.0f, 40.0f, 16.0f, tk::Success);
            };
            KeepingPainter keeping;
            InstallPainter(&keeping);
            text();
            InstallPainter(nullptr);
            ASSERT_FALSE(keeping.glyphs.empty());
            for (const KeepingPainter::Glyph& g : keeping.glyphs)
                ASSERT_GT(g.padding, 0.0f) << "a quad without padding proves nothing";
            // The toolkit as it draws, the glyphs alone, and their padded quads.
            const std::vector<unsigned char> toolkit = Shot(target, text);
            const std::vector<unsigned char> inside = Shot(target, [&] {
                for (const KeepingPainter::Glyph& g : keeping.glyphs)
                    quorin::core::render2d::DrawGlyph(g.atlas, g.source, g.dest, g.padding, g.tint);
            });
            const std::vector<unsigned char> quads = Shot(target, [&] {
                for (const KeepingPainter::Glyph& g : keeping.glyphs)
                    quorin::core::render2d::DrawImage(g.atlas, g.source, g.dest, {0.0f, 0.0f}, 0.0f,
                                                      g.tint);
            });
            const std::vector<unsigned char> blank = Shot(target, [] {});
            ASSERT_EQ(toolkit.size(), static_cast<std::size_t>(kW) * kH * 4);
            ASSERT_EQ(inside.size(), toolkit.size());
            ASSERT_EQ(quads.size(), toolkit.size());
            int inked = 0, differ = 0, apart = 0;
            for (std::size_t i = 0; i < toolkit.size(); i += 4) {
                if (std::memcmp(&inside[i], &quads[i], 4) != 0) ++differ;
                if (std::memcmp(&toolkit[i], &quads[i], 4) != 0) ++apart;
                if (std::memcmp(&toolkit[i], &blank[i], 4) != 0) ++inked;
            }
            EXPECT_EQ(apart, 0) << "pixels where the toolkit's text is not its quads'";
            EXPECT_EQ(differ, 0) << "pixels that the padding changed";
            EXPECT_GT(inked, 200) << "the glyphs reached the target";
        }
        ui.Release();
    }
    rhi::DestroyFramebuffer(target.id);
    rhi::DestroyTexture(target.texture.id);
    platform::CloseAppWindow();
}

// Text drawn again at its first scale, after more scales than the cache keeps
// atlases (so its own atlases were evicted and are rasterised anew) and after
// a render target made and released at every step as the editor's viewport
// is, lays the pixels it laid the first time.
TEST(GlyphDisplay, TextAtItsFirstScaleIsUnchangedAfterManyScalesAndTargets) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no display";
    platform::RequestWindowFlags(platform::window_flag::Hidden);
    if (!platform::OpenAppWindow(kW, kH, "glifos")) GTEST_SKIP() << "no OpenGL window";
    rhi::PrepareDefaults();
    RenderTexture target = rhi::CreateRenderTarget(kW, kH);
    ASSERT_NE(target.id, 0u);
    {
        UI ui;
        ui.Init(true);
        const auto text = [&] {
            ui.Text("QUORIN Ferramentas", 4.0f, 4.0f, 13.0f, tk::Text, true);
            ui.Text("Arquivo Editar Janela · Ação", 4.0f, 30.0f, 13.0f, tk::TextSecondary);
            ui.Icon(24, 150.0f, 70.0f, 16.0f, tk::Success);
        };
        const std::vector<unsigned char> first = Shot(target, text);
        const std::uint64_t builtFirst = ui.shared->fonts.built;
        // 1.125 to 4.0 by eighths: two text faces and the icons each at 24
        // more pixel sizes, well past the 40 atlases kept.
        for (int step = 9; step <= 32; ++step) {
            ui.scale = static_cast<float>(step) / 8.0f;
            RenderTexture view = rhi::CreateRenderTarget(kW / 2 + step, kH / 2 + step);
            (void)Shot(view, text);
            quorin::core::ReleaseRenderTexture(view, 0);
        }
        ASSERT_EQ(ui.shared->fonts.atlases.size(),
                  static_cast<std::size_t>(FontCache::kMaxAtlases));
        ui.scale = 1.0f;
        const std::uint64_t builtBefore = ui.shared->fonts.built;
        const std::vector<unsigned char> again = Shot(target, text);
        EXPECT_GT(ui.shared->fonts.built, builtBefore) << "the first atlases were not evicted";
        EXPECT_GT(builtBefore, builtFirst + FontCache::kMaxAtlases);
        ASSERT_EQ(again.size(), first.size());
        int differ = 0;
        for (std::size_t i = 0; i < first.size(); i += 4)
            if (std::memcmp(&first[i], &again[i], 4) != 0) ++differ;
        EXPECT_EQ(differ, 0) << "pixels of the text changed";
        ui.Release();
    }
    quorin::core::ReleaseRenderTexture(target, 0);
    platform::CloseAppWindow();
}
