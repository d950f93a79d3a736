#pragma once
// Opening, discovering and creating project folders. A project is a folder
// with the descriptor "projeto.quorin" (or the earlier "projeto.teska"), or
// with both a "maps" and an "assets" folder. A context is a snapshot of what
// the disk held when it was made.

#include <filesystem>
#include <functional>
#include <string>

#include "core/platform/project_descriptor.h"
#include "core/platform/project_paths.h"

namespace quorin::core {

struct ProjectContext {
    ProjectDescriptor descriptor;  // as read, or the defaults named after the folder
    ProjectPaths paths;
    // The folder the project is remembered by; the absolute working folder
    // when start-up discovery chose it (paths.root is empty then).
    std::filesystem::path folder;
    bool hasDescriptor = false;  // a descriptor file was opened and read
    bool isProject = false;      // descriptor present, or both "maps" and "assets" folders
    bool fallback = false;       // discovery had to use the program's folder
};

// Writes the first map at `mapPath` for a project named `projectName`; on
// failure returns false and may leave a Portuguese sentence in `error`.
using MapWriter = std::function<bool(const std::filesystem::path& mapPath,
                                     const std::string& projectName, std::string& error)>;

// Never fails: the context's flags tell what was found.
ProjectContext OpenProject(const std::filesystem::path& folder,
                           const std::filesystem::path& programFolder);
// The start folder when it holds an "assets" folder, else the fallback folder
// (with `fallback` set). An empty start folder is the working folder.
ProjectContext DiscoverProject(const std::filesystem::path& start,
                               const std::filesystem::path& fallbackFolder);
// Start-up discovery: the working folder (kept relative), else the program's
// folder. Reads the working folder, so main thread at start-up only.
ProjectContext DiscoverWorkingProject();
// Makes the folders, the first descriptor and (through `writeMap`, which may
// be empty) the first map "maps/mundo.scene". Keeps whatever already exists;
// removes nothing on failure. True when the project folder is complete.
bool CreateProjectFolder(const std::filesystem::path& folder, const MapWriter& writeMap,
                         std::string& error);

}  // namespace quorin::core
