// The console the game's scripts wrote in the last match, the code editor
// started on the project, and an asset's behaviour as the inspector shows it.

#include "studio/lab/script_tools.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "asset_pipeline/asset_descriptor.h"
#include "core/foundation/manifest.h"
#include "core/foundation/path_text.h"
#include "core/platform/paths.h"
#include "core/platform/program_launch.h"
#include "studio/editor_state.h"

namespace quorin::editor {

namespace {

// The variable's value, empty when it is not set.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool RegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The last `limit` bytes of the file at most, starting after a line feed when
// the file is longer: the runtime may have written anything, so a huge file
// must not be taken whole into the editor each time it comes back.
bool ReadTail(const std::filesystem::path& path, std::size_t limit, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    const bool cut = static_cast<std::uintmax_t>(size) > limit;
    const std::streamoff start = cut ? size - static_cast<std::streamoff>(limit) : 0;
    in.seekg(start, std::ios::beg);
    bytes.assign(static_cast<std::size_t>(size - start), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    if (in.bad()) return false;
    if (cut) {
        // A line cut at the front is not the script's line: start at the next one,
        // unless the byte just before the window already ended a line.
        char before = '\n';
        std::ifstream again(path, std::ios::binary);
        again.seekg(start - 1, std::ios::beg);
        if (!again.get(before)) before = '\0';
        if (before != '\n') {
            const std::size_t feed = bytes.find('\n');
            bytes.erase(0, feed == std::string::npos ? bytes.size() : feed + 1);
        }
    }
    return true;
}

}  // namespace

std::filesystem::path ScriptTools::ProjectRoot() const {
    std::error_code ec;
    for (const auto& folder : {workingFolder, programFolder}) {
        if (!folder.empty() && std::filesystem::is_directory(folder / "scripts", ec)) return folder;
    }
    return workingFolder;
}

std::filesystem::path ScriptTools::ConsolePath() const {
    return ProjectRoot() / "replays" / "console.txt";
}

std::vector<std::string> ScriptTools::Console() const {
    std::vector<std::string> lines;
    std::string bytes;
    if (!ReadTail(ConsolePath(), ConsoleReadLimit, bytes)) return lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    // A file ending in a blank line: only that last empty line goes.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::vector<std::filesystem::path> ScriptTools::EditorPlaces() {
    std::vector<std::filesystem::path> places;
#ifdef _WIN32
    const std::string local = Environment("LOCALAPPDATA");
    if (!local.empty()) {
        places.push_back(core::PathFromUtf8(local) / "Programs" / "Microsoft VS Code" / "Code.exe");
    }
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)"}) {
        const std::string folder = Environment(name);
        if (!folder.empty()) {
            places.push_back(core::PathFromUtf8(folder) / "Microsoft VS Code" / "Code.exe");
        }
    }
#else
    // Here the code editor is the "code" command on the search path.
    const std::string path = Environment("PATH");
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string folder = path.substr(start, end - start);
        if (!folder.empty()) places.push_back(std::filesystem::path(folder) / "code");
        start = end + 1;
    }
#endif
    return places;
}

std::filesystem::path ScriptTools::FindEditor() {
    for (const std::filesystem::path& place : EditorPlaces()) {
        if (RegularFile(place)) return place;
    }
    return {};
}

std::vector<std::string> ScriptTools::OpenArguments() const {
    const std::filesystem::path root = ProjectRoot();
    std::vector<std::string> arguments;
    arguments.push_back(root.empty() ? std::string(".")
                                     : core::NarrowFilePath(root.generic_string()));
    const std::filesystem::path main = root / "scripts" / "principal.qsl";
    if (RegularFile(main)) arguments.push_back(core::NarrowFilePath(main.generic_string()));
    return arguments;
}

std::string ScriptTools::CommandLine() const {
    std::string line;
    for (const std::string& argument : OpenArguments()) {
        if (!line.empty()) line += ' ';
        if (argument.find(' ') != std::string::npos) {
            line += '"' + argument + '"';
        } else {
            line += argument;
        }
    }
    return line;
}

bool ScriptTools::Open(std::string& message) const {
    const std::filesystem::path editor = FindEditor();
    if (editor.empty()) {
        message =
            "Não achei o VS Code nesta máquina. Instale-o e abra a pasta do projeto nele: o "
            "`.vscode/` do projeto já traz a associação do .qsl e a tarefa de conferir.";
        return false;
    }
    // The words go to the program one by one: no command line is parsed again.
    if (!core::LaunchProgram(editor, OpenArguments(), ProjectRoot())) {
        message = "Não consegui abrir o VS Code.";
        return false;
    }
    return true;
}

BehaviourView DescribeBehaviour(const core::AssetBehaviour* behaviour, const std::string& key,
                                const core::Manifest& manifest) {
    BehaviourView view;
    view.keyGiven = !key.empty();
    view.key = key;
    if (behaviour == nullptr) return view;
    view.found = true;
    view.title = behaviour->label.empty() ? behaviour->name : behaviour->label;
    for (const auto& [name, fallback] : behaviour->parameters) {
        BehaviourField field;
        field.name = name;
        field.fromManifest = manifest.Has(name);
        field.value = field.fromManifest ? manifest.Text(name, fallback) : fallback;
        view.fields.push_back(std::move(field));
    }
    return view;
}

}  // namespace quorin::editor
