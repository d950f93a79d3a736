// The editor's splash at each start-up phase, drawn as the program shows it
// and saved into the gallery (build tree, tests/studio/gallery).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/gpu_assets/device_session.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "tests/support/test_support.h"
#include "ui/kit.h"
#include "ui/splash.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// Initialised before main runs, so the call is made before the test reads DISPLAY. The value
// itself is not read.
[[maybe_unused]] const bool kOwnDisplay = test::UsePrivateDisplay();

namespace qc = quorin::core;
namespace fs = std::filesystem;

TEST(StudioSplashGallery, EveryPhaseOfTheStartUp) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    // The flag has to be requested before the window is opened to apply to it.
    qc::platform::RequestWindowFlags(qc::platform::window_flag::Hidden);
    ASSERT_TRUE(qc::platform::OpenAppWindow(560, 315, "splash"));
    const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
    fs::create_directories(gallery);
    {
        // The inner block ends the drawing objects while the window, and with it the graphics
        // context, still exists.
        qc::DeviceScope scope(qc::Device::Graphics);
        UI ui;
        ui.locator = qc::LocatorBesideExecutable();
#ifdef QUORIN_DRAWN_PICTURES
        ui.locator.secondary = QUORIN_DRAWN_PICTURES;
#endif
        ui.Init(true);
        Splash splash;
        splash.title = "Editor de mundos";
        // Opening loads the brand's background and icon, as the editor's
        // splash finds them beside the program.
        splash.Open(ui, false, 0.0f, 0.0f);
#ifdef QUORIN_DRAWN_PICTURES
        // Checked only in builds that name the folder of drawn pictures, since elsewhere the
        // images may not be found.
        EXPECT_NE(splash.background.id, 0u);
        EXPECT_NE(splash.icon.id, 0u);
#endif
        // The thumbnail row works out to 0.42 + 0.8 / 12, about 0.487. The product is taken left
        // to right in floats; a bracketed 2 / 12 would be integer division and give 0.
        const struct {
            const char* file;
            const char* text;
            float progress;
        } phases[] = {
            {"splash-mundo.png", "Carregando o mundo", 0.04f},
            {"splash-shaders.png", "Compilando os shaders", 0.30f},
            {"splash-miniaturas.png", "Gerando as miniaturas (3 de 12)", 0.42f + 0.4f * 2 / 12},
            {"splash-mapa.png", "Abrindo o mapa", 0.84f},
            {"splash-cena.png", "Preparando a cena", 0.92f},
        };
        // One target serves all the phases, so each turn must clear what the previous one drew.
        RenderTexture target = qc::rhi::CreateRenderTarget(560, 315);
        ASSERT_NE(target.id, 0u);
        for (const auto& phase : phases) {
            qc::rhi::BeginTarget(target);
            qc::render2d::ClearScreen(Color{0, 0, 0, 255});
            splash.Draw(ui, 560.0f, 315.0f, phase.text, phase.progress, 0.0f);
            // Draws are batched, so they have to be flushed while the target is still bound.
            qc::rhi::FlushBatch();
            qc::rhi::EndTarget();
            Image image = qc::rhi::ReadTexture(target.texture);
            ASSERT_NE(image.data, nullptr);
            // The pixels are read back bottom row first. After the flip, row 300 of 315 counts
            // from the top and lies in the bottom bar.
            qc::FlipImageVertically(&image);
            // The bottom bar carries text: not every pixel of it is one colour.
            const auto* p = static_cast<const unsigned char*>(image.data);
            int differing = 0;
            for (int x = 0; x < 560; ++x) {
                // Four bytes a pixel: row 300 starts at byte 300 * 560 * 4 = 672000. Each pixel is
                // compared with the first of the row on its three colour bytes, leaving alpha out.
                const std::size_t at = (static_cast<std::size_t>(300) * 560 + x) * 4;
                if (std::memcmp(p + at, p + (static_cast<std::size_t>(300) * 560) * 4, 3) != 0) {
                    ++differing;
                }
            }
            EXPECT_GT(differing, 0) << phase.file;
            EXPECT_TRUE(qc::SaveImageFile(image, (gallery / phase.file).string().c_str()));
            qc::FreeImage(image);
        }
        // The framebuffer and its colour texture are separate objects, so each is destroyed on its
        // own.
        qc::rhi::DestroyFramebuffer(target.id);
        qc::rhi::DestroyTexture(target.texture.id);
        // Taken down in reverse order of use: the splash, then the interface it was opened with,
        // then the device scope.
        splash.Close();
        ui.Release();
        scope.Close();
    }
    qc::platform::CloseAppWindow();
}

}  // namespace
}  // namespace quorin::editor
