// The active project lives in one function-local optional, so its
// construction is thread-safe and its destruction happens at process exit
// after every static that may have read it during start-up.

#include "core/platform/active_project.h"

#include <optional>

#include "core/platform/paths.h"

namespace quorin::core {
namespace {

std::optional<ProjectContext>& Active() {
    static std::optional<ProjectContext> active;
    return active;
}

}  // namespace

ProjectContext& ActiveProject() {
    std::optional<ProjectContext>& active = Active();
    if (!active) active.emplace(DiscoverWorkingProject());
    return *active;
}

void SetActiveProject(ProjectContext context) {
    std::optional<ProjectContext>& active = Active();
    // Assigning over the held value keeps its address, so references handed
    // out earlier show the new project.
    if (active)
        *active = std::move(context);
    else
        active.emplace(std::move(context));
}

bool BesideProject() { return !ActiveProject().fallback; }

std::string AssetPath(std::string_view name) {
    const ProjectContext& project = ActiveProject();
    FileLocator locator;
    locator.primary = project.paths.root;
    locator.secondary = project.paths.programFolder;
    return FindFilePath(locator, name);
}

std::filesystem::path GraphicsPath() { return ActiveProject().paths.GraphicsSettings(); }
std::filesystem::path LibraryDirectory() { return ActiveProject().paths.Assets() / "biblioteca"; }
std::filesystem::path TerrainDirectory() { return ActiveProject().paths.Assets() / "terrain"; }
std::filesystem::path TreesDirectory() {
    return ActiveProject().paths.Assets() / "models" / "arvores";
}

}  // namespace quorin::core
