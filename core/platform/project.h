#pragma once
// Opening, discovering and creating project folders. A project is a folder
// with the descriptor "projeto.quorin" (or the earlier "projeto.teska"), or
// with both a "maps" and an "assets" folder. A context is a snapshot of what
// the disk held when it was made.

#include <cstdint>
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
    // when start-up discovery chose it (paths.root is the same folder then).
    std::filesystem::path folder;
    bool hasDescriptor = false;  // a descriptor file was opened and read
    bool isProject = false;      // descriptor present, or both "maps" and "assets" folders
    bool fallback = false;       // discovery had to use the program's folder
};

// Writes the first map at `mapPath` for a project named `projectName`; on
// failure returns false and may leave a Portuguese sentence in `error`.
using MapWriter = std::function<bool(const std::filesystem::path& mapPath,
                                     const std::string& projectName, std::string& error)>;

// A descriptor is a few short lines; a file far past that is no descriptor,
// and reading it whole would hold the window for seconds. 1 MiB leaves room
// for any hand-written descriptor with many keys of other tools.
inline constexpr std::uintmax_t kDescriptorSizeLimit = 1024 * 1024;

// Why the descriptor file `file` is not read: one Portuguese sentence when
// something other than a regular file stands there (a folder, a FIFO, a
// device) or the file is over kDescriptorSizeLimit; empty when nothing is
// there or the file may be read. Opens nothing.
std::string DescriptorFileRefusal(const std::filesystem::path& file);

// Reads the descriptor file `file` into `out` (the one descriptor read every
// program shares): false, `out` untouched, when it is missing, refused as
// above or cannot be read; `refusal` then holds DescriptorFileRefusal's
// sentence (empty when nothing is there or the file could not be opened).
bool ReadProjectDescriptorFile(const std::filesystem::path& file, ProjectDescriptor& out,
                               std::string& refusal);

// Never fails: the context's flags tell what was found.
ProjectContext OpenProject(const std::filesystem::path& folder,
                           const std::filesystem::path& programFolder);
// The start folder when it holds an "assets" folder, else the fallback folder
// (with `fallback` set). An empty start folder is the working folder.
ProjectContext DiscoverProject(const std::filesystem::path& start,
                               const std::filesystem::path& fallbackFolder);
// Start-up discovery: the working folder, as an absolute path in both
// `folder` and `paths.root` (the name only from the descriptor), else the
// program's folder. Reads the working folder, so main thread at start-up only.
ProjectContext DiscoverWorkingProject();
// Makes the folders, the first descriptor and (through `writeMap`, which may
// be empty) the first map "maps/mundo.scene". Keeps whatever already exists;
// removes nothing on failure. True when the project folder is complete.
bool CreateProjectFolder(const std::filesystem::path& folder, const MapWriter& writeMap,
                         std::string& error);

}  // namespace quorin::core
