// The launcher process with its window: opening and dressing the window,
// fitting it to the monitor, the idle-aware loop, and the capture and
// measuring modes that scripts run.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "core/gpu_assets/device_session.h"
#include "core/platform/application_input.h"
#include "core/platform/command_line.h"
#include "core/platform/file_pickers.h"
#include "core/platform/frame_pacing.h"
#include "core/platform/log.h"
#include "core/platform/monitors.h"
#include "core/platform/paths.h"
#include "core/platform/wall_clock.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/image.h"
#include "launcher/launcher.h"
#include "launcher/launcher_app.h"
#include "launcher/launcher_window.h"
#include "ui/input_router.h"
#include "ui/kit.h"
#include "ui/painter.h"
#include "ui/palette.h"

namespace fs = std::filesystem;
namespace platform = quorin::core::platform;

namespace quorin::editor::launcher {
namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Gives an empty Texture when the file is missing or does not load, so callers need no error path.
// Mipmaps and the filter are set only once the texture has an id.
Texture LoadSmooth(const core::FileLocator& files, const char* name) {
    const std::string path = core::FindFilePath(files, name);
    if (!core::PathExists(path)) return Texture{};
    Texture texture = core::rhi::LoadTextureFile(path.c_str());
    if (texture.id != 0) {
        core::rhi::GenerateMipmaps(texture);
        core::rhi::SetFilter(texture, static_cast<core::rhi::Filter>(2));
    }
    return texture;
}

// The JSON string of one note line: a backslash before every double quote
// and backslash, nothing else escaped.
std::string QuotedNote(const std::string& line) {
    // The note a "b" comes out as "a \"b\"", with the outer quotes included.
    std::string out = "\"";
    for (char c : line) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The offer of release 1.0.0 that the capture of the update page shows,
// with the newest local notes.
std::string SampleManifest(const core::FileLocator& files) {
    const LocalNotes notes = ReadLocalReleaseNotes(files, 1);
    std::vector<std::string> lines;
    // Without local versions one fixed line fills the list.
    if (notes.versions.empty())
        lines.push_back("Notas desta versão.");
    else
        lines = notes.versions.front().notes;
    std::string text =
        "{\"versao\":\"1.0.0\",\"instalador\":\"QuorinSetup-1.0.0.exe\",\"sha256\":\"" +
        std::string(64, '0') + "\",\"novidades\":[";
    // The comma goes before every item but the first, so notes a and b become "a","b" with none
    // trailing.
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "," : "") + QuotedNote(lines[i]);
    return text + "]}";
}

core::FileLocator FilesOf(const core::ProjectPaths& paths) {
    return core::FileLocator{paths.root, paths.programFolder};
}

}  // namespace

// Draws one frame and times it. The clock stops before EndFrame, so the figure covers clearing and
// building the frame but not what EndFrame spends. Deferred releases run last, after the frame
// that may have used those resources has ended.
void DrawLauncherFrame(LauncherWindow& w, FrameRequests& requests, double& cpuMilliseconds) {
    const Clock::time_point start = Clock::now();
    platform::BeginFrame();
    core::rhi::ClearTarget(tk::Canvas);
    w.app->Frame(w.ui, requests);
    cpuMilliseconds = MillisecondsSince(start);
    platform::EndFrame();
    core::RunDeferredReleases(core::Device::Graphics);
}

// Order matters: the creation service closes first, then the pictures and the UI are released
// while the device and the window still exist, then the device closes and the window after it. The
// app holds its own copy of Env, so the brand and module textures are released here, once, through
// w.env.
void CloseLauncherWindow(LauncherWindow& w, LauncherStart& start) {
    start.creation->Close();
    if (w.app) w.app->ReleaseThumbnails();
    core::ReleaseTexture(w.env.brandIcon, 0);
    for (Texture& t : w.env.modulePictures) core::ReleaseTexture(t, 0);
    w.ui.Release();
    if (w.device) {
        w.device->Close();
        w.device.reset();
    }
    platform::InstallApplicationInput(nullptr);
    platform::CloseAppWindow();
    w.app.reset();
}

namespace {

WindowPlace PlaceOf() {
    const Vector2 at = platform::WindowPosition();
    return WindowPlace{platform::ScreenWidth(), platform::ScreenHeight(), at.x, at.y};
}

// Whether the window no longer suits its monitor: the scale is off by more than 0.001, or the
// window is larger than the monitor's area. With a setting of 1.0, moving from a system scale of
// 1.0 to 1.5 gives a difference of 0.5 and so true. If the area cannot be read, the window stays
// as it is.
bool MustRefit(const UI& ui, float settingsScale) {
    if (std::fabs(settingsScale * SystemDpiScale() - ui.scale) > 0.001f) return true;
    int x = 0, y = 0, width = 0, height = 0;
    if (platform::MonitorArea(platform::NativeHandle(), true, &x, &y, &width, &height))
        return platform::ScreenWidth() > width || platform::ScreenHeight() > height;
    return false;
}

// The capture of one page: eight frames, the last four measured, then the
// window's picture.
int Capture(LauncherWindow& w, LauncherStart& start, const FirstMapFunction& firstMap) {
    const Options& o = start.options;
    LauncherApp& app = *w.app;
    // A size other than the one asked for is reported but does not fail the capture.
    if (platform::ScreenWidth() != o.width || platform::ScreenHeight() != o.height)
        std::printf("LAUNCHER CAPTURE: o sistema deu %dx%d em vez de %dx%d\n",
                    platform::ScreenWidth(), platform::ScreenHeight(), o.width, o.height);
    if (o.page == "criando") {
        // The modal's state is set by hand, so it can be pictured with no creation running. The
        // folder is copied after Go, to match the target the form holds once its page is shown.
        app.creationShown = true;
        app.creationResult.stage = CreationStage::CreatingFolders;
        app.Go(Page::NewProject);
        app.creationResult.folder = app.form.target;
    } else if (o.page == "novo-invalido") {
        // The fields are filled after Go, so nothing Go does to the form can replace them, and
        // then checked by a direct call because nobody types here.
        app.Go(Page::NewProject);
        app.form.name = "Meu: projeto";
        app.form.folder = "Z:\\Pasta que não existe";
        app.ValidateNewProject();
    } else if (o.page == "atualizacao") {
        // The offer this page shows was put in place earlier, by the prepare_updates hook that
        // RunLauncher installs.
        app.Go(Page::Home);
    } else {
        Page page = Page::Home;
        if (!ParsePage(o.page, page)) {
            std::fprintf(stderr, "Página desconhecida: %s\n", o.page.c_str());
            CloseLauncherWindow(w, start);
            return 1;
        }
        app.Go(page);
    }
    // The mouse is placed far outside the window so that no control is drawn as hovered.
    w.ui.injectedMouseSet = true;
    w.ui.injectedMouse = Vector2{-10000.0f, -10000.0f};

    // Starts true so that a capture without a creation folder depends on the picture alone.
    bool creationFinished = true;
    if (!o.creation_folder.empty()) {
        std::error_code ec;
        fs::create_directories(o.creation_folder, ec);
        fs::path folder = fs::absolute(o.creation_folder, ec);
        // A successful absolute clears ec, so this tests that call alone; when it fails, the path
        // is used as given.
        if (ec) folder = o.creation_folder;
        // The stamp keeps the two new projects from meeting folders left by an earlier run.
        const std::string stamp = std::to_string(static_cast<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                .count()));
        std::string message;
        const Clock::time_point syncStart = Clock::now();
        // The same work is first done on this thread, where no frame can be drawn, as the figure
        // to compare the background job with.
        const bool syncOk =
            start.projects->Create(folder / ("sincrono-" + stamp), firstMap, message);
        const double syncMs = MillisecondsSince(syncStart);

        app.Go(Page::NewProject);
        // u8string returns char8_t text, which does not convert to std::string, so its bytes are
        // copied one by one.
        const std::u8string folderText = folder.u8string();
        app.form.folder = std::string(folderText.begin(), folderText.end());
        app.form.name = "assincrono-" + stamp;
        app.SubmitNewProject();
        if (!start.creation->Busy())
            std::printf("CRIACAO: o formulario recusou: %s\n", app.message.c_str());
        const Clock::time_point jobStart = Clock::now();
        int frames = 0;
        double previous = 0.0;
        double largestGap = 0.0;
        bool opened = false;
        // Draws until the project opens, until the service is idle with a failure on the form, or
        // for ten seconds. Frames ending at 5, 21 and 60 ms leave gaps of 5, 16 and 39, so 39 is
        // the largest.
        while (MillisecondsSince(jobStart) < 10000.0) {
            FrameRequests requests;
            w.ui.shared->router.Feed(nullptr);
            double cpu = 0.0;
            DrawLauncherFrame(w, requests, cpu);
            ++frames;
            const double now = MillisecondsSince(jobStart);
            largestGap = std::max(largestGap, now - previous);
            previous = now;
            if (app.projectOpened) {
                opened = true;
                break;
            }
            if (!start.creation->Busy() && !app.form.failure.empty()) break;
        }
        std::printf("CRIACAO sincrona (antes): %.1f ms com a janela parada (%s)\n", syncMs,
                    syncOk ? "ok" : message.c_str());
        std::printf(
            "CRIACAO em job (depois): %.1f ms ate abrir; %d quadros desenhados nesse tempo; "
            "maior intervalo entre quadros %.1f ms (%s)\n",
            MillisecondsSince(jobStart), frames, largestGap,
            opened ? "ok" : app.form.failure.c_str());
        creationFinished = opened;
    }

    double sum = 0.0;
    double worst = 0.0;
    for (int i = 0; i < 8; ++i) {
        FrameRequests requests;
        w.ui.shared->router.Feed(nullptr);
        double cpu = 0.0;
        DrawLauncherFrame(w, requests, cpu);
        // Frames 4 to 7 count; the first four only warm up. The division by 4.0 and the printed 4
        // below must change together with these limits.
        if (i >= 4) {
            sum += cpu;
            worst = std::max(worst, cpu);
        }
    }
    const fs::path output = platform::WidePath(o.output);
    std::error_code ec;
    // A bare file name has no parent path, and then there is no folder to create.
    if (output.has_parent_path()) fs::create_directories(output.parent_path(), ec);
    const int pw = platform::ScreenPixelWidth();
    const int ph = platform::ScreenPixelHeight();
    Image shot = core::rhi::ReadScreen(pw, ph);
    const std::string narrow = platform::NarrowPath(output);
    // Saving is tried only with pixels in hand and a path that could be narrowed. The image is
    // freed afterwards whether or not the save worked.
    const bool saved =
        shot.data != nullptr && !narrow.empty() && core::SaveImageFile(shot, narrow.c_str());
    if (shot.data != nullptr) core::FreeImage(shot);
    std::printf(
        "LAUNCHER CAPTURE %s: %s %dx%d escala %.2f, quadro CPU medio %.2f ms (pior %.2f ms, %zu "
        "quadros quentes)\n",
        saved ? "PASS" : "FAIL", o.output.c_str(), platform::ScreenWidth(),
        platform::ScreenHeight(), static_cast<double>(w.ui.scale), sum / 4.0, worst,
        static_cast<std::size_t>(4));
    std::fflush(stdout);
    CloseLauncherWindow(w, start);
    // The exit code is 0 only if the picture was saved and the creation, when one was asked for,
    // opened its project.
    return saved && creationFinished ? 0 : 1;
}

// The window loop: draws only when something changed and otherwise waits
// for the next window event.
int Loop(LauncherWindow& w, LauncherStart& start, const StartHooks& hooks) {
    const Options& o = start.options;
    LauncherApp& app = *w.app;
    ProjectService& projects = *start.projects;
    UpdateService& updates = *start.updates;
    const bool measuring = o.idle_seconds > 0.0;
    HostFlow host;
    host.rememberModule = [&](const std::string& key) {
        RememberTool(projects, start.persist, key, PlaceOf());
    };
    host.startModule = [&](int row) {
        float x = 0.0f, y = 0.0f;
        WindowCentre(PlaceOf(), x, y);
        return StartModule(projects, static_cast<std::size_t>(row), x, y);
    };
    // Frames still owed although nothing new has happened. It goes by reference to host.After,
    // which can change it too.
    int budget = 2;
    // True after a drawn frame, so the next pass goes straight to its checks; only a pass that
    // drew nothing leads to a wait.
    bool skipWait = true;
    bool focused = platform::WindowFocused();
    bool minimised = false;
    Vector2 position = platform::WindowPosition();
    float dpi = SystemDpiScale();
    bool dragging = false;
    Vector2 grab{};
    UpdateStatus last = updates.Status();
    CreationStage lastStage = start.creation->Status().stage;
    double lastDraw = 0.0;
    long long frames = 0;
    double cpuSum = 0.0;
    const Clock::time_point begin = Clock::now();
    InputRouter& router = w.ui.shared->router;
    platform::InputDevice& input = platform::ApplicationInput();
    // Nothing has been drawn yet, so nothing asks for another frame: the
    // budget alone draws the first two.
    router.activity = false;

    // Position and scale are stored again after fitting, so the move made here is not taken for
    // the person's own on the next pass.
    auto refit = [&]() {
        FitWindow(w.ui, projects.settings.scale);
        position = platform::WindowPosition();
        dpi = SystemDpiScale();
    };

    for (;;) {
        // Taken, not read from the last frame: the idle poll may have read it
        // and a frame drawn since.
        if (platform::TakeCloseRequest()) break;
        if (measuring && MillisecondsSince(begin) / 1000.0 >= o.idle_seconds) break;
        if (!skipWait) {
            const bool editing = w.ui.shared->textEdit.editId != 0;
            // Blocking for an event is right only when nothing depends on time passing: no
            // animation, timed wake, text editing, drag, held button or measuring run. Otherwise
            // the loop polls about every 16 ms.
            if (!app.Animating() && router.wakeAt == 0.0 && !editing && !dragging &&
                !input.MouseButtonDown(0) && !measuring) {
                // Event waiting is on for this single poll; left on, it would also make later
                // polls block.
                platform::SetEventWaiting(true);
                platform::PollFrameInput();
                platform::SetEventWaiting(false);
            } else {
                platform::WaitFor(0.016);
                platform::PollFrameInput();
            }
        }
        bool changed = InputSeen(input) || platform::WindowResized();
        const bool nowFocused = platform::WindowFocused();
        if (nowFocused != focused) {
            focused = nowFocused;
            changed = true;
            // Files may have changed while another window had the focus, so the projects, the
            // tools and the pictures are looked at again on return.
            if (focused) {
                projects.Refresh();
                app.RefreshTools();
                app.ForgetThumbnails();
            }
        }
        const bool nowMinimised = platform::WindowMinimized();
        if (nowMinimised != minimised) {
            minimised = nowMinimised;
            changed = true;
        }
        const UpdateStatus status = updates.Status();
        // A new stage, kind or error draws at once, while byte counts draw at most every 0.1 s.
        // The comparison is with the status of the last drawn frame, so progress held back at 0.04
        // s still differs later and is drawn then.
        if (status.stage != last.stage || status.kind != last.kind || status.error != last.error)
            changed = true;
        else if ((status.received != last.received || status.total != last.total) &&
                 platform::WallSeconds() - lastDraw >= 0.1)
            changed = true;
        const CreationStage stage = start.creation->Status().stage;
        if (stage != lastStage) changed = true;
        // A timed wake fires once; clearing it keeps it from counting as a change on every later
        // pass.
        if (router.wakeAt != 0.0 && UiSeconds() >= router.wakeAt) {
            router.wakeAt = 0.0;
            changed = true;
        }
        // Read before the draw below clears it: this is the last frame asking for another.
        const bool another = router.activity;
        bool forced = false;
        if (!dragging) {
            const Vector2 at = platform::WindowPosition();
            const float nowDpi = SystemDpiScale();
            // The window moved without a drag of ours, or the system scale changed. It is refitted
            // only if it no longer suits its monitor; otherwise the new values are just noted.
            if (at.x != position.x || at.y != position.y || nowDpi != dpi) {
                if (MustRefit(w.ui, projects.settings.scale)) {
                    refit();
                    forced = true;
                } else {
                    position = at;
                    dpi = nowDpi;
                }
            }
        } else if (input.MouseButtonDown(0)) {
            // The mouse is measured from the window's corner, so the window moves by the distance
            // from the grab point. With the window at 100, grabbed at 20 and the mouse now at 25,
            // it goes to 105, where the mouse reads 20 again.
            const Vector2 at = platform::WindowPosition();
            const Vector2 mouse = input.MousePosition();
            platform::PlaceWindow(static_cast<int>(at.x + mouse.x - grab.x),
                                  static_cast<int>(at.y + mouse.y - grab.y));
        } else {
            // Fitting waits for the button's release, so the window does not change size in the
            // hand while it crosses monitors.
            dragging = false;
            if (MustRefit(w.ui, projects.settings.scale)) {
                refit();
                forced = true;
            } else {
                position = platform::WindowPosition();
                dpi = SystemDpiScale();
            }
        }
        FrameRequests requests;
        bool draw = false;
        if (another || changed || forced) {
            // A change also leaves one more frame owed: it draws with the budget at 1, the next
            // quiet pass takes it to 0 and draws again, and the pass after that draws nothing.
            // While minimised the budget is not spent, so the frame is still owed on return.
            budget = std::max(budget, 1);
            draw = !minimised;
        } else if (budget > 0 && !minimised) {
            --budget;
            draw = true;
        }
        if (draw) {
            // Focus that is not shown is dropped before the frame, unless a modal, an open combo
            // list or a text edit may still rely on it.
            if (!app.ModalOpen() && w.ui.shared->comboList.comboOpenId == 0 &&
                router.focusId != 0 && w.ui.shared->textEdit.editId == 0 && !router.focusVisible)
                router.focusId = 0;
            router.Feed(nullptr);
            // With no field being edited, typed characters are thrown away, so they do not turn up
            // in a field opened later.
            if (w.ui.shared->textEdit.editId == 0)
                while (input.NextCharacter() != 0) {
                }
            // Both are cleared just before drawing, so what they hold afterwards was asked for by
            // this frame.
            router.activity = false;
            router.wakeAt = 0.0;
            double cpu = 0.0;
            DrawLauncherFrame(w, requests, cpu);
            if (hooks.frame_drawn) hooks.frame_drawn(w.ui);
            // The status read before the frame is kept, not a fresh one, so a change that arrives
            // during drawing is still noticed on the next pass.
            last = status;
            lastDraw = platform::WallSeconds();
            if (router.activity) budget = std::max(budget, 1);
            if (requests.saveSettings) {
                // A save the person asked for that was refused says why in the window.
                const std::string refused = RememberTool(projects, start.persist, "", PlaceOf());
                if (!refused.empty()) app.Say(refused, true);
            }
            // Fitting changes the scale and the window size, so it waits until the frame laid out
            // with the old ones is finished.
            if (requests.applyScale) refit();
            ++frames;
            cpuSum += cpu;
            lastStage = stage;
            if (requests.minimize) platform::Minimize();
            skipWait = true;
            if (requests.drag) {
                dragging = true;
                grab = input.MousePosition();
            }
        } else {
            skipWait = false;
        }
        // Runs on every pass that gets here, even when nothing was drawn; the requests then hold
        // their defaults. True ends the loop.
        if (host.After(app, projects, updates, requests, budget)) break;
    }
    const int exitCode = host.outcome;
    if (measuring) {
        const double seconds = MillisecondsSince(begin) / 1000.0;
        std::printf(
            "LAUNCHER OCIOSO: %lld quadros desenhados em %.1f s (%.2f por segundo), CPU de quadro "
            "media %.2f ms\n",
            frames, seconds, seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0,
            frames > 0 ? cpuSum / static_cast<double>(frames) : 0.0);
        std::fflush(stdout);
    }
    // The place must be saved before closing, because PlaceOf reads it from the live window.
    RememberTool(projects, start.persist, "", PlaceOf());
    CloseLauncherWindow(w, start);
    return exitCode;
}

}  // namespace

// Sets the UI scale, then sizes and centres the window within its monitor's area. In an area of
// 1920x1040 at 0,0, scale 1 gives 1280x760 at 320,140; scale 2 would want 2560x1520 and is cut to
// the full 1920x1040 at 0,0.
void FitWindow(UI& ui, float settingsScale) {
    ui.scale = SystemDpiScale() * settingsScale;
    int x = 0, y = 0, w = 0, h = 0;
    // When the area cannot be read, the current monitor's whole size is used, less 48 in height.
    if (!platform::MonitorArea(platform::NativeHandle(), true, &x, &y, &w, &h)) {
        const int monitor = platform::CurrentMonitor();
        const Vector2 at = platform::MonitorPosition(monitor);
        x = static_cast<int>(at.x);
        y = static_cast<int>(at.y);
        w = platform::MonitorWidth(monitor);
        h = platform::MonitorHeight(monitor) - 48;
    }
    const int width = std::min(static_cast<int>(std::lround(1280.0 * ui.scale)), w);
    const int height = std::min(static_cast<int>(std::lround(760.0 * ui.scale)), h);
    platform::ResizeWindow(width, height);
    platform::PlaceWindow(x + (w - width) / 2, y + (h - height) / 2);
}

bool OpenLauncherWindow(LauncherStart& start, const FirstMapFunction& firstMap, LauncherWindow& w) {
    const Options& o = start.options;
    // Opening the window.
    platform::RequestWindowFlags(o.capture ? 0xA8u : 0xE8u);
    // Every page is flat 2D without depth or stencil tests; without those
    // buffers a software rasteriser skips what an opaque box covers whole.
    platform::RequestColourOnlyBuffers(true);
    // A capture keeps the size it was asked for; the normal window only starts at 1280x760 and is
    // resized by FitWindow below.
    const int width = o.capture ? o.width : 1280;
    const int height = o.capture ? o.height : 760;
    platform::StartWallClock();
    if (!platform::OpenAppWindow(width, height, "QUORIN Engine Launcher")) return false;
    core::rhi::PrepareDefaults();
    w.device.emplace(core::Device::Graphics);
    platform::InstallApplicationInput(platform::WindowInputDevice());

    // Dressing it.
    const core::FileLocator files = FilesOf(start.working.paths);
    {
        const std::string path = core::FindFilePath(files, "assets/marca/quorin-icon-256.png");
        if (core::PathExists(path)) {
            Image icon = core::LoadImageFile(path.c_str());
            if (icon.data != nullptr) {
                // SetIcon receives bare bytes with a width and a height but no format, so a
                // picture in any other format is left out.
                if (icon.format == 7)
                    platform::SetIcon(static_cast<const unsigned char*>(icon.data), icon.width,
                                      icon.height);
                core::FreeImage(icon);
            }
        }
    }
    w.ui.locator = files;
    w.ui.Init(true);
    if (o.capture) {
        // A capture ignores the system scale, so its layout does not depend on the monitor it runs
        // on.
        w.ui.scale = o.ui_scale > 0.0f ? o.ui_scale : 1.0f;
        platform::DisableExitKey();
    } else {
        const LauncherSettings& s = start.projects->settings;
        // 640 and 380 are half of 1280x760, so a saved centre of 960,540 puts the corner at
        // 320,160. FitWindow then centres the window on the monitor it is on, so the saved centre
        // in effect picks the monitor.
        if (s.has_centre)
            platform::PlaceWindow(TruncateToInt32(static_cast<double>(s.centre_x) - 640.0),
                                  TruncateToInt32(static_cast<double>(s.centre_y) - 380.0));
        FitWindow(w.ui, s.scale);
        // Done after placing and fitting, so a hidden window appears already at its final size and
        // place.
        if (start.persist) platform::RemoveWindowFlags(platform::window_flag::Hidden);
        platform::DisableExitKey();
        platform::LimitFrameRate(60);
    }
    // These are borrowed pointers: LauncherStart owns the services and must outlive the app.
    w.env.projects = start.projects.get();
    w.env.updates = start.updates.get();
    w.env.creation = start.creation.get();
    w.env.writeFirstMap = firstMap;
    w.env.files = files;
    w.env.programFolder = start.program_folder;
    w.env.installed = start.installed;
    w.env.showOption = o.show;
    w.env.brandIcon = LoadSmooth(files, "assets/marca/quorin-emblema-neutro-128.png");
    for (std::size_t i = 0; i < kModuleCount; ++i)
        w.env.modulePictures[i] = LoadSmooth(
            files, (std::string("assets/marca/modulos/fundo/") + Modules[i].key + ".png").c_str());
    if (o.capture) {
        // An empty folder means nothing was chosen, so a scripted capture does not stop at a
        // dialog.
        w.env.pickFolder = [](const std::string&, std::string&) { return fs::path(); };
    } else {
        w.env.pickFolder = [](const std::string& title, std::string& error) {
            return core::PickFolder(platform::NativeHandle(), title, error);
        };
    }
    // The app takes Env by value, so every field has to be filled before this line.
    w.app = std::make_unique<LauncherApp>(w.env);
    return true;
}

int RunLauncher(int argc, char** argv, const FirstMapFunction& firstMap, const StartHooks& given) {
    const std::vector<std::string> arguments = core::Arguments(argc, argv);
    // The options are read ahead of StartLauncher because the hook for the update page must be in
    // place before it runs.
    const Options early = ReadOptions(arguments);
    StartHooks hooks = given;
    if (early.valid && early.capture && early.page == "atualizacao") {
        hooks.prepare_updates = [](UpdateService& updates) {
            const std::string manifest =
                SampleManifest(FilesOf(core::DiscoverWorkingProject().paths));
            // The manifest is captured by value, since fetch outlives this hook. Fetch must be
            // replaced before CheckNow, so that the check gets the sample offer.
            updates.fetch = [manifest](const std::string&, std::string& body, std::uint64_t,
                                       const core::DownloadProgress&, std::string&) {
                body = manifest;
                return true;
            };
            updates.CheckNow();
        };
    }
    LauncherStart start = StartLauncher(arguments, firstMap, hooks);
    // Zero or more means the start already ended with that exit code; a negative value means a
    // window is wanted.
    if (start.exit_code >= 0) return start.exit_code;
    const Options& o = start.options;

    // Declared after start, so it is destroyed first, while the services its app points to still
    // exist.
    LauncherWindow w;
    if (!OpenLauncherWindow(start, firstMap, w)) return 1;
    if (o.capture) return Capture(w, start, firstMap);
    return Loop(w, start, hooks);
}

}  // namespace quorin::editor::launcher
