// The world editor's entry points and its start-up, in the fixed order every
// run takes; automation runs branch off where they must.

#include "studio/shell/editor_main.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <utility>

#include "asset_pipeline/asset_library.h"
#include "asset_pipeline/asset_photos.h"
#include "authoring/service/core/authoring_service.h"
#include "authoring/service/inspection/world_session.h"
#include "core/foundation/jobs.h"
#include "core/foundation/path_text.h"
#include "core/gpu_assets/device_session.h"
#include "core/partition/world_store.h"
#include "core/platform/active_project.h"
#include "core/platform/application_input.h"
#include "core/platform/command_line.h"
#include "core/platform/frame_pacing.h"
#include "core/platform/log.h"
#include "core/platform/monitors.h"
#include "core/platform/paths.h"
#include "core/platform/termination_signal.h"
#include "core/platform/wall_clock.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/render/renderer.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/image.h"
#include "core/scene/scene_file.h"
#include "core/script_host/script_module.h"
#include "core/world/apply_quality.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "studio/shell/editor_run.h"
#include "studio/shell/editor_settings.h"
#include "studio/shell/host.h"
#include "studio/shell/texture_setup.h"
#include "ui/intro.h"
#include "ui/kit.h"
#include "ui/palette.h"

namespace quorin::editor {

namespace platform = core::platform;
namespace rhi = core::rhi;

namespace {

// A partitioned world: a ".qrnworld" folder that holds "world.qrnworld", or
// one this user may not look into, whose opening then says why.
bool WorldFolder(const std::filesystem::path& path) {
    if (path.extension() != ".qrnworld") return false;
    std::error_code error;
    if (std::filesystem::is_regular_file(path / "world.qrnworld", error)) return true;
    return error == std::errc::permission_denied && std::filesystem::is_directory(path, error);
}

}  // namespace

std::function<void(const std::string& text, float progress)> splashObserver;
std::function<void(const std::string& step)> shutdownObserver;

void InstallScriptGame(core::RuntimeHost& host, const core::ProjectContext& project) {
    const std::function<void(core::RuntimeHost&)> install = core::ScriptGame(project, false);
    if (install) install(host);
}

int RunEditor(int argc, char** argv, const GameHook& hook, const std::filesystem::path& defaultMap,
              const core::Scene& blank) {
    core::World world;
    world.document.Reset(blank);
    return RunEditorOn(argc, argv, world, defaultMap, hook);
}

int RunEditor(int argc, char** argv, core::World& world, const std::filesystem::path& defaultMap) {
    return RunEditorOn(argc, argv, world, defaultMap, GameHook());
}

int RunEditor(int argc, char** argv, const RuntimeInstaller& install,
              const std::filesystem::path& defaultMap) {
    core::World world;
    core::RuntimeHostOptions options;
    options.step = 1.0f / 60.0f;
    options.maxTicksPerFrame = 5;
    core::RuntimeHost host(world, options);
    if (install) install(host);
    return RunEditorOn(argc, argv, world, defaultMap, GameHook());
}

int RunEditorOn(int argc, char** argv, core::World& world, const std::filesystem::path& defaultMap,
                const GameHook& hook) {
    EditorRun run(argc, argv, world, defaultMap, hook);
    return run.Run();
}

void PhaseTimer::Begin(const std::string& next) {
    const auto now = std::chrono::steady_clock::now();
    if (automation && !name.empty()) {
        std::cout << "ABERTURA " << name << " "
                  << std::chrono::duration<double>(now - start).count() << "\n"
                  << std::flush;
    }
    name = next;
    start = now;
}

EditorRun::EditorRun(int argc, char** argv, core::World& world, std::filesystem::path defaultMap,
                     GameHook hook)
    : argc_(argc),
      argv_(argv),
      world_(world),
      defaultMap_(std::move(defaultMap)),
      hook_(std::move(hook)) {}

EditorRun::~EditorRun() { ReleaseOwned(); }

// The runtime host goes first: it detaches from the runtime it runs on.
void EditorRun::ReleaseOwned() {
    service_.reset();
    host_.reset();
    session_.reset();
    ownedHost_.reset();
    ownedRuntime_.reset();
}

QualityControl EditorRun::Quality() {
    return QualityControl{profile_,       qualityPath_, renderer_.get(), world_,
                          session_.get(), project_,     &passedOver_};
}

void EditorRun::Splash(const std::string& text, float progress) {
    if (!splashOpen_) return;
    if (splashObserver) splashObserver(text, progress);
    splash_.Show(ui_, text, progress, 0.0f);
}

int EditorRun::Run() {
    if (const std::optional<int> early = StartUp()) {
        ReleaseOwned();
        return *early;
    }
    Loop();
    return ShutDown();
}

bool EditorRun::OpenWorldFolder(const std::filesystem::path& path, std::string& message) {
    std::string notice;
    if (session_->attached) session_->Detach(world_.document);
    const core::Error opened = session_->Open(path, notice);
    if (!opened.Ok()) {
        message = opened.message;
        return false;
    }
    // A cell this user may not read would be a hole in the world shown, and
    // an edit over it would be saved in its place: the world stays closed.
    const std::string locked = core::partition::UnreadableCell(session_->streamer.Store());
    if (!locked.empty()) {
        session_->streamer.Close();
        message = locked;
        return false;
    }
    const auto& extent = session_->streamer.Store().manifest.extent;
    const float x = static_cast<float>(extent[2] * 256 + 256 * extent[0]) * 0.5f;
    const float z = static_cast<float>(extent[1] * 256 + extent[3] * 256) * 0.5f;
    if (!session_->Attach(world_.document, x, z, message)) return false;
    world_.ResetGame();
    world_.Synchronize();
    editor_->mapPath = path;
    editor_->mapWritable = true;
    world_.CanStartGame();
    editor_->MapLoaded(world_);
    const int n = session_->window.size;
    editor_->status = "Mundo " + world_.document.scene.name +
                      " aberto: " + std::to_string(extent[2] - extent[0] + 1) + " x " +
                      std::to_string(extent[3] - extent[1] + 1) + " células, janela " +
                      std::to_string(n) + " x " + std::to_string(n) + ".";
    if (!notice.empty()) editor_->status += " " + notice;
    editor_->status += editor_->HeldNotice();
    return true;
}

void EditorRun::OpenStartMap() {
    const std::filesystem::path path = editor_->mapPath;
    // A folder of maps that cannot be listed is not an empty one: the blank
    // map shown in its place is never saved into it.
    const std::string folderRefusal = core::MapsFolderRefusal(path.parent_path());
    if (!folderRefusal.empty()) {
        startNote_.clear();
        editor_->mapWritable = false;
        editor_->mapUnreadable = folderRefusal;
        editor_->mapFolderUnreadable = true;
        return;
    }
    if (WorldFolder(path)) {
        std::string error;
        if (OpenWorldFolder(path, error)) return;
        // The default map opens in its place, said to be another map: the
        // blank scene under its name would be saved over it.
        editor_->mapPath = path.parent_path() / defaultMap_.filename();
        startNote_ = "O mundo " + core::Utf8Of(path.filename()) + " não abriu: " + error +
                     ". Ele ficou como estava; o editor abriu " +
                     core::Utf8Of(editor_->mapPath.filename()) + " em seu lugar.";
    }
    core::Scene scene;
    const core::MapFileLoad load = core::LoadMapFile(editor_->mapPath, scene);
    if (load.state == core::MapFileState::Missing) return;
    editor_->mapWritable = load.state == core::MapFileState::Loaded;
    editor_->mapUnreadable = load.refusal;
    if (!editor_->mapWritable) return;
    world_.document.Reset(std::move(scene));
    world_.ResetGame();
    world_.Synchronize();
    if (world_.UpgradeMap()) world_.Synchronize();
}

void EditorRun::StartBridge() {
    bridgeWanted_ = false;
    std::string error;
    if (!bridge_->Start(BridgeIdentity(*host_, *service_), error)) {
        editor_->status += " A ponte de IA nao abriu: " + error + ".";
    }
    bridgeOpen_ = bridge_->server.IsOpen();
    if (bridgeOpen_) platform::AddWindowFlags(platform::window_flag::RunMinimized);
}

std::optional<int> EditorRun::StartUp() {
    // 1. Options.
    const std::vector<std::string> words = core::Arguments(argc_, argv_);
    std::string error;
    if (!ParseEditorOptions(
            std::vector<std::string>(words.begin() + (words.empty() ? 0 : 1), words.end()),
            options_, error)) {
        std::cerr << error << "\n";
        return kExitOptionOrWindow;
    }
    if (options_.noSupersampling) stageSupersample = false;
    if (!options_.api.empty()) rhi::SelectGraphicsApi(options_.api.c_str());
    automation_ = options_.Automation();
    phases_.automation = automation_;
    const bool interactive = !automation_;

    // 2. The editor.
    editor_ = std::make_unique<MapEditor>();
    editor_->thinGrid = !options_.fullGrid;

    // 3. The project.
    project_ = core::DiscoverWorkingProject();
    core::SetActiveProject(project_);
    world_.UseProject(project_.paths);

    // 4, 5. World runtime and runtime host.
    if (world_.runtime == nullptr) {
        ownedRuntime_ = std::make_unique<core::WorldRuntime>(world_, core::jobs::SharedScheduler());
    }
    world_.runtime->walking = false;
    if (world_.runtime->registry.context == nullptr) {
        core::RuntimeHostOptions hostOptions;
        hostOptions.step = 1.0f / 60.0f;
        hostOptions.maxTicksPerFrame = 5;
        ownedHost_ = std::make_unique<core::RuntimeHost>(world_, hostOptions);
        if (hook_) hook_(*ownedHost_, project_);
    }

    // 6, 7. Folders and settings.
    editor_->workingFolder = project_.paths.root;
    editor_->programFolder = project_.paths.programFolder;
    editor_->interactive = interactive;
    settingsPath_ = EditorSettingsFile(project_.paths);
    if (interactive) {
        legacyScale_ =
            ReadEditorSettingsFile(settingsPath_, *editor_, &settingsRefused_, &startNotices_);
    }

    // 8, 9. Log and window.
    platform::SetLogThreshold(platform::LogLevel::Warning);
    platform::RequestWindowFlags(interactive ? 0x6C : 0xE4);
    const int width = options_.WindowWidth();
    const int height = options_.WindowHeight();

    // 10. The window.
    if (!platform::WindowReady()) {
        platform::StartWallClock();
        const bool opened =
            interactive
                ? platform::OpenAppWindow(560, 315, "QUORIN Engine | Editor de mundos")
                : platform::OpenAppWindow(width, height, "QUORIN Engine | Editor de mundos");
        if (!opened) return kExitOptionOrWindow;
        rhi::PrepareDefaults();
        device_ = std::make_unique<core::DeviceScope>(core::Device::Graphics);
        platform::InstallApplicationInput(platform::WindowInputDevice());
        platform::WatchForTermination();
    }

    // 11. The icon.
    const core::FileLocator projectFiles{project_.paths.root, project_.paths.programFolder};
    {
        const std::string icon =
            core::FindFilePath(projectFiles, "assets/marca/quorin-icon-256.png");
        Image image = core::PathExists(icon) ? core::LoadImageFile(icon.c_str()) : Image{};
        if (image.data != nullptr && image.format == core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
            platform::SetIcon(static_cast<const unsigned char*>(image.data), image.width,
                              image.height);
        }
        core::FreeImage(image);
    }

    // 12, 13. Pacing, splash and UI.
    platform::DisableExitKey();
    platform::LimitFrameRate(60);
    ui_.locator = core::LocatorBesideExecutable();
    ui_.locator.primary = project_.paths.root;
    ui_.locator.secondary = project_.paths.programFolder;
    ui_.Init(true);
    splash_.title = "Editor de mundos";
    if (interactive) {
        splash_.Open(ui_, options_.hasCentre, options_.centreX, options_.centreY);
        splashOpen_ = true;
    }

    // 14-17. The world.
    phases_.Begin("mundo");
    Splash("Carregando o mundo", 0.04f);
    if (interactive) {
        world_.loading = [this](const std::string& text, float progress) {
            Splash(text, 0.04f + 0.26f * std::clamp(progress, 0.0f, 1.0f));
        };
    }
    UseDefaultTextureCaches();
    core::AssetLibrary& library = world_.Assets();
    library.onDemand = true;
    library.listFromIndex = true;
    // The runtime installs a reader for processes without a graphics device,
    // which takes only collision shapes from a package; the editor draws its
    // models, so packages load whole.
    library.reader = nullptr;
    library.indexFile = core::AssetLibrary::DefaultIndexFile(library.LibraryFolder());
    world_.Start();
    if (automation_) {
        std::uint64_t bytes = 0;
        for (const core::SceneAsset& entry : library.entries) {
            for (int m = 0; m < entry.model.meshCount; ++m)
                bytes += MeshBytes(entry.model.meshes[m]);
        }
        std::cout << "MALHAS_DOS_PACOTES_MIB " << static_cast<double>(bytes) / 1048576.0 << "\n"
                  << std::flush;
    }
    world_.loading = nullptr;

    // 18. Shaders and the renderer.
    StartCooking();
    phases_.Begin("shaders");
    Splash("Compilando os shaders", 0.3f);
    renderer_ = std::make_unique<core::Renderer>();
    renderer_->Init();
    renderer_->showPlayer = false;
    renderer_->editing = true;
    renderer_->geometryCacheFolder = core::Renderer::DefaultGeometryCache();
    // Large placement previews go through the renderer's ghost drawing.
    editor_->ghostDraw = [this](const core::SceneAsset& asset, Matrix transform, Color colour) {
        if (!renderer_) return;
        auto& model = const_cast<Model&>(asset.model);
        renderer_->GhostDraw(model, transform, colour, std::hash<std::string>{}(asset.id));
    };
    if (!renderer_->ready) {
        renderer_->Release();
        world_.Close();
        if (device_) device_->Close();
        device_.reset();
        platform::InstallApplicationInput(nullptr);
        platform::CloseAppWindow();
        ui_.Release();
        core::jobs::SharedScheduler().Shutdown();
        return kExitRendererNotReady;
    }

    // 20. Quality.
    profile_ = core::QualityProfile::For(core::QualityLevel(2));
    qualityPath_ = project_.paths.GraphicsSettings();
    if (interactive) {
        StartQuality start = LoadStartQuality(project_.paths);
        profile_ = std::move(start.profile);
        qualityPath_ = std::move(start.savePath);
        passedOver_ = std::move(start.passedOver);
        if (!start.notice.empty()) {
            startNotices_ += (startNotices_.empty() ? "" : " ") + start.notice;
        }
        ApplyQualityTo(profile_, renderer_.get(), world_.runtime, nullptr);
    } else {
        profile_.options = renderer_->options;
        profile_.level = profile_.Matching();
    }
    if (renderer_->options.vsync) {
        platform::AddWindowFlags(platform::window_flag::VSync);
    } else {
        platform::RemoveWindowFlags(platform::window_flag::VSync);
    }
    platform::LimitFrameRate(renderer_->options.frameLimit);

    // 21. Panels asked for on the command line.
    editor_->graphicsDialogOpen = options_.graphics && (interactive || options_.editorCapture);
    editor_->performanceOpen = options_.performance && (interactive || options_.editorCapture);
    editor_->labAtStart = options_.physicsLab && interactive;

    // 22, 23. The editor and its thumbnails.
    phases_.Begin("miniaturas");
    Splash("Gerando as miniaturas", 0.42f);
    editor_->Init(world_, [this](int done, int total) {
        Splash("Gerando as miniaturas (" + std::to_string(done + 1) + " de " +
                   std::to_string(total) + ")",
               0.42f + 0.4f * static_cast<float>(done) / static_cast<float>(std::max(total, 1)));
    });
    editor_->UsePhotos(core::AssetPhotos::DefaultFolder(), library.onDemand);

    // 24, 25. Map path and scale.
    const std::filesystem::path root = project_.paths.root;
    editor_->mapPath = root / defaultMap_;
    if (interactive) {
        const core::StartMap start =
            core::ChooseStartMap((root / defaultMap_).parent_path(), defaultMap_.filename());
        editor_->mapPath = start.path;
        // The remembered map is unknown: the default one opens, said to be
        // perhaps another, and "active.txt" is not replaced in this run.
        if (!start.refusal.empty()) {
            startNote_ = start.refusal +
                         " O mapa aberto por último não é conhecido: o editor abriu " +
                         core::Utf8Of(start.path.filename()) +
                         " em seu lugar, e o active.txt fica como estava.";
        }
    }
    // Backups, autosave and recovery stay off while the editor only captures
    // or measures itself; so does the recent list.
    editor_->session.enabled = !options_.editorCapture && options_.interfaceFrames == 0;
    if (!automation_) editor_->LoadRecentMaps(editor_->mapPath.parent_path() / "recentes.settings");
    // The favourite and recent assets: never read or written while automated.
    if (!automation_) editor_->LoadAssetLists(editor_->mapPath.parent_path());
    if (automation_) {
        editor_->uiScaleSetting = 1.0f;
    } else if (legacyScale_) {
        // Older versions stored the scale absolute; the window now exists, so
        // the monitor's own scale is known.
        editor_->uiScaleSetting = RelativeScaleOf(editor_->uiScaleSetting, SystemDpiScale());
    }
    if (options_.uiScale >= 0.0f && std::isfinite(options_.uiScale)) {
        editor_->uiScaleSetting = std::min(options_.uiScale, 4.0f);
    }

    // 26. The world session.
    phases_.Begin("mapa");
    Splash("Abrindo o mapa", 0.84f);
    session_ = std::make_unique<authoring::WorldSession>(core::jobs::SharedScheduler());
    session_->prepare_window = [this](const core::Scene& scene) {
        core::AssetLibrary& assets = world_.Assets();
        if (assets.onDemand) assets.LoadScenePackages(scene);
    };
    session_->window_ready = [this](const core::Scene& scene) {
        core::AssetLibrary& assets = world_.Assets();
        return assets.onDemand ? assets.ScenePackagesReady(scene) : true;
    };
    editor_->worldSession = session_.get();
    if (interactive) ApplyQualityTo(profile_, nullptr, nullptr, &session_->streamer);

    // 27. What the map path names.
    OpenStartMap();
    // The project's brush presets, beside the editor's settings.
    editor_->LoadBrushPresets(project_.paths.Maps() / "brushes.settings");

    // 28. The scene.
    phases_.Begin("cena");
    Splash("Preparando a cena", 0.92f);
    world_.Synchronize();
    world_.CanStartGame();
    // Files the start passed over lead the first line the window shows, after
    // what entering says about the map itself (not read, held by another
    // editor, another map in its place), which the person needs first.
    if (!startNotices_.empty()) editor_->SayFirst(startNotices_);
    if (!session_->attached) {
        // A document that has a saved file state is entered as it is; a blank
        // one is framed first.
        std::error_code unseen;
        if (world_.document.revision != 0 || std::filesystem::exists(editor_->mapPath, unseen)) {
            editor_->Enter(world_);
        } else {
            editor_->MapLoaded(world_);
        }
    }
    if (!startNote_.empty()) editor_->SayFirst(startNote_);
    phases_.Begin("");

    // 29. Every package when the library is not on demand.
    if (!library.onDemand) library.RequestAll();

    // 31. Host, authoring service and bridge.
    host_ = std::make_unique<EditorAuthoringHost>(
        *editor_, world_, project_, [this]() { return Quality().Read(); },
        [this](core::QualityLevel level, bool save, std::string& message) {
            return Quality().Set(level, save, message);
        },
        [this](const std::filesystem::path& path, std::string& message) {
            if (!OpenWorldFolder(path, message)) return false;
            lastOpenedPath_ = path;
            return true;
        },
        [this]() {
            if (session_->attached) session_->Detach(world_.document);
        });
    service_ = std::make_unique<authoring::AuthoringService>(world_, *host_);
    service_->world_session = session_.get();
    editor_->authoring = service_.get();
    bridge_ = std::make_unique<McpBridge>();

    // 32, 33. The bridge, now or once the library is idle.
    bridgeWanted_ = options_.BridgeWanted();
    if (bridgeWanted_ && library.inFlight.empty() && library.requests.empty()) StartBridge();
    identityMapPath_ = editor_->mapPath;

    // 34. The working window.
    if (interactive) {
        splash_.Close();
        splashOpen_ = false;
        platform::AddWindowFlags(platform::window_flag::Hidden);
        frame_.SwitchFullscreen(true);
        // Full screen remembered the splash's rectangle; leaving it returns
        // to the working size in the middle of the monitor's work area.
        UseWorkingRectangle(frame_, width, height);
        platform::SetMinimumWindowSize(960, 600);
        platform::BeginFrame();
        core::render2d::ClearScreen(editor_->introSetting ? Color{0, 0, 0, 255} : tk::Canvas);
        platform::EndFrame();
        platform::RemoveWindowFlags(platform::window_flag::Hidden);
        if (editor_->introSetting) {
            const std::string film =
                core::FindFilePath(projectFiles, "assets/abertura/abertura.txt");
            const std::size_t cut = film.find_last_of("/\\");
            PlayIntro(cut == std::string::npos ? std::string() : film.substr(0, cut));
        }
    } else {
        platform::SetMinimumWindowSize(960, 600);
    }

    // 35. A capture larger than the monitor draws off screen.
    if (options_.editorCapture) {
        const int monitor = platform::CurrentMonitor();
        if (width > platform::MonitorWidth(monitor) || height > platform::MonitorHeight(monitor)) {
            captureTarget_ = rhi::CreateRenderTarget(width, height);
        }
    }
    host_->renderer = renderer_.get();
    host_->sceneClock = &previewTime_;
    return std::nullopt;
}

}  // namespace quorin::editor
