// The message log panel drawn as the editor shows it, with a few entries and
// empty, saved into the gallery (build tree, tests/studio/gallery).

#include <gtest/gtest.h>

#include <cstdlib>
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
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/support/test_support.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// Draws the message log panel into an offscreen target behind a hidden window, saves one picture
// with entries and one without, and reads single pixels to check the row band. The private display
// is requested in a namespace-scope initialiser, ahead of the test's look at DISPLAY. The window
// opens first and closes last; the device scope, the UI and the target live inside the inner block
// between the two.
[[maybe_unused]] const bool kOwnDisplay = test::UsePrivateDisplay();
namespace qc = quorin::core;
namespace fs = std::filesystem;

// The colour of one pixel of an RGBA image.
Color PixelAt(const Image& image, int x, int y) {
    // Four bytes a pixel, rows from the top without padding: in a 600 wide image, (4, 66) starts
    // at byte (66 * 600 + 4) * 4 = 158416. The point has to lie inside the image.
    const auto* p = static_cast<const unsigned char*>(image.data) +
                    (static_cast<std::size_t>(y) * image.width + x) * 4;
    return Color{p[0], p[1], p[2], p[3]};
}

TEST(StudioLogPanelGallery, EntriesAndEmpty) {
    const char* display = std::getenv("DISPLAY");
    // Without a display the test is skipped, not failed.
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    qc::platform::RequestWindowFlags(qc::platform::window_flag::Hidden);
    ASSERT_TRUE(qc::platform::OpenAppWindow(600, 200, "log"));
    const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
    fs::create_directories(gallery);
    test::TempDir dir;
    qc::ProjectPaths paths;
    paths.root = dir.Path();
    qc::World world(paths);
    world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
    {
        qc::DeviceScope scope(qc::Device::Graphics);
        UI ui;
        ui.locator = qc::LocatorBesideExecutable();
        ui.Init(true);
        MapEditor editor;
        EditorContext& ctx = editor.Context(world);
        RenderTexture target = qc::rhi::CreateRenderTarget(600, 200);
        ASSERT_NE(target.id, 0u);
        // Returns the picture it saved, and the caller has to free it. It checks with EXPECT
        // because a fatal ASSERT needs a function that returns void.
        auto draw = [&](const char* file) {
            qc::rhi::BeginTarget(target);
            qc::render2d::ClearScreen(tk::Canvas);
            tk::BeginFrame(ui);
            editor.DrawLogPanel(ctx, ui, Rectangle{0.0f, 0.0f, 600.0f, 200.0f});
            tk::EndFrame(ui);
            // Batched drawing has to reach the target before it is closed, or the picture would
            // lack it.
            qc::rhi::FlushBatch();
            qc::rhi::EndTarget();
            Image image = qc::rhi::ReadTexture(target.texture);
            EXPECT_NE(image.data, nullptr);
            // The texture is read back bottom row first; after the flip, y counts from the top as
            // in the panel's layout.
            qc::FlipImageVertically(&image);
            EXPECT_TRUE(qc::SaveImageFile(image, (gallery / file).string().c_str()));
            return image;
        };
        // Notes go in oldest first and are listed newest first, so the last of the three is row 0
        // and "Terreno" is row 1.
        editor.Note("Selecione um objeto ou escolha um asset no catálogo.");
        editor.Note(
            "Terreno: escolha Relevo, Materiais, Plantas ou Água. Arraste para pintar; "
            "Shift inverte.");
        editor.Note("Objeto renomeado para Casa Verde. Ctrl Z desfaz.");
        Image full = draw("log-mensagens.png");
        // The second row (older, odd) carries the row band.
        const Color band = PixelAt(full, 4, 30 + 24 + 12);
        EXPECT_EQ(band.r, 38);
        EXPECT_EQ(band.g, 38);
        // The middle of the first row, 30 + 12 = 42, has no band; the second row's middle is one
        // row height of 24 further down, at 66.
        const Color first = PixelAt(full, 4, 30 + 12);
        EXPECT_NE(first.r, 38);
        qc::FreeImage(full);
        editor.ClearMessageLog();
        Image empty = draw("log-vazio.png");
        // The same point as the band above: with no entries there must be no band left there.
        EXPECT_NE(PixelAt(empty, 4, 30 + 24 + 12).r, 38);
        qc::FreeImage(empty);
        // The target's framebuffer and texture are destroyed while the device scope is still open.
        qc::rhi::DestroyFramebuffer(target.id);
        qc::rhi::DestroyTexture(target.texture.id);
        ui.Release();
        scope.Close();
    }
    qc::platform::CloseAppWindow();
}

}  // namespace
}  // namespace quorin::editor
