#pragma once
// The one process-wide active project, for code without a project at hand.
// Main thread only: nothing here is locked.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/platform/project.h"

namespace quorin::core {

// The active project; runs DiscoverWorkingProject first when none is held.
// The reference stays valid for the whole process and shows later changes.
ProjectContext& ActiveProject();
// Replaces the active project in place, without discovery.
void SetActiveProject(ProjectContext context);

// False when discovery had to fall back to the program's folder.
bool BesideProject();
// Narrow path of `name` in the project's root, else in its program folder,
// else `name` unchanged.
std::string AssetPath(std::string_view name);
std::filesystem::path GraphicsPath();
std::filesystem::path LibraryDirectory();
std::filesystem::path TerrainDirectory();
std::filesystem::path TreesDirectory();

}  // namespace quorin::core
