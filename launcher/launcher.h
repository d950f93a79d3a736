#pragma once
// The launcher process up to its window: the command line, the first-map
// function, the order in which the services are built and the direct opening
// of the remembered tool; and the host functions the window loop calls
// (remember the tool, start a module, tell whether input arrived). Main thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/project.h"
#include "launcher/project_creation.h"
#include "launcher/project_service.h"
#include "launcher/update_service.h"

namespace quorin::editor {
class UI;
}

namespace quorin::editor::launcher {

// The decoded command line.
struct Options {
    bool show = false;     // "--mostrar"
    bool capture = false;  // "--launcher-capture"
    bool valid = true;     // false when a value could not be read
    std::string output = "build/launcher-vazio.png";
    std::string page = "inicio";
    std::int32_t width = 1366;
    std::int32_t height = 768;
    float ui_scale = 0.0f;
    std::filesystem::path home;
    std::filesystem::path creation_folder;
    double idle_seconds = 0.0;
    std::string api;
};

// Words after the program name, left to right; unknown words are skipped and
// the first unreadable number stops the reading with `valid` false.
Options ReadOptions(const std::vector<std::string>& arguments);

// Writes a new project's first map: a flat 128 m by 128 m scene, then made the
// folder's active map.
bool WriteFirstMap(const std::filesystem::path& mapPath, const std::string& mapName,
                   std::string& message);

// What the start-up built. When `exit_code` is 0 or above the process ends
// with it; otherwise the window opens over these services.
struct LauncherStart {
    int exit_code = -1;
    Options options;
    bool persist = false;    // not capture, not idle measuring
    bool installed = false;  // an installed copy (or the update page in capture)
    core::ProjectContext working;
    std::filesystem::path program_folder;
    std::unique_ptr<ProjectService> projects;
    std::unique_ptr<UpdateService> updates;
    std::unique_ptr<ProjectCreation> creation;
};

// Hooks for the capture mode and for tests: `prepare_updates` is called on
// the update service right after it is built, before any check;
// `frame_drawn` after each frame the window's loop draws.
struct StartHooks {
    std::function<void(UpdateService&)> prepare_updates;
    std::function<void(UI&)> frame_drawn;
};

// Start-up up to the window: options, working project, project and update
// services, the direct opening, the background check, the creation service
// and the log threshold. The direct opening ends with exit code 0.
LauncherStart StartLauncher(const std::vector<std::string>& arguments,
                            const FirstMapFunction& firstMap, const StartHooks& hooks = {});

// The download folder of updates, private to the user.
std::filesystem::path UpdateDownloadFolder();

// The launcher window's place on the desktop.
struct WindowPlace {
    std::int32_t screen_width = 0;
    std::int32_t screen_height = 0;
    float x = 0.0f;
    float y = 0.0f;
};

// Stores `key` (when not empty) and the window's centre, then saves the
// settings; does nothing without `persist`. A failed save is logged, and its
// sentence is returned (empty when it was saved or not asked for).
std::string RememberTool(ProjectService& projects, bool persist, const std::string& key,
                         const WindowPlace& place);
// Starts module `row` centred on (centre_x, centre_y).
bool StartModule(ProjectService& projects, std::size_t row, float centre_x, float centre_y);
// The centre of the window, where a started tool should open.
void WindowCentre(const WindowPlace& place, float& x, float& y);

// The UI scale becomes the system's DPI scale times `settingsScale`; the
// window is sized 1280 x 760 at that scale (at most the work area of its
// monitor) and centred on that monitor.
void FitWindow(UI& ui, float settingsScale);

// The whole process: start-up, the window, then the loop or the capture and
// measuring modes. Returns the exit code. `hooks` serve test programs that
// point the update service at their own site; the capture of the update page
// uses its own sample release instead.
int RunLauncher(int argc, char** argv, const FirstMapFunction& firstMap,
                const StartHooks& hooks = {});

}  // namespace quorin::editor::launcher
