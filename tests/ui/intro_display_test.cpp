// The intro in a real window (Xvfb with Mesa in CI): the pictures reach the
// screen through the GPU, the film takes its time on the wall clock and ends
// nearly black.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/platform/application_input.h"
#include "core/platform/wall_clock.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "tests/support/test_support.h"
#include "ui/intro.h"

namespace platform = quorin::core::platform;

namespace {

// Draws each frame into a render target of the window's size and reads its
// centre pixel before the frame is presented.
struct ProbeStage : quorin::editor::IntroStage {
    RenderTexture target;
    std::vector<int> centre;  // red channel per frame

    void BeginFrame() override {
        IntroStage::BeginFrame();
        if (target.id == 0)
            target = quorin::core::rhi::CreateRenderTarget(ScreenWidth(), ScreenHeight());
        quorin::core::rhi::BeginTarget(target);
    }
    void EndFrame() override {
        quorin::core::rhi::FlushBatch();
        quorin::core::rhi::EndTarget();
        Image shot = quorin::core::rhi::ReadTexture(target.texture);
        if (shot.data != nullptr) {
            const auto* rgba = static_cast<const unsigned char*>(shot.data);
            centre.push_back(
                rgba[(static_cast<size_t>(shot.height / 2) * shot.width + shot.width / 2) * 4]);
        }
        quorin::core::FreeImage(shot);
        IntroStage::EndFrame();
    }
    void Release() {
        quorin::core::rhi::DestroyFramebuffer(target.id);
        quorin::core::rhi::DestroyTexture(target.texture.id);
    }
};

}  // namespace

TEST(IntroDisplay, FilmPlaysInAWindowAndEndsNearlyBlack) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no display";
    quorin::test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    quorin::test::TempDir dir;
    // Three pictures a second: the film lasts four seconds, long enough for
    // several frames even when a loaded machine takes over two seconds to draw
    // one under the sanitizers.
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "abertura.txt", "fps 3\nquadros 12\n"));
    // Bright grey pictures, lighter with each number.
    for (int n = 1; n <= 12; ++n) {
        std::vector<unsigned char> pixels(64 * 32 * 3, static_cast<unsigned char>(120 + 10 * n));
        Image image{pixels.data(), 64, 32, 1, 4};
        std::string digits = std::to_string(n);
        digits.insert(0, 4 - digits.size(), '0');
        ASSERT_TRUE(quorin::core::SaveImageFile(
            image, (dir / ("quadro_" + digits + ".jpg")).string().c_str()));
    }

    if (!platform::OpenAppWindow(160, 120, "abertura")) GTEST_SKIP() << "no OpenGL window";
    platform::InstallApplicationInput(platform::WindowInputDevice());

    ProbeStage stage;
    const double start = platform::WallSeconds();
    EXPECT_TRUE(quorin::editor::PlayIntro(dir.Path().string(), stage));
    const double took = platform::WallSeconds() - start;
    stage.Release();
    platform::InstallApplicationInput(nullptr);
    platform::CloseAppWindow();

    EXPECT_GE(took, 4.0);  // 12 pictures at 3 a second, then the fade
    EXPECT_LT(took, 30.0);
    ASSERT_GE(stage.centre.size(), 2u);
    EXPECT_GT(stage.centre.front(), 110);  // picture 1, not the black clear
    EXPECT_LT(stage.centre.back(), 100);   // picture 12 (250) faded most of the way
}
