#pragma once
// One run of the world editor from its decoded options to its exit code: the
// objects start-up creates in order, the frame loop's state, the automation
// modes and the shut-down order. Internal to the program; main thread only.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/play_process.h"
#include "core/platform/project.h"
#include "core/render/gpu_timer.h"
#include "core/render/quality_profile.h"
#include "core/rhi/types.h"
#include "core/runtime/rain_audio.h"
#include "studio/assets/graphics_panel.h"
#include "studio/shell/editor_loop.h"
#include "studio/shell/editor_main.h"
#include "studio/shell/editor_options.h"
#include "studio/shell/editor_settings.h"
#include "studio/shell/host.h"
#include "studio/shell/mcp_bridge.h"
#include "studio/shell/shell_requests.h"
#include "ui/splash.h"
#include "ui/ui.h"
#include "ui/window_frame.h"

namespace quorin::authoring {
class AuthoringService;
class WorldSession;
}  // namespace quorin::authoring

namespace quorin::core {
class DeviceScope;
class Renderer;
class RuntimeHost;
class World;
class WorldRuntime;
}  // namespace quorin::core

namespace quorin::editor {

class EditorAuthoringHost;
class MapEditor;

// Start-up phases: under automation, the end of each named phase prints
// "ABERTURA <name> <seconds>".
struct PhaseTimer {
    bool automation = false;
    std::string name;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    void Begin(const std::string& next);
};

class EditorRun {
public:
    EditorRun(int argc, char** argv, core::World& world, std::filesystem::path defaultMap,
              GameHook hook);
    ~EditorRun();
    EditorRun(const EditorRun&) = delete;
    EditorRun& operator=(const EditorRun&) = delete;

    int Run();

private:
    // Start-up; returns the exit code of a run that ends there, else nothing.
    std::optional<int> StartUp();
    bool OpenWorldFolder(const std::filesystem::path& path, std::string& message);
    void OpenStartMap();
    void StartBridge();
    void Splash(const std::string& text, float progress);
    QualityControl Quality();

    // The frame loop and its parts.
    void Loop();
    void ShellRequests();
    void OpenRequestedMap();
    void ReplayRequests();
    ShellPlaces Places() const;
    void TestRun();
    void RunCommands();
    void CheckViewerRequest(double now);
    void DrawFrame(double now);
    void IdlePath();
    void FillReadout(PerformanceReadout& readout) const;
    void PumpLibrary();
    bool AutomationFrame();
    void Capture();
    void HdrComparison();
    void InterfaceSample(double iterationMs, double updateMs, double uiCpuMs);
    void PrintInterfaceReport();
    void PrintIdleReport();
    void PrintLibraryReport();
    void ReportPhotos();
    int ShutDown();
    void ReleaseOwned();

    int argc_;
    char** argv_;
    core::World& world_;
    std::filesystem::path defaultMap_;
    GameHook hook_;

    EditorOptions options_;
    bool automation_ = false;
    core::ProjectContext project_;
    std::unique_ptr<core::WorldRuntime> ownedRuntime_;
    std::unique_ptr<core::RuntimeHost> ownedHost_;
    std::unique_ptr<MapEditor> editor_;
    std::unique_ptr<core::DeviceScope> device_;
    editor::Splash splash_;
    bool splashOpen_ = false;
    UI ui_;
    std::unique_ptr<core::Renderer> renderer_;
    core::QualityProfile profile_;
    std::filesystem::path qualityPath_;
    std::filesystem::path settingsPath_;  // "editor.settings"
    bool legacyScale_ = false;            // its scale was stored absolute
    // It could not be read, was no regular file or far too large: whatever
    // stands there is left as it is, and the preferences of this run are
    // not kept.
    bool settingsRefused_ = false;
    // The graphics files the start passed over, never written in this run.
    std::vector<PassedOverFile> passedOver_;
    // What the start passed over, said in the window once the map is entered.
    std::string startNotices_;
    std::unique_ptr<authoring::WorldSession> session_;
    std::unique_ptr<EditorAuthoringHost> host_;
    std::unique_ptr<authoring::AuthoringService> service_;
    std::unique_ptr<McpBridge> bridge_;
    bool bridgeWanted_ = false;
    bool bridgeOpen_ = false;
    WindowFrame frame_;
    PhaseTimer phases_;
    core::PlayProcess play_;
    core::GpuTimer gpuTimer_;
    // Opened the first time an interactive run shows rain with the viewport
    // sound on; it opens the audio output itself when nobody else has.
    core::RainAudio rain_;

    // Loop state.
    LoopWatch watch_;
    double lastDraw_ = 0.0;
    double lastFrame_ = 0.0;
    double lastSecond_ = 0.0;
    float previewTime_ = 0.0f;
    std::uint64_t drawnFrames_ = 0;
    std::uint64_t iterations_ = 0;
    RenderTexture viewportTarget_{};
    RenderTexture captureTarget_{};
    int viewportRecreated_ = 0;
    std::filesystem::path lastOpenedPath_;
    // What the start-up could not open in place of the map it opened, said
    // first once the map is entered.
    std::string startNote_;
    std::filesystem::path playExecutable_;  // the world's runtime program last seen
    std::filesystem::path identityMapPath_;
    bool automationOk_ = true;
    bool finished_ = false;
    bool commandsRun_ = false;
    bool photosReported_ = false;
    bool viewerRequested_ = false;
    bool viewerChecked_ = false;
    bool graphicsWasOpen_ = false;
    float graphicsScroll_ = 0.0f;  // the graphics dialog's list, kept while it is closed
    bool lastCustomFrame_ = true;
    double loopStart_ = 0.0;
    std::chrono::steady_clock::time_point wallStart_;
    std::vector<std::array<double, 20>> samples_;
    std::uint64_t atlasBuiltAtStart_ = 0;
};

}  // namespace quorin::editor
