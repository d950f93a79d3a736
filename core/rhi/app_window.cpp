/*
 * Opens the application window together with its graphics backend and brackets each drawn frame.
 * Small adapters at the top are registered as callbacks, through which the window layer presents
 * and resizes and the graphics layer learns the render size. Direct3D 12 becomes active only once
 * its device has opened; otherwise a fresh window is opened for OpenGL. Closing undoes this in
 * reverse, and the frame functions keep the 2D batch, the present and the input poll in order.
 */
#include "core/rhi/app_window.h"

#include <cstdio>

#include "core/platform/frame_pacing.h"
#include "core/platform/input_device.h"
#include "core/platform/log.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"

namespace quorin::core::platform {

namespace {

void RenderSize(int& width, int& height) {
    width = RenderWidth();
    height = RenderHeight();
}

void Resized(int width, int height) { rhi::ResizeWindowViewport(width, height); }

void PresentDirect3D12(bool) { rhi::PresentDirect3D12(); }

// The graphics interface can ask for the window's render size at any time,
// also before the window opens.
const bool surfaceSourceRegistered = (rhi::SetSurfaceSizeSource(RenderSize), true);

int screenshots = 0;

}  // namespace

bool OpenAppWindow(int width, int height, const char* title) {
    (void)surfaceSourceRegistered;
    if (rhi::SelectedGraphicsApi() == rhi::GraphicsApi::DirectX12) {
        // A window that cannot open ends the attempt here; only a backend that fails to start
        // leads to the OpenGL window below.
        if (!native::Open(width, height, title, false)) return false;
        const int samples = WindowFlagSet(window_flag::Multisample4x) ? 4 : 1;
        if (rhi::OpenDirect3D12(NativeHandle(), RenderWidth(), RenderHeight(), samples,
                                WindowFlagSet(window_flag::VSync))) {
            // Set before PrepareContext, because the calls in api.h are forwarded to whichever
            // backend is active.
            rhi::SetActiveGraphicsApi(rhi::GraphicsApi::DirectX12);
            native::SetPresentHook(PresentDirect3D12);
            native::SetResizeHook(Resized);
            rhi::PrepareContext(RenderWidth(), RenderHeight());
            return true;
        }
        LogMessage(LogLevel::Warning,
                   "DISPLAY: DirectX 12 indisponivel, a janela abre com o OpenGL");
        native::Close();
    }
    if (!native::Open(width, height, title, true)) return false;
    native::SetResizeHook(Resized);
    rhi::PrepareContext(RenderWidth(), RenderHeight());
    return true;
}

void CloseAppWindow() {
    if (rhi::ActiveGraphicsApi() == rhi::GraphicsApi::DirectX12) {
        // The hook goes first, so that nothing presents through a backend that is already closed.
        native::SetPresentHook(nullptr);
        rhi::CloseDirect3D12();
        rhi::SetActiveGraphicsApi(rhi::GraphicsApi::OpenGL);
    }
    native::Close();
}

void BeginFrame() {
    native::BeginFrameTiming();
    rhi::BeginWindowFrame();
}

void EndFrame() {
    // Shapes still in the batch must be drawn before the present, or they would miss this frame.
    rhi::Shapes().Flush();
    native::PresentAndPoll();
    rhi::Shapes().FrameEnded();

    // Only the real keyboard takes screenshots, never an installed device.
    const InputDevice* keyboard = WindowInputDevice();
    if (keyboard->KeyPressed(key::F12) && !keyboard->KeyDown(key::LeftControl)) {
        // The number advances even when saving fails, and each run starts again at
        // screenshot000.png.
        const int n = screenshots++;
        // The surface is read in its own pixels: a size scaled by the DPI
        // would read past the frame on a scaled display.
        const int width = RenderWidth();
        const int height = RenderHeight();
        char name[32];
        std::snprintf(name, sizeof(name), "screenshot%03i.png", n);
        if (rhi::SaveScreen(width, height, name)) {
            LogMessage(LogLevel::Info, "SYSTEM: [%s] Screenshot taken successfully", name);
        } else {
            LogMessage(LogLevel::Warning, "SYSTEM: [%s] Screenshot could not be saved", name);
        }
    }
    native::CountFrame();
}

}  // namespace quorin::core::platform
