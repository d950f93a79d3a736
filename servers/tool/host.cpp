#include "servers/tool/host.h"

#include <cctype>
#include <climits>
#include <filesystem>
#include <memory>

#include "core/foundation/jobs.h"
#include "core/foundation/path_text.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/active_project.h"
#include "core/platform/application_input.h"
#include "core/platform/command_line.h"
#include "core/platform/frame_pacing.h"
#include "core/platform/log.h"
#include "core/platform/monitors.h"
#include "core/platform/paths.h"
#include "core/platform/project.h"
#include "core/platform/wall_clock.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/image.h"
#include "servers/tool/servers_tool.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::server_tools {

namespace platform = core::platform;

int TabFromText(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 4) value = 5;  // past the last page already; stop growing
    }
    if (negative) value = -value;
    return value < 0 ? 0 : value > 4 ? 4 : static_cast<int>(value);
}

ToolOptions ScanOptions(const std::vector<std::string>& words) {
    ToolOptions options;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string& word = words[i - 1];
        if (word == "--captura") options.capturePath = words[i];
        if (word == "--aba") options.startTab = TabFromText(words[i]);
    }
    return options;
}

namespace {

constexpr unsigned kWindowFlags = platform::window_flag::VSync |
                                  platform::window_flag::Multisample4x |
                                  platform::window_flag::Resizable;

// Without a vertical sync that holds the loop (virtual and remote displays)
// a frame every pass would keep one core busy; such a loop is capped.
class VsyncWatch {
public:
    void Frame() {
        if (capped_ || ++frames_ < 60) return;
        if (platform::FramesPerSecond() > 90) {
            platform::LimitFrameRate(60);
            capped_ = true;
        }
    }

private:
    int frames_ = 0;
    bool capped_ = false;
};

}  // namespace

int RunServersTool(int argc, char** argv) {
    const std::vector<std::string> words = core::Arguments(argc, argv);
    const ToolOptions options = ScanOptions(words);
    const bool capturing = !options.capturePath.empty();

    const core::ProjectContext project = core::DiscoverWorkingProject();
    core::SetActiveProject(project);
    platform::SetLogThreshold(platform::LogLevel::Warning);
    platform::RequestWindowFlags(kWindowFlags | (capturing ? platform::window_flag::Hidden : 0u));

    bool deviceOpen = false;
    std::unique_ptr<core::DeviceScope> device;
    if (!platform::WindowReady()) {
        platform::StartWallClock();
        if (!platform::OpenAppWindow(1280, 800, "QUORIN Engine | Servidores")) return 2;
        core::rhi::PrepareDefaults();
        device = std::make_unique<core::DeviceScope>(core::Device::Graphics);
        deviceOpen = true;
        platform::InstallApplicationInput(platform::WindowInputDevice());
    }
    platform::DisableExitKey();
    platform::SetMinimumWindowSize(960, 600);

    // The project folder: its root, or the working folder it was found in.
    const std::filesystem::path root =
        (project.paths.root.empty() ? project.folder : project.paths.root).lexically_normal();
    const std::filesystem::path programFolder = core::ApplicationDirectory();

    editor::UI ui;
    ui.locator = core::LocatorBesideExecutable();
    ui.locator.primary = root;
    ui.locator.secondary = programFolder;
    ui.scale = 1.0f;
    ui.Init(true);

    auto tool = std::make_unique<ServersTool>();
    ServersTool::Setup setup;
    setup.root = root;
    setup.toolFolder = programFolder;
    tool->Init(setup);
    tool->tab = options.startTab;

    int exitCode = 0;
    int frames = 0;
    VsyncWatch vsync;
    for (;;) {
        if (platform::CloseRequested()) {
            exitCode = 0;
            break;
        }
        if (capturing) {
            ui.scale = 1.0f;
        } else {
            const float dpi = platform::DpiScale().x;
            ui.scale = dpi > 1.0f ? dpi : 1.0f;
        }
        tool->Update(ui, nullptr);
        platform::BeginFrame();
        core::render2d::ClearScreen(editor::tk::Canvas);
        tool->Draw(ui);
        platform::EndFrame();
        if (deviceOpen) core::RunDeferredReleases(core::Device::Graphics);
        if (!capturing) {
            vsync.Frame();
            continue;
        }
        if (++frames < 4) continue;
        Image image =
            core::rhi::ReadScreen(platform::ScreenPixelWidth(), platform::ScreenPixelHeight());
        const std::string narrow = platform::NarrowPath(core::PathFromUtf8(options.capturePath));
        const bool saved = !narrow.empty() && core::SaveImageFile(image, narrow.c_str());
        core::FreeImage(image);
        exitCode = saved ? 0 : 3;
        break;
    }

    tool->Release();
    ui.Release();
    if (deviceOpen) {
        device->Close();
        device.reset();
        platform::InstallApplicationInput(nullptr);
        platform::CloseAppWindow();
    }
    core::jobs::SharedScheduler().Shutdown();
    tool.reset();
    return exitCode;
}

}  // namespace quorin::server_tools
