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
#include "ui/input_router.h"
#include "ui/painter.h"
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

// An idle tool looks at its window this often without drawing, as a sleeping
// SDL loop does; a look costs an event poll.
constexpr int kIdleLookMilliseconds = 33;
// An update without a frame waits about as long as the frame cap would.
constexpr int kUpdateMilliseconds = 16;
// The monitor's scale is asked for at most this often while nothing is drawn.
constexpr double kScaleLookSeconds = 0.5;

// Anything a person did or holds in the frame last read, or news of the
// window. Every frame read starts by dropping the last one's keys and
// characters, so a read with any of this must be drawn before the next read.
bool InputSeen() {
    platform::InputDevice& in = platform::ApplicationInput();
    return editor::InputSeen(in) || editor::InputHeld(in) || platform::WindowResized() ||
           platform::FilesDropped();
}

float ScaleOf(bool capturing) {
    if (capturing) return 1.0f;
    const float dpi = platform::DpiScale().x;
    return dpi > 1.0f ? dpi : 1.0f;
}

// Decides, pass by pass, what the loop does (NextPass): a frame when the
// person, the window, the monitor's scale or the interface asks for one, plus
// one frame after each of those so that what the last one changed shows;
// while work runs, an update on every pass and a frame every tenth of a
// second.
class FramePacer {
public:
    FramePacer()
        : focused_(platform::WindowFocused()),
          minimised_(platform::WindowMinimized()),
          scale_(ScaleOf(false)),
          scaleLook_(platform::WallSeconds()) {}

    LoopPass Next(ServersTool& tool, editor::UI& ui) {
        bool asked = InputSeen();
        const bool focused = platform::WindowFocused();
        const bool minimised = platform::WindowMinimized();
        if (focused != focused_ || minimised != minimised_) asked = true;
        focused_ = focused;
        minimised_ = minimised;
        const double now = platform::WallSeconds();
        if (now - scaleLook_ >= kScaleLookSeconds) {
            scaleLook_ = now;
            const float scale = ScaleOf(false);
            if (scale != scale_) asked = true;
            scale_ = scale;
        }
        if (ui.shared) {
            editor::InputRouter& router = ui.shared->router;
            if (router.activity) asked = true;
            if (router.wakeAt != 0.0 && editor::UiSeconds() >= router.wakeAt) {
                router.wakeAt = 0.0;
                asked = true;
            }
        }
        // The frame that shows the work has ended.
        const bool working = tool.Working();
        if (wasWorking_ && !working) asked = true;
        wasWorking_ = working;
        const LoopPass pass = NextPass(asked, budget_, working, now - lastDraw_);
        if (asked) {
            if (budget_ < 1) budget_ = 1;
        } else if (budget_ > 0) {  // NextPass drew for it
            --budget_;
        }
        return pass;
    }

    // Before a frame: what the frame itself asks for is read after it.
    void Drawing(editor::UI& ui) {
        if (ui.shared) ui.shared->router.activity = false;
        lastDraw_ = platform::WallSeconds();
    }

private:
    int budget_ = 2;  // the first frames, before anything has asked
    double lastDraw_ = -1.0e9;
    bool wasWorking_ = false;
    bool focused_;
    bool minimised_;
    float scale_;
    double scaleLook_;
};

}  // namespace

LoopPass NextPass(bool asked, int budget, bool working, double sinceDraw) {
    if (asked || budget > 0) return LoopPass::Draw;
    if (!working) return LoopPass::Idle;
    return sinceDraw >= kWorkingFrameSeconds ? LoopPass::Draw : LoopPass::Update;
}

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
    if (!capturing) platform::LimitFrameRate(60);
    FramePacer pacer;
    for (;;) {
        // Taken, not read from the last frame: any frame read since the last
        // pass may have brought it.
        if (platform::TakeCloseRequest()) {
            exitCode = 0;
            break;
        }
        const LoopPass pass = capturing ? LoopPass::Draw : pacer.Next(*tool, ui);
        if (pass != LoopPass::Draw) {
            // Nothing asked for this pass, so no input waits to be read: an
            // update only takes the work's news, at a frame's pace.
            if (pass == LoopPass::Update) tool->Update(ui, nullptr);
            platform::SleepMilliseconds(pass == LoopPass::Update ? kUpdateMilliseconds
                                                                 : kIdleLookMilliseconds);
            platform::PollFrameInput();
            if (deviceOpen) core::RunDeferredReleases(core::Device::Graphics);
            continue;
        }
        ui.scale = ScaleOf(capturing);
        pacer.Drawing(ui);
        tool->Update(ui, nullptr);
        platform::BeginFrame();
        core::render2d::ClearScreen(editor::tk::Canvas);
        tool->Draw(ui);
        platform::EndFrame();
        if (deviceOpen) core::RunDeferredReleases(core::Device::Graphics);
        if (!capturing) continue;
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
