/*
 * Runs the asset editor from the command line to an exit code: it opens a window if there is none,
 * starts the editor behind a splash, and loops until a close request or the end of a capture or
 * measurement. Each turn serves the editor's window requests, updates it, and then either draws a
 * frame or polls input and sleeps. Capture mode skips the splash, draws on every turn and saves
 * one picture. A measurement watches the same loop and can switch the stage's supersampling. At
 * the end GPU resources go first, then the device and window.
 */
#include "asset_studio/asset_studio.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "asset_studio/asset_editor.h"
#include "asset_studio/measurement.h"
#include "asset_studio/process_figures.h"
#include "asset_studio/studio_options.h"
#include "core/foundation/jobs.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/active_project.h"
#include "core/platform/application_input.h"
#include "core/platform/command_line.h"
#include "core/platform/log.h"
#include "core/platform/monitors.h"
#include "core/platform/paths.h"
#include "core/platform/project.h"
#include "core/platform/wall_clock.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "ui/kit.h"
#include "ui/splash.h"
#include "ui/window_frame.h"

namespace quorin::editor {

namespace {

namespace platform = core::platform;
namespace rhi = core::rhi;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Mouse moved or wheeled, a button held or changed, or a key held or let go.
bool InputActivity() {
    const platform::InputDevice& in = platform::ApplicationInput();
    const Vector2 delta = in.MouseDelta();
    if (delta.x != 0.0f || delta.y != 0.0f || in.MouseWheel() != 0.0f) return true;
    for (int b = 0; b < 3; ++b) {
        // Releases count as well as presses, so the change on letting go also gets drawn.
        if (in.MouseButtonDown(b) || in.MouseButtonPressed(b) || in.MouseButtonReleased(b)) {
            return true;
        }
    }
    for (int k = 32; k <= 348; ++k) {
        if (in.KeyDown(k) || in.KeyReleased(k)) return true;
    }
    return false;
}

// Does nothing for a target that was never created, and blanks the handle so that a second call is
// harmless.
void ReleaseTarget(RenderTexture& target) {
    if (target.id == 0) return;
    rhi::DestroyFramebuffer(target.id);
    rhi::DestroyTexture(target.texture.id);
    if (target.depth.id != 0) rhi::DestroyRenderbuffer(target.depth.id);
    target = RenderTexture{};
}

// An empty path stands for the current folder. A trailing slash leaves no file name, so the parent
// is taken: "a/demo/" gives "demo". The name is returned as UTF-8 bytes.
std::string FolderName(const std::filesystem::path& folder) {
    std::filesystem::path p = folder;
    if (p.empty()) p = std::filesystem::current_path();
    if (!p.has_filename()) p = p.parent_path();
    const auto text = p.filename().u8string();
    return std::string(text.begin(), text.end());
}

// Reads the off-screen target if there is one, otherwise the window's own pixels. The target's
// rows come back bottom first, hence the flip. False if nothing was read, the path cannot be
// converted or the file cannot be written.
bool SaveCapture(const RenderTexture& target, const std::string& output) {
    Image image;
    if (target.id != 0) {
        image = rhi::ReadTexture(target.texture);
        core::FlipImageVertically(&image);
    } else {
        image = rhi::ReadScreen(platform::ScreenPixelWidth(), platform::ScreenPixelHeight());
    }
    const std::string narrow = core::NarrowFilePath(core::PathFromNarrow(output));
    const bool saved =
        image.data != nullptr && !narrow.empty() && core::SaveImageFile(image, narrow.c_str());
    core::FreeImage(image);
    return saved;
}

}  // namespace

// Returns 0 after a normal end, 2 if the window cannot be opened and 3 if the capture cannot be
// saved.
int RunAssetEditor(int argc, char** argv, const StudioHooks& hooks) {
    const Clock::time_point start = Clock::now();
    Measurement measure;
    measure.startTime = start;
    measure.processAgeSeconds = core::ProcessAgeSeconds();
    const std::vector<std::string> args = core::Arguments(argc, argv);
    // The first argument is the program itself and is skipped; the test for an empty list keeps
    // the start from running past the end.
    const AssetStudioOptions o = ParseAssetStudioOptions(
        std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
    measure.seconds = o.measure;
    measure.orbitFrames = o.orbitFrames;
    measure.outputPath = o.measureOut;

    core::ProjectContext project = core::DiscoverWorkingProject();
    core::SetActiveProject(project);
    platform::SetLogThreshold(platform::LogLevel::Warning);
    // The window flags and the graphics API must be chosen before the window opens, since they
    // shape how it is created.
    platform::RequestWindowFlags(o.capture ? 0xEC : 0x6C);
    if (!o.api.empty()) rhi::SelectGraphicsApi(o.api.c_str());

    // Set only when the window is opened here, so it also tells the end of the function whether
    // the device and window are ours to close. A window that was already open stays open.
    std::unique_ptr<core::DeviceScope> device;
    if (!platform::WindowReady()) {
        platform::StartWallClock();
        const bool opened =
            o.capture
                ? platform::OpenAppWindow(o.width, o.height, "QUORIN Engine | Editor de assets")
                : platform::OpenAppWindow(560, 315, "QUORIN Engine | Editor de assets");
        if (!opened) return 2;
        rhi::PrepareDefaults();
        device = std::make_unique<core::DeviceScope>(core::Device::Graphics);
        platform::InstallApplicationInput(platform::WindowInputDevice());
    }
    measure.windowOpenMs = Ms(start, Clock::now());
    platform::DisableExitKey();

    const core::FileLocator folders{project.paths.root, project.paths.programFolder};
    {
        // A missing icon is no error: the window keeps the system's.
        const std::string icon = core::FindFilePath(folders, "assets/marca/quorin-icon-256.png");
        Image image = core::PathExists(icon) ? core::LoadImageFile(icon.c_str()) : Image{};
        // SetIcon gets bare bytes with no format, so an image in another layout is left out.
        if (image.data != nullptr && image.format == core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
            platform::SetIcon(static_cast<const unsigned char*>(image.data), image.width,
                              image.height);
        }
        core::FreeImage(image);
    }

    UI ui;
    ui.scale = 1.0f;
    ui.locator = core::LocatorBesideExecutable();
    ui.locator.primary = project.paths.root;
    ui.locator.secondary = project.paths.programFolder;
    ui.Init(true);
    Splash splash;
    splash.title = "Editor de assets";

    auto editor = std::make_unique<AssetEditor>();
    editor->paths = project.paths;
    // A project without a name is shown under its folder's name.
    editor->projectName =
        project.descriptor.name.empty() ? FolderName(project.folder) : project.descriptor.name;
    editor->customFrame = true;
    editor->openFromIndex = true;
    editor->photosEnabled = true;
    if (o.noSupersample) {
        editor->renderer.supersample = false;
        editor->renderer.stageValid = false;
    }

    // Its id stays 0 unless the capture is larger than the monitor. That id later decides where
    // frames are drawn and what SaveCapture reads.
    RenderTexture captureTarget;
    if (o.capture) {
        const int monitor = platform::CurrentMonitor();
        if (o.width > platform::MonitorWidth(monitor) ||
            o.height > platform::MonitorHeight(monitor)) {
            captureTarget = rhi::CreateRenderTarget(o.width, o.height);
            // The layout has to fill the off-screen target, not the window. For a 3840 x 2160
            // capture on a 1920 x 1080 monitor it is laid out at 3840 x 2160.
            editor->layoutSizeOverride =
                Vector2{static_cast<float>(o.width), static_cast<float>(o.height)};
        }
    } else {
        splash.Open(ui, o.hasCentre, o.centreX, o.centreY);
        splash.Show(ui, "Abrindo a biblioteca", 0.1f, 0.0f);
    }
    const bool capture = o.capture;
    editor->Init([&](const char* text, float fraction) {
        if (!capture) splash.Show(ui, text, fraction, 0.0f);
    });
    measure.initMs = Ms(start, Clock::now());
    if (!o.asset.empty()) {
        if (!capture) splash.Show(ui, "Abrindo " + o.asset, 0.9f, 0.0f);
        // Loaded here, while the splash still covers the wait; it is selected further down, once
        // the window has its working size.
        editor->LoadAssetNow(o.asset);
    }
    WindowFrame frame;
    if (!capture) {
        splash.Close();
        platform::ResizeWindow(o.width, o.height);
        frame.SwitchFullscreen(true);
        frame.SwitchFullscreen(true);
        platform::SetMinimumWindowSize(960, 600);
        frame.ToggleMaximize(true);
    }
    if (!o.source.empty()) editor->DropFiles({core::PathFromNarrow(o.source)});
    if (!o.collision.empty()) editor->ChooseCollision(core::ParseAssetCollision(o.collision));
    if (!o.asset.empty()) editor->SelectAsset(o.asset);
    if (!o.panel.empty()) {
        editor->dock.Show(o.panel);
        editor->needsFrame = true;
    }

    bool wasFocused = platform::WindowFocused();
    bool wasMinimized = platform::WindowMinimized();
    // No real scale is negative, so the first turn sees a change and asks for a frame.
    float lastScale = -1.0f;
    double drawUntil = 0.0;
    // Negative means that no first click is waiting for a second.
    double lastTitleClick = -1.0;
    int iterations = 0;
    int settledIterations = 0;
    int framesDrawn = 0;
    const Clock::time_point loopStart = Clock::now();
    measure.loopStartMs = Ms(start, loopStart);
    int exitCode = 0;
    bool finished = false;

    // Taken, not read from the last frame: the splash frames may have read it.
    while (!finished && !platform::TakeCloseRequest()) {
        if (editor->requestClose) break;
        if (editor->requestMinimize) {
            editor->requestMinimize = false;
            platform::Minimize();
        }
        // The key is left alone while the editor owns the keyboard; a request made by the editor
        // itself is served either way.
        const bool f11 = platform::ApplicationInput().KeyPressed(300) && !editor->OwnsKeyboard();
        if (editor->requestFullscreen || f11) {
            editor->requestFullscreen = false;
            frame.SwitchFullscreen(editor->customFrame);
            editor->needsFrame = true;
        }
        editor->maximized = frame.Maximized(editor->customFrame);
        editor->fullscreen = frame.inFullscreen;
        const std::vector<std::string> dropped = platform::TakeDroppedFiles();
        if (!dropped.empty()) {
            std::vector<std::filesystem::path> files;
            for (const std::string& f : dropped) files.push_back(core::PathFromNarrow(f));
            editor->DropFiles(files);
        }
        // A scale given on the command line replaces both factors. Otherwise they multiply: a
        // system scale of 1.5 and a user scale of 1.2 give 1.8.
        const float scale = o.uiScale > 0.0f ? o.uiScale : SystemDpiScale() * editor->userScale;
        if (scale != lastScale) {
            lastScale = scale;
            editor->needsFrame = true;
        }
        ui.scale = scale;
        editor->Resize(ui);
        // The title bar's free area is in window pixels, as Hover takes it.
        if (!capture && ui.LeftPressed() && ui.Hover(editor->titleDragRect)) {
            // Two clicks less than 0.35 s apart make a double click, and the request is served at
            // the top of the next turn. Clicks at 10.0 and 10.3 switch; the reset then makes one
            // at 10.5 the first of a new pair.
            const double now = platform::WallSeconds();
            if (lastTitleClick >= 0.0 && now - lastTitleClick < 0.35) {
                editor->requestFullscreen = true;
                lastTitleClick = -1.0;
            } else {
                lastTitleClick = now;
            }
        }

        // Taken before Update, so the capture and the measurement judge the state the turn began
        // with.
        const bool settled = editor->Settled();
        const Clock::time_point iterationStart = Clock::now();
        editor->Update(ui, nullptr);
        const double now = platform::WallSeconds();
        const bool minimized = platform::WindowMinimized();
        const bool focused = platform::WindowFocused();
        // A change of focus, minimising or size calls for a frame even if the editor wants none.
        // In a capture the editor is not asked at all.
        const bool wanted = capture || editor->WantsFrame(ui, now) || focused != wasFocused ||
                            minimized != wasMinimized || platform::WindowResized();
        // Drawing goes on for 0.1 s after the last input: activity at 5.00 keeps frames coming
        // until 5.10.
        if (InputActivity()) drawUntil = now + 0.1;
        const bool orbiting = measure.orbitPhase > 0;
        bool draw = false;
        if (now < drawUntil) {
            draw = true;
        } else if (orbiting) {
            // The measured orbit turns by a fixed step per frame, not by time, so the same number
            // of frames covers the same angle. Recent input takes the branch above and holds the
            // turn back.
            editor->orbitYaw += 0.02f;
            draw = true;
        } else if (minimized && !capture) {
            draw = false;
        } else {
            draw = wanted;
        }
        // Overrules recent input and the orbit too: a minimised window draws nothing, except in a
        // capture, which needs its frame.
        if (minimized && !capture) draw = false;
        double workMs = 0.0;
        if (draw) {
            // Runs before any target or frame is begun, so work that binds a target of its own
            // does not disturb the one drawn below.
            editor->PrepareFrame(ui);
            if (captureTarget.id != 0) {
                rhi::BeginTarget(captureTarget);
                core::render2d::ClearScreen(tk::Canvas);
                editor->Draw(ui);
                rhi::FlushBatch();
                rhi::EndTarget();
                // Taken before EndFrame, so time spent presenting the frame is not counted as
                // work.
                workMs = Ms(iterationStart, Clock::now());
                platform::BeginFrame();
                // The window still gets a blank frame, so its frame cycle goes on while the real
                // picture stays in the off-screen target.
                core::render2d::ClearScreen(tk::Canvas);
                platform::EndFrame();
            } else {
                platform::BeginFrame();
                core::render2d::ClearScreen(tk::Canvas);
                editor->Draw(ui);
                workMs = Ms(iterationStart, Clock::now());
                platform::EndFrame();
            }
            ++framesDrawn;
            if (hooks.frame_drawn) hooks.frame_drawn(ui);
            if (device) core::RunDeferredReleases(core::Device::Graphics);
        } else {
            // With no frame drawn, input has to be polled here; otherwise the loop would not
            // notice the event that should wake it.
            platform::PollFrameInput();
            workMs = Ms(iterationStart, Clock::now());
            // About 60 turns a second with focus, 20 without and 10 when minimised, so an idle
            // editor uses little processor time.
            const double sleep = minimized ? 100.0 : (focused ? 16.666 : 50.0);
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(sleep));
            if (device) core::RunDeferredReleases(core::Device::Graphics);
        }

        if (measure.On()) {
            IterationFacts facts;
            // workMs leaves out the sleep and the presentation, while wholeMs below covers the
            // turn up to this point with both.
            facts.t = Ms(start, Clock::now());
            facts.drew = draw;
            facts.framesDrawn = framesDrawn;
            facts.settledAtStart = settled;
            facts.libraryLoading = editor->LibraryLoading();
            facts.workMs = workMs;
            facts.wholeMs = Ms(iterationStart, Clock::now());
            facts.stageRenders = editor->renderer.stageRenders;
            facts.lastStageMs = editor->renderer.lastStageMs;
            // Each orbit step sets the supersampling and clears stageValid, so that the stage is
            // drawn anew at that scale. Report ends the loop.
            switch (measure.Advance(facts)) {
                case Measurement::Step::OrbitSupersampled:
                    editor->renderer.supersample = true;
                    editor->renderer.stageValid = false;
                    break;
                case Measurement::Step::OrbitPlain:
                    editor->renderer.supersample = false;
                    editor->renderer.stageValid = false;
                    break;
                case Measurement::Step::Report:
                    measure.Report(*editor);
                    finished = true;
                    break;
                case Measurement::Step::Continue:
                    break;
            }
        }
        ++iterations;
        if (capture) {
            // Counts settled turns in a row; one unsettled turn starts over, so yes, yes, no, yes
            // counts 1, 2, 0, 1.
            settledIterations = settled ? settledIterations + 1 : 0;
            const double loopSeconds = Ms(loopStart, Clock::now()) / 1000.0;
            // A capture draws on every turn, so the picture saved here is the one just drawn.
            if (CaptureDue(iterations, settledIterations, o.captureFrame, loopSeconds)) {
                exitCode = SaveCapture(captureTarget, o.output) ? 0 : 3;
                finished = true;
            }
        }
        wasFocused = focused;
        wasMinimized = minimized;
    }

    // The target, the editor and the interface are released while the device still exists; closing
    // it first would leave their GPU handles with nothing to free them.
    ReleaseTarget(captureTarget);
    editor->Release();
    ui.Release();
    if (device) {
        device->Close();
        device.reset();
        // The input device belongs to the window, so it is taken out before the window closes.
        platform::InstallApplicationInput(nullptr);
        platform::CloseAppWindow();
    }
    // Comes last and also runs when the window belonged to the caller, so the shared scheduler is
    // shut down either way.
    core::jobs::SharedScheduler().Shutdown();
    return exitCode;
}

}  // namespace quorin::editor
