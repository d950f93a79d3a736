// The Win32 window with its WGL context, under Wine on an X display (Xvfb
// with Mesa in CI): opening, the window class and style, a triangle drawn
// through the graphics interface and read back, the clipboard, monitors, and
// keys and mouse input sent from outside by xdotool (window_input_driver.sh).

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/platform/application_input.h"
#include "core/platform/clipboard.h"
#include "core/platform/gl_context.h"
#include "core/platform/input_device.h"
#include "core/platform/log.h"
#include "core/platform/monitors.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"

namespace quorin::core::platform {
namespace {

bool Driven() {
    const char* driven = std::getenv("QUORIN_XDOTOOL_DRIVEN");
    return driven != nullptr && std::string(driven) == "1";
}

class WglWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        InstallApplicationInput(nullptr);
        CloseAppWindow();
    }
};

// Pixel of a read-back image whose rows run from the top.
Color At(const Image& image, int x, int y) {
    const auto* p = static_cast<const unsigned char*>(image.data) +
                    (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                     static_cast<std::size_t>(x)) *
                        4;
    return Color{p[0], p[1], p[2], p[3]};
}

TEST_F(WglWindowTest, OpensWithWglDrawsATriangleAndReadsItBack) {
    if (Driven()) GTEST_SKIP() << "the input run only drives the input test";
    RequestWindowFlags(window_flag::Hidden);
    ASSERT_TRUE(OpenAppWindow(200, 150, "quorin-wgl"));
    ASSERT_TRUE(WindowReady());
    auto* handle = static_cast<HWND>(NativeHandle());
    ASSERT_NE(handle, nullptr);
    WCHAR className[32] = {};
    ::GetClassNameW(handle, className, 32);
    EXPECT_EQ(std::wstring(className), L"QUORIN");
    // Not resizable, decorated: caption, system menu and minimise box only.
    const auto style = static_cast<DWORD>(::GetWindowLongW(handle, GWL_STYLE));
    EXPECT_EQ(style & 0xFFFF0000u & ~static_cast<DWORD>(WS_VISIBLE), 0x06CA0000u);
    EXPECT_EQ(::IsWindowVisible(handle), FALSE);
    EXPECT_EQ(ScreenWidth(), 200);
    EXPECT_EQ(ScreenHeight(), 150);
    RECT client{};
    ::GetClientRect(handle, &client);
    EXPECT_EQ(client.right - client.left, 200);
    EXPECT_EQ(client.bottom - client.top, 150);
    EXPECT_NE(CurrentGlContext(), 0u);
    EXPECT_NE(GlProcAddress("glGenBuffers"), nullptr);
    EXPECT_NE(GlProcAddress("glClear"), nullptr);  // exported, not a driver extension
    EXPECT_EQ(GlProcAddress("glNoSuchFunction"), nullptr);
    EXPECT_GE(MonitorCount(), 1);
    EXPECT_GT(MonitorWidth(0), 0);
    EXPECT_EQ(MonitorWidth(MonitorCount()), 0);
    EXPECT_GT(DpiScale().x, 0.0f);

    BeginFrame();
    // The window's own surface takes the clear; the triangle is drawn into a
    // render target, whose pixels belong to the program whether or not the
    // hidden window is covered.
    rhi::ClearTarget(Color{0, 0, 255, 255});
    Image screen = rhi::ReadScreen(200, 150);
    ASSERT_NE(screen.data, nullptr);
    EXPECT_EQ(At(screen, 2, 2).b, 255);
    EXPECT_EQ(At(screen, 197, 147).b, 255);
    FreeImage(screen);

    RenderTexture target = rhi::CreateRenderTarget(64, 64);
    ASSERT_NE(target.id, 0u);
    rhi::BeginTarget(target);
    rhi::ClearTarget(Color{0, 0, 255, 255});
    rhi::Immediate& batch = rhi::Shapes();
    batch.Begin(rhi::Immediate::kTriangles);
    batch.color[0] = 255;
    batch.color[1] = 0;
    batch.color[2] = 0;
    batch.color[3] = 255;
    batch.Vertex(32, 4, 0);
    batch.Vertex(4, 60, 0);
    batch.Vertex(60, 60, 0);
    rhi::FlushBatch();
    rhi::EndTarget();
    Image drawn = rhi::ReadTexture(target.texture);
    ASSERT_NE(drawn.data, nullptr);
    // Rows of a read-back texture run from the bottom.
    const Color inside = At(drawn, 32, 63 - 44);
    const Color corner = At(drawn, 1, 1);
    const Color otherCorner = At(drawn, 62, 62);
    EXPECT_EQ(inside.r, 255);
    EXPECT_EQ(inside.b, 0);
    EXPECT_EQ(corner.r, 0);
    EXPECT_EQ(corner.b, 255);
    EXPECT_EQ(otherCorner.b, 255);
    FreeImage(drawn);
    EndFrame();
    EXPECT_FALSE(CloseRequested());

    // Text outside the Basic Multilingual Plane round-trips through UTF-16.
    const std::string text = "ol\xC3\xA1 \xF0\x9F\x98\x80 quorin";
    SetClipboardText(text);
    EXPECT_EQ(ClipboardText(), text);
    SetClipboardText("");
    EXPECT_EQ(ClipboardText(), "");

    // Showing the hidden window, restyling and coming back keeps the client area.
    RemoveWindowFlags(window_flag::Hidden);
    EXPECT_NE(::IsWindowVisible(handle), FALSE);
    const Vector2 before = WindowPosition();
    AddWindowFlags(window_flag::Undecorated);
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(handle, GWL_STYLE)) & WS_POPUP,
              static_cast<DWORD>(WS_POPUP));
    RemoveWindowFlags(window_flag::Undecorated);
    const Vector2 after = WindowPosition();
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.y, after.y);
    AddWindowFlags(window_flag::Multisample4x);
    EXPECT_FALSE(WindowFlagSet(window_flag::Multisample4x));
    const unsigned char icon[4 * 4 * 4] = {255, 0, 0, 255};
    SetIcon(icon, 4, 4);
    SetIcon(nullptr, 0, 0);

    CloseAppWindow();
    EXPECT_FALSE(WindowReady());
    EXPECT_EQ(CurrentGlContext(), 0u);
    EXPECT_EQ(::IsWindow(handle), FALSE);
    EXPECT_EQ(ClipboardText(), "");  // no window layer, no clipboard
}

TEST_F(WglWindowTest, ZeroSizeFitsTheMonitorAndReopens) {
    if (Driven()) GTEST_SKIP() << "the input run only drives the input test";
    RequestWindowFlags(window_flag::Hidden);
    ASSERT_TRUE(OpenAppWindow(0, 0, nullptr));
    EXPECT_EQ(ScreenWidth(), MonitorWidth(CurrentMonitor()));
    EXPECT_EQ(ScreenHeight(), MonitorHeight(CurrentMonitor()));
    EXPECT_EQ(RenderWidth(), ScreenWidth());
    WCHAR title[8] = {};
    ::GetWindowTextW(static_cast<HWND>(NativeHandle()), title, 8);
    EXPECT_EQ(std::wstring(title), L" ");
    const std::uint64_t first = CurrentGlContext();
    CloseAppWindow();
    ASSERT_TRUE(OpenAppWindow(32, 32, "again"));
    EXPECT_NE(CurrentGlContext(), 0u);
    EXPECT_NE(CurrentGlContext(), first);
}

LPARAM KeyParam(int scancode, bool down, bool repeat = false) {
    LPARAM value = 1 | (static_cast<LPARAM>(scancode & 0xFF) << 16);
    if ((scancode & 0x100) != 0) value |= static_cast<LPARAM>(KF_EXTENDED) << 16;
    if (repeat) value |= static_cast<LPARAM>(KF_REPEAT) << 16;
    if (!down) value |= static_cast<LPARAM>(KF_UP | KF_REPEAT) << 16;
    return value;
}

// Messages as the system would queue them, pumped by the frame read: the
// translation of keys, characters, buttons and the wheel, frame by frame.
TEST_F(WglWindowTest, MessagesBecomeFrameInput) {
    if (Driven()) GTEST_SKIP() << "the input run only drives the input test";
    RequestWindowFlags(window_flag::Hidden);
    ASSERT_TRUE(OpenAppWindow(64, 48, "quorin-messages"));
    auto* handle = static_cast<HWND>(NativeHandle());
    InputDevice* input = WindowInputDevice();

    ::PostMessageW(handle, WM_KEYDOWN, 'W', KeyParam(0x11, true));
    ::PostMessageW(handle, WM_KEYDOWN, VK_RIGHT, KeyParam(0x14D, true));
    ::PostMessageW(handle, WM_KEYDOWN, VK_CONTROL, KeyParam(0x11D, true));  // right Control
    ::PostMessageW(handle, WM_MOUSEMOVE, 0, MAKELPARAM(10, 12));
    ::PostMessageW(handle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 12));
    ::PostMessageW(handle, WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
    ::PostMessageW(handle, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    PollFrameInput();
    EXPECT_TRUE(input->KeyPressed(key::W));
    EXPECT_TRUE(input->KeyPressed(key::Right));
    EXPECT_TRUE(input->KeyDown(key::RightControl));
    EXPECT_FALSE(input->KeyDown(key::LeftControl));
    EXPECT_EQ(input->NextKey(), key::W);
    EXPECT_EQ(input->NextKey(), key::Right);
    EXPECT_EQ(input->NextKey(), key::RightControl);
    EXPECT_EQ(input->NextKey(), 0);
    EXPECT_TRUE(input->MouseButtonPressed(mouse::Left));
    EXPECT_EQ(input->MousePosition().x, 10.0f);
    EXPECT_EQ(input->MousePosition().y, 12.0f);
    EXPECT_EQ(input->MouseWheel(), 1.0f);  // the wheel messages of a frame add up

    // Characters typed in the frame, of which only real text is queued.
    while (input->NextCharacter() != 0) {
    }
    ::PostMessageW(handle, WM_CHAR, 0xD83D, 0);  // U+1F600 as a surrogate pair
    ::PostMessageW(handle, WM_CHAR, 0xDE00, 0);
    ::PostMessageW(handle, WM_CHAR, 0xDC00, 0);  // a lone low surrogate: nothing
    ::PostMessageW(handle, WM_CHAR, 0x07, 0);    // a control character: nothing
    ::PostMessageW(handle, WM_SYSCHAR, 'x', 0);  // menu characters are not text
    ::PostMessageW(handle, WM_CHAR, 0xE9, 0);
    PollFrameInput();
    EXPECT_EQ(input->NextCharacter(), 0x1F600);
    EXPECT_EQ(input->NextCharacter(), 0xE9);
    EXPECT_EQ(input->NextCharacter(), 0);

    // An auto-repeat is a repeat, not a new press, and is not queued again.
    ::PostMessageW(handle, WM_KEYDOWN, 'W', KeyParam(0x11, true, true));
    PollFrameInput();
    EXPECT_FALSE(input->KeyPressed(key::W));
    EXPECT_TRUE(input->KeyRepeated(key::W));
    EXPECT_EQ(input->NextKey(), 0);
    EXPECT_EQ(input->MouseWheel(), 0.0f);

    // Both Shift keys go up with one release; losing the focus lets go of the rest.
    ::PostMessageW(handle, WM_KEYDOWN, VK_SHIFT, KeyParam(0x2A, true));
    ::PostMessageW(handle, WM_KEYDOWN, VK_SHIFT, KeyParam(0x36, true));
    PollFrameInput();
    EXPECT_TRUE(input->KeyDown(key::LeftShift));
    EXPECT_TRUE(input->KeyDown(key::RightShift));
    ::PostMessageW(handle, WM_KEYUP, VK_SHIFT, KeyParam(0x36, false));
    ::PostMessageW(handle, WM_KILLFOCUS, 0, 0);
    PollFrameInput();
    EXPECT_TRUE(input->KeyReleased(key::LeftShift));
    EXPECT_TRUE(input->KeyReleased(key::RightShift));
    EXPECT_TRUE(input->KeyReleased(key::W));
    EXPECT_TRUE(input->MouseButtonReleased(mouse::Left));
    EXPECT_FALSE(WindowFocused());

    // Print Screen reports only its release: it reads as one press and release.
    ::PostMessageW(handle, WM_KEYUP, VK_SNAPSHOT, KeyParam(0x137, false));
    PollFrameInput();
    EXPECT_EQ(input->NextKey(), key::PrintScreen);
    EXPECT_FALSE(input->KeyDown(key::PrintScreen));

    // The close box asks once; Escape asks too, until the exit key is disabled.
    ::PostMessageW(handle, WM_CLOSE, 0, 0);
    PollFrameInput();
    EXPECT_TRUE(CloseRequested());
    EXPECT_NE(::IsWindow(handle), FALSE);
    PollFrameInput();
    EXPECT_FALSE(CloseRequested());
    ::PostMessageW(handle, WM_KEYDOWN, VK_ESCAPE, KeyParam(0x01, true));
    PollFrameInput();
    EXPECT_TRUE(CloseRequested());
    ::PostMessageW(handle, WM_KEYUP, VK_ESCAPE, KeyParam(0x01, false));
    PollFrameInput();
    DisableExitKey();
    ::PostMessageW(handle, WM_KEYDOWN, VK_ESCAPE, KeyParam(0x01, true));
    PollFrameInput();
    EXPECT_FALSE(CloseRequested());
    EXPECT_TRUE(input->KeyPressed(key::Escape));
}

// Opens a visible window titled "quorin-input" and waits for what the driver
// script types and clicks into it with xdotool: the key A (held, then let go),
// the text "a", pointer moves and a left click, then Escape, which asks the
// window to close.
TEST_F(WglWindowTest, KeysAndMouseFromXdotoolArriveAsEvents) {
    if (!Driven()) GTEST_SKIP() << "run by window_input_driver.sh with xdotool";
    ASSERT_TRUE(OpenAppWindow(200, 150, "quorin-input"));
    InputDevice* input = WindowInputDevice();
    InstallApplicationInput(input);
    bool pressedA = false, releasedA = false, typedA = false, clicked = false, moved = false;
    bool closed = false;
    std::vector<int> keys;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < deadline) {
        BeginFrame();
        rhi::ClearTarget(Color{20, 20, 20, 255});
        EndFrame();
        if (input->KeyPressed(key::A)) pressedA = true;
        if (pressedA && input->KeyReleased(key::A)) releasedA = true;
        for (int c = input->NextCharacter(); c != 0; c = input->NextCharacter()) {
            if (c == 'a') typedA = true;
        }
        for (int k = input->NextKey(); k != 0; k = input->NextKey()) keys.push_back(k);
        if (input->MouseButtonPressed(mouse::Left)) clicked = true;
        // Where the pointer lands in the client area depends on the frame
        // Wine draws; that it moved there is what counts.
        const Vector2 delta = input->MouseDelta();
        if (delta.x != 0.0f || delta.y != 0.0f) moved = true;
        if (CloseRequested()) {
            closed = true;
            break;
        }
        ::Sleep(10);
    }
    EXPECT_TRUE(pressedA);
    EXPECT_TRUE(releasedA);
    EXPECT_TRUE(typedA);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(closed) << "Escape did not ask the window to close";
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), key::A);
}

}  // namespace
}  // namespace quorin::core::platform
