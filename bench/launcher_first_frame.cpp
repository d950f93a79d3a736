// The start of the launcher timed by bench_launcher: "launcher" runs the
// launcher's start-up to the end of its first presented frame; "sdl" opens
// the same OpenGL window and presents one cleared frame. Each prints the
// steady clock (nanoseconds, shared by every process of the machine) at that
// moment as "quadro <ns>", then closes.

#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/platform/application_input.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "launcher/launcher.h"
#include "launcher/launcher_window.h"
#include "ui/palette.h"

namespace launcher = quorin::editor::launcher;
namespace platform = quorin::core::platform;

namespace {

long long Now() {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
}

int Launcher() {
    const launcher::FirstMapFunction firstMap = launcher::WriteFirstMap;
    launcher::LauncherStart start =
        launcher::StartLauncher({"quorin_launcher", "--mostrar"}, firstMap);
    if (start.exit_code >= 0) return start.exit_code;
    launcher::LauncherWindow window;
    if (!launcher::OpenLauncherWindow(start, firstMap, window)) return 1;
    launcher::FrameRequests requests;
    double cpu = 0.0;
    launcher::DrawLauncherFrame(window, requests, cpu);
    std::printf("quadro %lld\n", Now());
    launcher::CloseLauncherWindow(window, start);
    return 0;
}

int Peer() {
    platform::RequestWindowFlags(0xE8u);
    platform::RequestColourOnlyBuffers(true);  // the window the launcher opens
    if (!platform::OpenAppWindow(1280, 760, "QUORIN Engine Launcher")) return 1;
    quorin::core::rhi::PrepareDefaults();
    platform::InstallApplicationInput(platform::WindowInputDevice());
    platform::RemoveWindowFlags(platform::window_flag::Hidden);
    platform::BeginFrame();
    quorin::core::rhi::ClearTarget(quorin::editor::tk::Canvas);
    platform::EndFrame();
    std::printf("quadro %lld\n", Now());
    platform::InstallApplicationInput(nullptr);
    platform::CloseAppWindow();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "launcher") == 0) return Launcher();
    if (argc > 1 && std::strcmp(argv[1], "sdl") == 0) return Peer();
    std::fprintf(stderr, "uso: %s launcher|sdl\n", argv[0]);
    return 2;
}
