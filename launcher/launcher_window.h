#pragma once
// The launcher's open window as the process holds it: the UI context, the
// device session, the window environment and the window object, built after
// the start-up and torn down in the order the loop's shut-down gives. Used by
// RunLauncher and by the start-up benchmark. Main thread only.

#include <memory>
#include <optional>

#include "core/gpu_assets/device_session.h"
#include "launcher/launcher.h"
#include "launcher/launcher_app.h"
#include "ui/ui.h"

namespace quorin::editor::launcher {

struct LauncherWindow {
    UI ui;
    std::optional<core::DeviceScope> device;
    LauncherApp::Env env;
    std::unique_ptr<LauncherApp> app;
};

// Opens the window (hidden, multisampled and undecorated; vertical sync
// outside capture), dresses it (icon, UI, scale or fitting, textures) and
// builds the window object. False when no window could be opened.
bool OpenLauncherWindow(LauncherStart& start, const FirstMapFunction& firstMap,
                        LauncherWindow& window);
// One frame: begin, clear, the window's frame, end (which presents), then the
// deferred GPU releases. `cpuMilliseconds` excludes the presentation.
void DrawLauncherFrame(LauncherWindow& window, FrameRequests& requests, double& cpuMilliseconds);
// Waits for a running creation, releases the pictures and textures, the UI,
// the device session and the window.
void CloseLauncherWindow(LauncherWindow& window, LauncherStart& start);

}  // namespace quorin::editor::launcher
