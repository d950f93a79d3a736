// Project contexts from folders, and the layout of a new project.

#include "core/platform/project.h"

#include <fstream>
#include <sstream>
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

// Reads the whole descriptor into `text`. Only a regular file is opened: opening
// a FIFO would wait for a writer for ever, and a device never ends. The size
// is checked again while reading, since the file may grow after the check.
bool OpenDescriptor(const fs::path& file, std::string& text) {
    if (!DescriptorFileRefusal(file).empty()) return false;
    std::ifstream in(file, std::ios::in | std::ios::binary);
    if (!in.is_open()) return false;
    text.clear();
    char block[4096];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        text.append(block, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kDescriptorSizeLimit) return false;
    }
    return true;
}

void Describe(ProjectContext& context, const fs::path& folder) {
    std::string text;
    context.hasDescriptor = OpenDescriptor(folder / "projeto.quorin", text) ||
                            OpenDescriptor(folder / "projeto.teska", text);
    const std::string folderName = context.descriptor.name;
    if (context.hasDescriptor) {
        std::istringstream in(text);
        context.descriptor = ReadProjectDescriptor(in);
    }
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
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::exists(status)) return {};
    const std::string name = Utf8Of(file.filename());
    if (!fs::is_regular_file(status))
        return "O " + name + " não é um arquivo comum (é uma pasta, um canal ou um dispositivo) " +
               "e não foi lido.";
    const std::uintmax_t size = fs::file_size(file, ec);
    if (!ec && size > kDescriptorSizeLimit)
        return "O " + name + " tem mais de 1 MiB e não foi lido: um descritor de projeto tem " +
               "poucas linhas.";
    return {};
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
