// Project contexts from folders, and the layout of a new project.

#include "core/platform/project.h"

#include <fstream>
#include <system_error>

#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/platform/paths.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

// Status queries that never throw; what cannot be read counts as absent.
bool IsFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::status(p, ec));
}

bool AnythingAt(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Opens the descriptor for reading; a folder of that name cannot be read as one.
bool OpenDescriptor(const fs::path& file, std::ifstream& in) {
    if (IsFolder(file)) return false;
    in.open(file, std::ios::in | std::ios::binary);
    return in.is_open();
}

void Describe(ProjectContext& context, const fs::path& folder) {
    std::ifstream in;
    context.hasDescriptor = OpenDescriptor(folder / "projeto.quorin", in) ||
                            OpenDescriptor(folder / "projeto.teska", in);
    const std::string folderName = context.descriptor.name;
    if (context.hasDescriptor) context.descriptor = ReadProjectDescriptor(in);
    if (context.descriptor.name.empty()) context.descriptor.name = folderName;
    // A program name with a folder part could start anything on the disk; the
    // user of the value then picks its own default.
    if (!PlainExecutableName(context.descriptor.editor)) context.descriptor.editor.clear();
    if (!PlainExecutableName(context.descriptor.runtime)) context.descriptor.runtime.clear();
    context.isProject =
        context.hasDescriptor || (IsFolder(folder / "maps") && IsFolder(folder / "assets"));
}

}  // namespace

ProjectContext OpenProject(const fs::path& folder, const fs::path& programFolder) {
    ProjectContext context;
    context.paths.root = folder;
    context.paths.programFolder = programFolder;
    context.folder = folder;
    if (folder.empty() || !IsFolder(folder)) return context;
    std::string name = Utf8Of(folder.filename());
    if (name.empty()) name = Utf8Of(folder);
    context.descriptor.name = std::move(name);
    Describe(context, folder);
    return context;
}

ProjectContext DiscoverProject(const fs::path& start, const fs::path& fallbackFolder) {
    ProjectContext context;
    context.fallback = !IsFolder(start / "assets");
    const fs::path chosen = context.fallback ? fallbackFolder : start;
    context.folder = chosen;
    context.paths.root = chosen;
    context.paths.programFolder = fallbackFolder;
    context.descriptor.name = Utf8Of(chosen.filename());
    Describe(context, chosen);
    return context;
}

ProjectContext DiscoverWorkingProject() {
    ProjectContext context = DiscoverProject(fs::path(), ApplicationDirectory());
    if (!context.fallback) {
        std::error_code ec;
        fs::path working = fs::current_path(ec);
        context.folder = ec ? fs::path() : working;
    }
    return context;
}

bool CreateProjectFolder(const fs::path& folder, const MapWriter& writeMap, std::string& error) {
    static const char* const kFolders[] = {"assets/models/objetos", "assets/terrain",
                                           "assets/audio", "maps"};
    for (const char* relative : kFolders) {
        const fs::path target = folder / fs::path(relative);
        std::error_code ec;
        fs::create_directories(target, ec);
        if (ec || !IsFolder(target)) {
            error = "Não foi possível criar as pastas do projeto.";
            return false;
        }
    }
    std::string name = Utf8Of(folder.filename());
    if (name.empty()) name = "Novo projeto";

    const fs::path descriptorFile = folder / "projeto.quorin";
    if (!AnythingAt(descriptorFile)) {
        ProjectDescriptor descriptor;
        descriptor.name = name;
        const WriteResult written = WriteFileDurably(
            descriptorFile, WriteProjectDescriptor(descriptor), FileEncoding::Text);
        if (written.code != 0) {
            error = "Não foi possível gravar projeto.quorin.";
            return false;
        }
    }

    const fs::path map = folder / "maps" / "mundo.scene";
    if (AnythingAt(map) || !writeMap) return true;
    const std::string before = error;
    error.clear();
    const bool made = writeMap(map, name, error);
    if (made && error.empty()) error = before;
    if (!made && error.empty()) error = "Não foi possível criar o primeiro mapa.";
    return made;
}

}  // namespace quorin::core
