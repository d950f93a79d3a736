#pragma once
// The launcher's model of projects: the current project, the recent list with
// last-use times, the launcher settings, the module table and tool start.
// Main thread only; failures come back as false and a Portuguese sentence.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/project.h"
#include "launcher/launcher_settings.h"

namespace quorin::editor::launcher {

// Writes a new project's first map: (map path, map name, error out) -> bool.
using FirstMapFunction = core::MapWriter;
// Receives the step number (1 to 3) of a project build.
using BuildProgress = std::function<void(int step)>;

struct Module {
    const char* key;
    const char* label;
    const char* description;
    std::int32_t kind;  // 0 world editor, 1 game runtime, 2 asset studio, 3 servers, 4 none
    const char* extra_argument;  // first on the command line; "" for none
    std::int32_t icon;
};

inline constexpr std::size_t kModuleCount = 6;
extern const Module Modules[kModuleCount];

// The first of folder/name, root/build/jogo/name and root/name that exists
// (a name written with ".exe" is also tried without it); empty when none.
std::filesystem::path FindExecutable(const std::filesystem::path& folder,
                                     const core::ProjectContext& context, const std::string& name);

// Why the "maps" folder of the project at `root` cannot be listed, as one
// Portuguese sentence: the person's maps may be there, out of every tool's
// sight. Empty when it can be listed, or when there is none to list.
std::string MapsFolderRefusal(const std::filesystem::path& root);

class ProjectService {
public:
    using LaunchFunction =
        std::function<bool(const std::filesystem::path& program, const std::string& arguments,
                           const std::filesystem::path& workingFolder)>;
    using ClockFunction = std::function<std::int64_t()>;

    ProjectService(core::ProjectPaths home, std::filesystem::path programFolder);

    // Reads the settings file; one that cannot be read, is no regular file
    // or is over kLauncherSettingsSizeLimit is not read (a warning line says
    // so), the defaults stand, and Save leaves that file as it is.
    void Load();
    void Refresh();
    void RefreshRecent();
    void Remember(const std::filesystem::path& root);
    void TouchCurrent();
    bool Forget(std::int32_t index);
    bool Relocate(std::int32_t index, const std::filesystem::path& root, std::string& message);
    bool Open(const std::filesystem::path& root, std::string& message);
    bool OpenRecent(std::int32_t index, std::string& message);
    bool Create(const std::filesystem::path& root, const FirstMapFunction& firstMap,
                std::string& message);
    bool Save(std::string& message);
    // What the window and the log say while settings_refusal is set: the
    // refusal, and that this run keeps the defaults and writes nothing over it.
    std::string SettingsRefusalLine() const;

    std::filesystem::path ExecutableOf(const Module& module) const;
    std::string Unavailable(const Module& module) const;
    std::string ArgumentsOf(const Module& module, bool withCentre, float x, float y) const;
    // Index into Modules of the module to open directly, or none.
    std::optional<std::size_t> RememberedModule() const;
    bool Start(const Module& module, bool withCentre, float x, float y);

    // Turns a folder into a ready project; writes only what is missing.
    static bool BuildProject(const std::filesystem::path& folder, const FirstMapFunction& firstMap,
                             const std::filesystem::path& programFolder, std::string& error,
                             const BuildProgress& progress);
    // Sets the descriptor's runtime to "quorin_play.exe" when it has none.
    static bool SeedRuntime(const std::filesystem::path& folder, std::string& error);

    LaunchFunction launch;
    ClockFunction clock;
    LauncherSettings settings;
    std::string api;  // "gl", "dx12" or empty; passed on to the tools
    core::ProjectPaths home;
    std::filesystem::path program_folder;
    std::filesystem::path settings_path;
    // Why the settings file was not read at Load; empty when it was read or
    // was missing. While set, Save writes nothing.
    std::string settings_refusal;
    core::ProjectContext current;
    std::vector<core::ProjectContext> recent;

private:
    core::ProjectContext OpenPath(const std::filesystem::path& root) const;
    void FitTimes();
};

// Same project: equal element by element ("a//b" is "a/b"; "a/b/" is not).
bool SameProjectPath(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quorin::editor::launcher
