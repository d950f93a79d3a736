// The application window over a real display (Xvfb with Mesa's software
// OpenGL in CI): the fall back from Direct3D 12, the frame bracket, pacing
// and F12 screenshots.

#include "core/rhi/app_window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/platform/application_input.h"
#include "core/platform/frame_pacing.h"
#include "core/platform/log.h"
#include "core/platform/virtual_input_device.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "tests/support/test_support.h"

// The message bus library keeps a buffer for the life of the process, and
// Mesa's software driver loses its multisampled buffers.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

namespace quorin::core::platform {
namespace {

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

void PushKey(int scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    SDL_PushEvent(&e);
}

class AppWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') GTEST_SKIP() << "no display";
        SetLogThreshold(LogLevel::Info);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Path());
        RequestWindowFlags(window_flag::Hidden);
    }
    void TearDown() override {
        InstallApplicationInput(nullptr);
        CloseAppWindow();
        rhi::SelectGraphicsApi(rhi::GraphicsApi::OpenGL);
        if (!previous_.empty()) std::filesystem::current_path(previous_);
    }

    // One drawn frame; events pushed before it are read at its end.
    static void Frame() {
        BeginFrame();
        EndFrame();
    }

    quorin::test::TempDir dir_;
    std::filesystem::path previous_;
};

TEST_F(AppWindowTest, Direct3D12UnavailableFallsBackToOpenGl) {
    rhi::SelectGraphicsApi(rhi::GraphicsApi::DirectX12);
    ::testing::internal::CaptureStdout();
    const bool opened = OpenAppWindow(160, 120, "recuo");
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened);
    EXPECT_EQ(rhi::ActiveGraphicsApi(), rhi::GraphicsApi::OpenGL);
    EXPECT_EQ(Count(out, "WARNING: DISPLAY: DirectX 12 indisponivel, a janela abre com o OpenGL\n"),
              1u);
    EXPECT_EQ(Count(out, "DIRECTX 12: o Windows nao tem o d3d12.dll ou o dxgi.dll"), 1u);
    // The first window was closed and a second one opened for OpenGL.
    EXPECT_EQ(Count(out, "INFO: DISPLAY: Device initialized successfully\n"), 2u);
    EXPECT_EQ(Count(out, "INFO: Window closed successfully\n"), 1u);
    EXPECT_NE(rhi::GraphicsContext(), 0u);
    EXPECT_EQ(RenderWidth(), 160);

    CloseAppWindow();
    EXPECT_EQ(rhi::ActiveGraphicsApi(), rhi::GraphicsApi::OpenGL);
    EXPECT_FALSE(WindowReady());

    rhi::SelectGraphicsApi(rhi::GraphicsApi::OpenGL);
    RequestWindowFlags(window_flag::Hidden);
    ASSERT_TRUE(OpenAppWindow(160, 120, "de novo"));
    EXPECT_EQ(rhi::ActiveGraphicsApi(), rhi::GraphicsApi::OpenGL);
}

TEST_F(AppWindowTest, F12SavesOneScreenshotPerPressAndNotWithControl) {
    ASSERT_TRUE(OpenAppWindow(64, 48, "capturas"));
    InstallApplicationInput(WindowInputDevice());
    ::testing::internal::CaptureStdout();

    PushKey(SDL_SCANCODE_F12, true);
    Frame();  // reads the press at its end and saves
    Frame();  // still held: nothing more
    EXPECT_TRUE(std::filesystem::exists("screenshot000.png"));
    PushKey(SDL_SCANCODE_F12, true);  // held: an auto-repeat saves nothing
    Frame();
    Frame();
    EXPECT_FALSE(std::filesystem::exists("screenshot001.png"));

    PushKey(SDL_SCANCODE_F12, false);
    PushKey(SDL_SCANCODE_LCTRL, true);
    PushKey(SDL_SCANCODE_F12, true);
    Frame();
    Frame();
    EXPECT_FALSE(std::filesystem::exists("screenshot001.png"));
    PushKey(SDL_SCANCODE_F12, false);
    PushKey(SDL_SCANCODE_LCTRL, false);
    Frame();

    // An installed device that presses F12 is not the keyboard.
    VirtualInputDevice fake;
    InstallApplicationInput(&fake);
    fake.PressKey(key::F12);
    Frame();
    EXPECT_FALSE(std::filesystem::exists("screenshot001.png"));

    PushKey(SDL_SCANCODE_F12, true);
    Frame();
    Frame();
    EXPECT_TRUE(std::filesystem::exists("screenshot001.png"));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(out, "INFO: SYSTEM: [screenshot000.png] Screenshot taken successfully\n"), 1u);
    EXPECT_EQ(Count(out, "INFO: SYSTEM: [screenshot001.png] Screenshot taken successfully\n"), 1u);
    EXPECT_GT(std::filesystem::file_size("screenshot000.png"), 0u);
}

TEST_F(AppWindowTest, EscapeClosesForOneFrameAndPacingStretchesFrames) {
    ASSERT_TRUE(OpenAppWindow(64, 48, "ritmo"));
    Frame();
    EXPECT_FALSE(CloseRequested());
    PushKey(SDL_SCANCODE_ESCAPE, true);
    Frame();
    EXPECT_TRUE(CloseRequested());
    Frame();
    EXPECT_FALSE(CloseRequested());

    LimitFrameRate(50);
    Frame();
    EXPECT_GE(FrameSeconds(), 0.02f);
    LimitFrameRate(0);
}

}  // namespace
}  // namespace quorin::core::platform
