// Project contexts from folders, and the layout of a new project.

#include "core/platform/project.h"

#include <sstream>
#include <system_error>

#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/foundation/regular_file.h"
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

// Only what would hang or flood a reader is named: a file that cannot be
// opened is told apart by each caller's own words.
std::string Refusal(const fs::path& file, FileReadState state) {
    if (state == FileReadState::Unreadable) return {};
    return FileReadRefusal(file, state, kDescriptorSizeLimit,
                           "um descritor de projeto tem poucas linhas");
}

void Describe(ProjectContext& context, const fs::path& folder) {
    const std::string folderName = context.descriptor.name;
    std::string refusal;
    context.hasDescriptor =
        ReadProjectDescriptorFile(folder / "projeto.quorin", context.descriptor, refusal) ||
        ReadProjectDescriptorFile(folder / "projeto.teska", context.descriptor, refusal);
    if (context.descriptor.name.empty()) context.descriptor.name = folderName;
    // A program name with a folder part could start anything on the disk; the
    // user of the value then picks its own default.
    if (!PlainExecutableName(context.descriptor.editor)) context.descriptor.editor.clear();
    if (!PlainExecutableName(context.descriptor.runtime)) context.descriptor.runtime.clear();
    context.isProject =
        context.hasDescriptor || (IsFolder(folder / "maps") && IsFolder(folder / "assets"));
}

}  // namespace

std::string DescriptorFileRefusal(const fs::path& file) {
    return Refusal(file, InspectRegularFile(file, kDescriptorSizeLimit));
}

bool ReadProjectDescriptorFile(const fs::path& file, ProjectDescriptor& out, std::string& refusal) {
    const FileRead read = ReadRegularFile(file, kDescriptorSizeLimit);
    refusal = Refusal(file, read.state);
    if (!read.Ok()) return false;
    std::istringstream in(read.bytes);
    out = ReadProjectDescriptor(in);
    return true;
}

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
        // The root is the working folder's absolute path: a relative root has
        // no folder part of its own, so a dialog told to start in the parent
        // of "maps/mundo.scene" got a bare "maps" it did not honour, the title
        // bar had no folder name to show, and paths shown to the person read
        // "maps/...". Only when the system cannot tell the working folder does
        // the root stay the empty path, which still stands for it.
        std::error_code ec;
        fs::path working = fs::current_path(ec);
        context.folder = ec ? fs::path() : working;
        context.paths.root = context.folder;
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
