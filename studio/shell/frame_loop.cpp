// The frame loop: the draw decision, the shell's requests, the world's
// upkeep, then a drawn frame or the idle wait; and the shut-down order.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "asset_pipeline/asset_library.h"
#include "authoring/service/core/authoring_service.h"
#include "authoring/service/inspection/world_session.h"
#include "core/foundation/jobs.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/application_input.h"
#include "core/platform/frame_pacing.h"
#include "core/platform/paths.h"
#include "core/platform/program_launch.h"
#include "core/platform/project_thumbnail.h"
#include "core/platform/termination_signal.h"
#include "core/platform/wall_clock.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/render/renderer.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/scene/scene_file.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "studio/shell/editor_main.h"
#include "studio/shell/editor_run.h"
#include "studio/shell/editor_settings.h"
#include "studio/shell/host.h"
#include "studio/shell/screen_probes.h"
#include "studio/shell/shell_requests.h"
#include "ui/kit.h"
#include "ui/painter.h"
#include "ui/palette.h"

namespace quorin::editor {

namespace platform = core::platform;
namespace rhi = core::rhi;

namespace {

constexpr int kEscape = 256, kF2 = 291, kF3 = 292, kF6 = 295, kF7 = 296, kF8 = 297, kF11 = 300;
constexpr unsigned kFlagUndecorated = 8;

bool InputActivity() {
    const platform::InputDevice& in = platform::ApplicationInput();
    const Vector2 delta = in.MouseDelta();
    if (delta.x != 0.0f || delta.y != 0.0f || in.MouseWheel() != 0.0f) return true;
    if (platform::FilesDropped() || platform::WindowResized()) return true;
    for (int b = 0; b < 3; ++b) {
        if (in.MouseButtonDown(b) || in.MouseButtonPressed(b) || in.MouseButtonReleased(b)) {
            return true;
        }
    }
    for (int k = 32; k <= 348; ++k) {
        if (in.KeyDown(k) || in.KeyPressed(k) || in.KeyReleased(k)) return true;
    }
    return false;
}

// The framebuffer goes with its depth renderbuffer. That id numbers a
// renderbuffer, not a texture: handed to DestroyTexture it deleted whichever
// texture had the same number, a glyph atlas among them, whose text then drew
// as stray dots from the next viewport resize on.
void ReleaseTarget(RenderTexture& target) {
    if (target.id == 0) return;
    core::ReleaseRenderTexture(target, 0);
}

}  // namespace

void EditorRun::Loop() {
    wallStart_ = std::chrono::steady_clock::now();
    loopStart_ = platform::WallSeconds();
    lastFrame_ = loopStart_;
    lastSecond_ = loopStart_;
    lastOpenedPath_ = editor_->mapPath;
    lastCustomFrame_ = editor_->customFrameSetting;
    atlasBuiltAtStart_ = ui_.shared ? ui_.shared->fonts.built : 0;
    if (options_.interfaceFrames > 0)
        samples_.reserve(static_cast<std::size_t>(options_.interfaceFrames));
    gpuTimer_.Init();
    bool wasFocused = false;
    const bool idleMeasuring = options_.idleSeconds > 0.0;
    const bool drawEveryIteration = automation_ && !idleMeasuring;
    // Outside drivers aim their clicks by this dump; the controls then record
    // their anchors, which they do not otherwise.
    ScreenProbes probes = ScreenProbes::FromEnvironment();
    if (probes.Active()) editor_->measuring = true;

    while (!finished_) {
        const auto iterationStart = std::chrono::steady_clock::now();
        // 1, 2. The draw decision.
        const double now = platform::WallSeconds();
        const bool minimised = platform::WindowMinimized();
        const bool focused = platform::WindowFocused();
        core::AssetLibrary& library = world_.Assets();
        const bool libraryBusy = !library.inFlight.empty() || !library.requests.empty();
        LoopFacts facts;
        facts.now = now;
        facts.minimised = minimised;
        facts.focused = focused;
        facts.input = InputActivity();
        facts.revision = world_.document.revision;
        facts.status = editor_->status;
        facts.screenWidth = platform::ScreenWidth();
        facts.screenHeight = platform::ScreenHeight();
        const Camera3D camera = editor_->Camera();
        facts.cameraPosition = camera.position;
        facts.cameraTarget = camera.target;
        facts.pendingWork = renderer_->waitingSectors > 0 || renderer_->waterSurfacePending ||
                            libraryBusy || (bridge_ && bridge_->Active()) || editor_->Busy();
        facts.progressShown = editor_->Busy();
        facts.animatedScene =
            focused && AnimatedScene(world_.document.scene,
                                     editor_->viewer.viewerIndex >= 0 || editor_->labOpen);
        facts.readoutOpen = editor_->graphicsDialogOpen || editor_->performanceOpen;
        facts.chromeCapture =
            editor_->shellRequests.screenshotRequest || editor_->shellRequests.mapImageRequest;
        // A redraw the interface asked for (a click, a new thumbnail) or
        // scheduled (the status message settling into its quieter colour)
        // wakes an idle editor, the scheduled one once its time comes.
        if (ui_.shared) {
            const InputRouter& router = ui_.shared->router;
            if (router.activity || (router.wakeAt > 0.0 && UiSeconds() >= router.wakeAt)) {
                facts.redrawDue = true;
            }
        }
        const bool decided = watch_.Decide(facts, lastDraw_);
        const bool draw = drawEveryIteration || decided;
        if (draw) {
            ++drawnFrames_;
            // The frame about to be drawn asks again for whatever it still needs.
            if (ui_.shared) {
                ui_.shared->router.activity = false;
                ui_.shared->router.wakeAt = 0.0;
            }
        }
        graphicsWasOpen_ = editor_->graphicsDialogOpen;

        // 3. Focus.
        if (focused && !wasFocused && !automation_) editor_->Activated(world_);
        wasFocused = focused;

        // 4. Close.
        // Taken, not read: a close that a splash or progress frame polled
        // since the last turn still counts.
        if (TakeCloseRequests(*editor_, world_, platform::TakeCloseRequest(),
                              platform::TakeTermination(), automation_)) {
            break;
        }

        // 5, 6. Shell requests and function keys.
        ShellRequests();
        const platform::InputDevice& in = platform::ApplicationInput();
        if (!editor_->OwnsKeyboard()) {
            if (in.KeyPressed(kF3) || editor_->shellRequests.performance) {
                editor_->performanceOpen = !editor_->performanceOpen;
            }
            if (in.KeyPressed(kF6)) renderer_->shadingView = renderer_->shadingView == 2 ? 0 : 2;
            if (in.KeyPressed(kF7)) renderer_->wholeTerrainView = !renderer_->wholeTerrainView;
            if (in.KeyPressed(kF8) || editor_->shellRequests.graphicsDialog) {
                editor_->FinishStroke(world_);
                editor_->graphicsDialogOpen = !editor_->graphicsDialogOpen;
            }
            if (in.KeyPressed(kEscape) && editor_->graphicsDialogOpen) {
                editor_->graphicsDialogOpen = false;
                // That Esc is spent: the editor's own Esc would also leave the
                // mode the dialog was opened over.
                editor_->escUsed = true;
            }
        }
        editor_->shellRequests.performance = false;
        editor_->shellRequests.graphicsDialog = false;

        // 7. Layout.
        ui_.inputEnabled = !graphicsWasOpen_;
        editor_->Resize(ui_);
        ui_.inputEnabled = true;

        // 8, 9. Game runtime state and replays.
        editor_->playRunning = play_.Running();
        const std::filesystem::path playExecutable = world_.PlayExecutable();
        if (playExecutable != playExecutable_) {
            // Joined only when the world names another program: this runs every turn.
            playExecutable_ = playExecutable;
            editor_->runtimeProgram = playExecutable.empty()
                                          ? std::filesystem::path()
                                          : project_.paths.programFolder / playExecutable;
        }
        ReplayRequests();

        // 10. The map path.
        if (editor_->mapPath != lastOpenedPath_) {
            lastOpenedPath_ = editor_->mapPath;
            if (!automation_ && !core::RememberMap(editor_->mapPath)) {
                editor_->status += " Não foi possível lembrar o mapa para a próxima vez.";
            }
        }

        // 11. A map asked for after the leave prompt.
        OpenRequestedMap();

        // 12, 13. Frame step and update.
        const double dt = std::min(now - lastFrame_, 0.1);
        lastFrame_ = now;
        previewTime_ += static_cast<float>(dt);
        const auto updateStart = std::chrono::steady_clock::now();
        editor_->Update(world_, ui_, static_cast<float>(dt), nullptr);
        const double updateMs = std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - updateStart)
                                    .count();

        // 14. The world.
        core::WorldRuntime& runtime = *world_.runtime;
        if (session_->attached) {
            session_->Frame(world_.document, camera.target.x, camera.target.z,
                            editor_->DocumentGestureOpen());
            runtime.FocusPlants(camera.target.x, camera.target.z);
            runtime.KeepTerrainCurrent();
        } else if (!editor_->DocumentGestureOpen()) {
            runtime.FocusPlants(camera.target.x, camera.target.z);
            runtime.KeepTerrainCurrent();
        }
        runtime.Pump(8);

        // 15. New and converted partitioned worlds.
        RunWorldRequests(*editor_, world_, *session_);

        // 16, 17. Automation commands and the test run.
        if (drawnFrames_ == 1 && !commandsRun_) RunCommands();
        TestRun();

        // 18, 19. Autosave and the bridge.
        editor_->Autosave(world_, static_cast<float>(dt));
        if (editor_->mapPath != identityMapPath_) {
            identityMapPath_ = editor_->mapPath;
            bridge_->UpdateIdentity(BridgeIdentity(*host_, *service_));
        }
        if (editor_->shellRequests.stopAiRequest) {
            editor_->shellRequests.stopAiRequest = false;
            bridge_->StopAi(*service_);
        }
        bridge_->Frame(*service_);
        if (bridge_->Active()) {
            editor_->aiActivity = bridge_->lastOperation;
        } else {
            editor_->aiActivity.clear();
        }

        // 20. Previews.
        world_.AnimatePreview(previewTime_, 0.0f);

        // 21. The rain ambience, for a person only: an automation run stays
        // silent and never opens the audio output.
        if (!automation_) {
            if (editor_->viewportSound && world_.document.scene.environment.rain > 0.001f) {
                rain_.Open(ui_.locator);  // once: a failed open waits for Close
            }
            const bool audible = editor_->viewportSound && !editor_->playRunning && focused;
            rain_.Update(runtime.AudioView(), editor_->Camera().position, static_cast<float>(dt),
                         audible, 1.0f);
        }

        // 22. Once a second.
        if (now - lastSecond_ >= 1.0) {
            lastSecond_ = now;
            editor_->KeepLibrary(world_, now);
            if (!library.indexFile.empty()) {
                library.SaveBehaviours(core::AssetLibrary::BehavioursFileFor(library.indexFile));
            }
        }

        // 23. Draw or wait.
        if (draw) {
            const auto uiStart = std::chrono::steady_clock::now();
            DrawFrame(now);
            if (probes.Active()) {
                probes.Dump(
                    *editor_, editor_->Context(world_), ui_, world_.document,
                    ProbeFrame{drawnFrames_, platform::RenderWidth(), platform::RenderHeight()});
            }
            const double uiMs = std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - uiStart)
                                    .count();
            if (!finished_ && automation_ && !idleMeasuring) {
                InterfaceSample(std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - iterationStart)
                                    .count(),
                                updateMs, uiMs);
            }
        } else {
            IdlePath();
            // The idle wait sleeps whole milliseconds (rounded up): a wait for
            // the next look at the input needs no sub-millisecond finish, and
            // the shared frame wait spins through its last twentieth.
            const double wait = minimised ? 0.1 : 1.0 / 30.0;
            platform::SleepMilliseconds(static_cast<int>(std::ceil(wait * 1000.0)));
        }

        // 24. Idle measuring ends.
        ++iterations_;
        if (idleMeasuring && !draw) {
            const double elapsed = platform::WallSeconds() - loopStart_;
            if (elapsed >= options_.idleSeconds) finished_ = true;
        }
    }
}

void EditorRun::ShellRequests() {
    MapEditor& e = *editor_;
    if (e.assetStudioRequest) StartAssetStudio(e, Places());
    if (!e.revealPath.empty()) RevealPath(e);
    if (e.shellRequests.minimize) {
        e.shellRequests.minimize = false;
        platform::Minimize();
    }
    if (e.shellRequests.toggleMaximize) {
        e.shellRequests.toggleMaximize = false;
        frame_.ToggleMaximize(e.customFrameSetting);
    }
    const bool f11 = platform::ApplicationInput().KeyPressed(kF11) && !e.OwnsKeyboard();
    if (e.shellRequests.fullscreen || f11) {
        e.shellRequests.fullscreen = false;
        frame_.SwitchFullscreen(e.customFrameSetting);
        KeepNormalWindowInWorkArea(frame_, e.customFrameSetting);
    }
    e.windowFullscreen = frame_.inFullscreen;
    e.shellRequests.maximized = frame_.Maximized(e.customFrameSetting);
    e.shellRequests.customFrame = e.customFrameSetting;
    if (!automation_ && e.customFrameSetting != lastCustomFrame_) {
        lastCustomFrame_ = e.customFrameSetting;
        if (e.customFrameSetting) {
            platform::AddWindowFlags(kFlagUndecorated);
        } else {
            platform::RemoveWindowFlags(kFlagUndecorated);
        }
    }
}

void EditorRun::ReplayRequests() {
    // The folders are only put together for a request: this runs every turn.
    const auto& asked = editor_->shellRequests;
    if (!asked.recordRequest && !asked.watchRequest) return;
    RunReplayRequest(*editor_, world_, play_, Places());
}

ShellPlaces EditorRun::Places() const {
    return ShellPlaces{project_.paths.programFolder, project_.paths.root, project_.paths.Replays()};
}

void EditorRun::OpenRequestedMap() {
    MapEditor& e = *editor_;
    if (e.mapToOpen.empty()) return;
    const std::filesystem::path path = e.mapToOpen;
    e.mapToOpen.clear();
    std::error_code error;
    if (path.extension() == ".qrnworld" &&
        std::filesystem::is_regular_file(path / "world.qrnworld", error)) {
        std::string message;
        if (!OpenWorldFolder(path, message)) {
            e.status = "O mundo não abriu: " + message + ". O mapa atual foi preservado.";
        } else {
            lastOpenedPath_ = path;
        }
        return;
    }
    core::Scene scene;
    const core::MapFileLoad load = core::LoadMapFile(path, scene);
    if (load.state != core::MapFileState::Loaded) {
        e.status = load.refusal.empty()
                       ? "Mapa inválido ou inacessível. O mapa atual foi preservado."
                       : load.refusal + " O mapa atual foi preservado.";
        return;
    }
    if (session_->attached) session_->Detach(world_.document);
    world_.document.Reset(std::move(scene));
    world_.ResetGame();
    world_.Synchronize();
    e.mapPath = path;
    e.mapWritable = true;
    world_.Synchronize();
    world_.CanStartGame();
    e.MapLoaded(world_);
    lastOpenedPath_ = path;
    if (!automation_ && !core::RememberMap(path)) {
        e.status = "Mapa aberto, mas não foi possível lembrar a seleção.";
    }
}

void EditorRun::TestRun() {
    MapEditor& e = *editor_;
    const bool f2 = platform::ApplicationInput().KeyPressed(kF2) && !e.OwnsKeyboard() &&
                    !e.graphicsDialogOpen && !graphicsWasOpen_;
    if (!f2 && !e.playRequested) return;
    e.playRequested = false;
    if (play_.Running()) {
        play_.Stop();
        e.status = "Encerrando o teste. O mapa continua aberto.";
        return;
    }
    if (e.runtimeProgram.empty()) {
        e.status = "Este mundo não tem um runtime para testar o mapa.";
        return;
    }
    if (!world_.CanStartGame()) {
        e.status = "Não há espaço para iniciar o jogo. Libere uma área de chão seco no mapa.";
        return;
    }
    if (!e.Save(world_)) return;
    std::string message;
    const bool direct3d12 = core::rhi::ActiveGraphicsApi() == core::rhi::GraphicsApi::DirectX12;
    if (!play_.Start(e.runtimeProgram, e.mapPath, message, false,
                     RuntimeArguments({}, direct3d12))) {
        e.status = message;
        return;
    }
    e.status = "Teste aberto em outra janela. F2 encerra; o progresso é temporário.";
}

void EditorRun::RunCommands() {
    commandsRun_ = true;
    for (const std::string& name : options_.commands) {
        if (const auto command = CommandFor(name)) {
            editor_->Execute(world_, command->first, command->second);
        } else if (IsViewerCommand(name)) {
            viewerRequested_ = true;
        } else {
            std::cerr << "--executar: comando desconhecido: " << name << "\n";
            automationOk_ = false;
        }
    }
}

// The asset viewer's request: once more than three frames were drawn and the
// library is idle (or 120 s passed), the viewer opens on the first asset and
// the request is settled when its model has arrived (the library is idle
// again, or the 120 s passed); with no asset the run reports it and fails,
// and the capture goes on.
void EditorRun::CheckViewerRequest(double now) {
    const core::AssetLibrary& library = world_.Assets();
    const bool idle = library.inFlight.empty() && library.requests.empty();
    if (!(drawnFrames_ > 3 && idle) && now - loopStart_ < 120.0) return;
    if (editor_->viewer.viewerIndex >= 0) {
        viewerChecked_ = true;
        return;
    }
    int first = -1;
    for (std::size_t i = 0; i < library.entries.size() && first < 0; ++i) {
        const core::SceneAsset& entry = library.entries[i];
        if (!entry.id.empty() && !entry.retired) first = static_cast<int>(i);
    }
    if (first < 0) {
        std::cerr << "--executar visualizador: a biblioteca do projeto nao tem asset.\n";
        automationOk_ = false;
        viewerChecked_ = true;
        return;
    }
    editor_->OpenViewer(editor_->Context(world_), first);
    // A model in memory asks for nothing: the viewer shows it in this frame.
    viewerChecked_ = library.inFlight.empty() && library.requests.empty();
}

void EditorRun::PumpLibrary() {
    core::AssetLibrary& library = world_.Assets();
    const bool busy = !library.inFlight.empty() || !library.requests.empty();
    if (busy) {
        library.Pump(6.0);
    } else if (bridgeWanted_) {
        StartBridge();
    }
    // A new thumbnail is shown by the next frame.
    if (editor_->PumpThumbnails(world_, 4.0) && ui_.shared) ui_.shared->router.activity = true;
}

void EditorRun::DrawFrame(double now) {
    MapEditor& e = *editor_;
    lastDraw_ = now;
    const Rectangle pixels = e.viewportPixels;
    const int vw = std::max(1, static_cast<int>(pixels.width));
    const int vh = std::max(1, static_cast<int>(pixels.height));
    if (viewportTarget_.id == 0 || viewportTarget_.texture.width != vw ||
        viewportTarget_.texture.height != vh) {
        ReleaseTarget(viewportTarget_);
        viewportTarget_ = rhi::CreateRenderTarget(vw, vh);
        rhi::SetFilter(viewportTarget_.texture, rhi::Filter::Bilinear);
        ++viewportRecreated_;
    }
    renderer_->shadingView = static_cast<int>(e.shadingView);
    renderer_->shoreChannel = e.shoreChannel;
    // The editor's overlay (tool shapes, grid, boxes, previews, gizmo), then
    // any overlay the shell hooked in.
    EditorContext& overlayContext = e.Context(world_);
    renderer_->Draw(world_.runtime->RenderView(), e.Camera(), previewTime_, &viewportTarget_,
                    [&e, &overlayContext] {
                        e.Overlay(overlayContext);
                        if (e.overlayHook) e.overlayHook();
                    });
    PumpLibrary();
    // The laboratory's stage renders into its own target before the 2D pass
    // shows it.
    e.RenderPhysicsLabStage();
    // The viewer's request is settled before the 2D pass, so the frame that
    // ends it already shows the viewer.
    if (viewerRequested_ && !viewerChecked_) CheckViewerRequest(now);

    platform::BeginFrame();
    UI ui = ui_;
    if (captureTarget_.id != 0) {
        rhi::BeginTarget(captureTarget_);
    }
    core::render2d::ClearScreen(tk::Canvas);
    platform::ApplicationInput();
    const Rectangle& v = e.viewportRect;
    ui.Image(viewportTarget_.texture,
             Rectangle{0, 0, static_cast<float>(vw), -static_cast<float>(vh)}, v.x, v.y, v.width,
             v.height, Color{255, 255, 255, 255});
    rhi::FlushBatch();
    gpuTimer_.Begin(static_cast<core::RenderPass>(3));
    if (e.performanceOpen) FillReadout(e.performanceReadout);
    // The panels take no pointer while the graphics dialog was open when the
    // turn began; the dialog itself does. Unattended runs write no settings
    // file, so their dialog names none.
    const UI dialogUi = ui;
    ui.inputEnabled = ui.inputEnabled && !graphicsWasOpen_;
    e.dialogHook = [this, &e, &dialogUi] {
        if (!e.graphicsDialogOpen) return;
        const std::filesystem::path file = automation_ ? std::filesystem::path() : qualityPath_;
        if (GraphicsPanel(dialogUi, profile_, e.graphicsDialogOpen, graphicsScroll_, renderer_->hdr,
                          file, FindPassedOver(passedOver_, file) != nullptr)) {
            ApplyGraphicsChange(profile_, renderer_.get(), world_.runtime,
                                session_ ? &session_->streamer : nullptr, file, e.status,
                                passedOver_);
        }
    };
    // The editor's 2D pass brackets the toolkit's frame itself; the graphics
    // dialog joins it through the hook.
    e.Draw(world_, ui);
    e.dialogHook = nullptr;
    rhi::FlushBatch();
    gpuTimer_.End(static_cast<core::RenderPass>(3));
    if (captureTarget_.id != 0) rhi::EndTarget();

    if (automation_) ReportPhotos();
    if (automation_ && options_.editorCapture && drawnFrames_ > 3 &&
        (!viewerRequested_ || viewerChecked_)) {
        Capture();
        finished_ = true;
    } else if (options_.interfaceFrames > 0 &&
               static_cast<int>(samples_.size()) >= options_.interfaceFrames) {
        finished_ = true;
    }
    platform::EndFrame();
    if (device_) core::RunDeferredReleases(core::Device::Graphics);
}

// The readout's figures of the frame just rendered, the geometry ones from
// the renderer's geometry stream.
void EditorRun::FillReadout(PerformanceReadout& readout) const {
    readout = PerformanceReadout{};
    for (int p = 0; p < core::kRenderPassCount; ++p) readout.passes[p] = renderer_->passMetrics[p];
    readout.renderCpuMs = renderer_->frameMs;
    readout.hdr = renderer_->hdr;
    readout.sectorsWaiting = renderer_->waitingSectors;
    readout.overlaySegments = renderer_->overlaySegments;
    readout.lean = renderer_->wholeTerrainView;
    const core::StreamMetrics& stream = renderer_->streamMetrics;
    readout.geometryInUse = stream.residentBytes;
    readout.geometryBase = stream.pinnedBytes;
    readout.geometryBudget = stream.budgetBytes;
    readout.upload = stream.streamedBytes;
    readout.cache = stream.storageBytes;
    readout.pages[0] = stream.residentPages;
    readout.pages[1] = stream.pages;
    readout.queue = stream.pendingReads;
    readout.unloaded = stream.evictions;
    readout.provisionalLod = stream.fallbacks;
    readout.failures = stream.failures;
    readout.detailBudgetFull = static_cast<std::int32_t>(stream.noRoom);
}

void EditorRun::IdlePath() {
    PumpLibrary();
    platform::PollFrameInput();
    if (device_) core::RunDeferredReleases(core::Device::Graphics);
}

int EditorRun::ShutDown() {
    const auto done = [](const char* step) {
        if (shutdownObserver) shutdownObserver(step);
    };
    if (options_.idleSeconds > 0.0) PrintIdleReport();
    if (options_.interfaceFrames > 0) PrintInterfaceReport();
    if (options_.interfaceFrames > 0 || options_.idleSeconds > 0.0) PrintLibraryReport();
    done("relatorios");
    play_.Stop();
    done("jogo");
    if (bridge_) bridge_->Stop();
    done("ponte");
    if (!automation_) {
        editor_->FinishStroke(world_);
        // Neither write is reported: the exit goes on whatever they answer.
        if (!settingsRefused_) WriteEditorSettings(settingsPath_, *editor_);
        done("preferencias");
        SaveProjectThumbnail(viewportTarget_,
                             core::ProjectThumbnailFile(Absolute(project_.paths.root)));
        done("miniatura");
    }
    ReleaseTarget(viewportTarget_);
    ReleaseTarget(captureTarget_);
    done("alvos");
    rain_.Close();
    done("chuva");
    editor_->Release();
    done("editor");
    ui_.Release();
    done("interface");
    world_.Close();
    done("mundo");
    renderer_->Release();
    done("renderizador");
    if (device_) device_->Close();
    device_.reset();
    platform::InstallApplicationInput(nullptr);
    platform::CloseAppWindow();
    done("janela");
    core::jobs::SharedScheduler().Shutdown();
    done("tarefas");
    gpuTimer_.Release();
    bridge_.reset();
    service_.reset();
    host_.reset();
    session_.reset();
    renderer_.reset();
    ReleaseOwned();
    editor_.reset();
    done("objetos");
    return automationOk_ ? kExitOk : kExitAutomationFailed;
}

}  // namespace quorin::editor
