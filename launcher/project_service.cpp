/*
 * Keeps the list of known projects and the current one, and turns a row of the module table into a
 * program path, a command line and a started process. settings.projects is the source: the
 * changing methods edit it together with last_use, and RefreshRecent then rebuilds recent from it,
 * so one index means the same project in all three. Changes to the settings stay in memory until
 * Save, which refuses while Load has left a settings_refusal. Create builds the folder on disk and
 * then goes through Open.
 */
#include "launcher/project_service.h"

#include <chrono>
#include <sstream>
#include <system_error>

#include "core/foundation/durable_write.h"
#include "core/foundation/regular_file.h"
#include "core/platform/log.h"
#include "core/platform/program_launch.h"
#include "core/platform/project_descriptor.h"
#include "launcher/script_seed.h"

namespace fs = std::filesystem;

namespace quorin::editor::launcher {
namespace {

constexpr const char* kNotAProject =
    "A pasta não é um projeto QUORIN: precisa de projeto.quorin, ou de assets/ e maps/.";
constexpr const char* kNoneChosen = "Nenhum projeto escolhido.";
constexpr const char* kSettingsAreShort = "o arquivo de configurações tem poucas linhas";

bool TargetExists(const fs::path& p) {
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    return !ec && fs::exists(status);
}

core::ProjectContext NoProject() { return core::ProjectContext{}; }

// A descriptor that was refused (a FIFO, a device, a huge file) says why;
// otherwise the folder simply holds no project.
std::string NotAProjectReason(const fs::path& root, const char* otherwise) {
    std::string why = core::DescriptorFileRefusal(root / "projeto.quorin");
    return why.empty() ? std::string(otherwise) : why;
}

}  // namespace

// RememberedModule matches settings.module against the key, and ExecutableOf picks the program by
// kind. The editor, renderer and physics rows share kind 0, so they start the same program and
// differ by their extra argument.
const Module Modules[kModuleCount] = {
    {"editor", "Editor de mundos", "Crie e edite os mapas do projeto.", 0, "", 60},
    {"runtime", "Executar projeto", "Jogue o projeto como o jogador verá.", 1, "", 5},
    {"renderer", "Renderização", "Ajuste a qualidade gráfica no editor.", 0, "--graficos", 30},
    {"physics", "Laboratório de física", "Teste corpos, colisões e juntas.", 0, "--fisica", 99},
    {"assets", "Editor de assets", "Importe, ajuste e compile assets.", 2, "", 123},
    {"servers", "Servidores", "Teste em rede, empacote e administre o servidor do jogo.", 3, "",
     38},
};

bool SameProjectPath(const fs::path& a, const fs::path& b) { return a.compare(b) == 0; }

std::string MapsFolderRefusal(const fs::path& root) {
    if (root.empty()) return {};
    std::error_code ec;
    // Constructing the iterator is the whole test. The system's code is then turned into a
    // portable condition, so the same comparisons hold on every platform; a maps that is missing
    // or is a plain file gives no sentence.
    const fs::directory_iterator listing(root / "maps", ec);
    if (!ec) return {};
    const std::error_condition c = ec.default_error_condition();
    if (c == std::errc::no_such_file_or_directory || c == std::errc::not_a_directory) return {};
    const std::string why =
        c == std::errc::permission_denied || c == std::errc::operation_not_permitted
            ? "sem permissão para ver o que ela contém"
            : "o sistema recusou a leitura (erro " + std::to_string(ec.value()) + ")";
    return "A pasta maps deste projeto não pode ser lida: " + why + ".";
}

fs::path FindExecutable(const fs::path& folder, const core::ProjectContext& context,
                        const std::string& name) {
    // The name can come from a project's descriptor, and joining an absolute path with / would
    // discard the folder on its left, so a name is joined only after PlainExecutableName accepts
    // it. The launcher's folder comes before the project's own.
    if (name.empty() || !core::PlainExecutableName(name)) return {};
    const fs::path& root = context.paths.root;
    const fs::path candidates[3] = {folder / name, root / "build" / "jogo" / name, root / name};
    for (const fs::path& candidate : candidates) {
        // The name as Windows writes it, then without the ".exe": the same
        // lookup every tool uses for the programs it starts.
        const fs::path file = core::ProgramFile(candidate);
        if (TargetExists(file)) return file;
    }
    return {};
}

// launch and clock are replaceable functions that use the real system by default.
// SettingsPath(home) reads the member, since the parameter has been moved from by then; this works
// because the class declares home before settings_path, and members are initialised in that order.
ProjectService::ProjectService(core::ProjectPaths homePaths, fs::path programFolder)
    : launch([](const fs::path& program, const std::string& arguments, const fs::path& folder) {
          return core::LaunchProgram(program, std::string_view(arguments), folder);
      }),
      clock([] {
          return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count());
      }),
      home(std::move(homePaths)),
      program_folder(std::move(programFolder)),
      settings_path(SettingsPath(home)),
      current(NoProject()) {}

core::ProjectContext ProjectService::OpenPath(const fs::path& root) const {
    return core::OpenProject(root, program_folder);
}

// Makes both lists equally long, with 0 for a project without a time. It runs before each erase or
// insert below, because an index valid for projects could lie past the end of a shorter last_use.
void ProjectService::FitTimes() { settings.last_use.resize(settings.projects.size(), 0); }

void ProjectService::Load() {
    const core::FileRead read = core::ReadRegularFile(settings_path, kLauncherSettingsSizeLimit);
    // Reset first, so that a second Load keeps nothing of the previous one. A missing file is the
    // one failure that leaves settings_refusal empty, so Save may then create it.
    settings = LauncherSettings{};
    settings_refusal.clear();
    if (read.Ok()) {
        std::istringstream in(read.bytes);
        settings = ReadLauncherSettings(in);
    } else if (read.state != core::FileReadState::Missing) {
        // Whatever stands there and was not read (a file this user may not
        // read, one that would hang or flood the start) may still hold the
        // person's projects: it is named, and kept as it is.
        settings_refusal = core::FileReadRefusal(settings_path, read.state,
                                                 kLauncherSettingsSizeLimit, kSettingsAreShort);
        core::platform::LogMessage(core::platform::LogLevel::Warning, "LAUNCHER: %s",
                                   SettingsRefusalLine().c_str());
    }
    current = settings.projects.empty() ? NoProject() : OpenPath(settings.projects.front());
    RefreshRecent();
}

// Entries whose folder no longer holds a project are kept, so that an index into recent names the
// same entry of settings.projects.
void ProjectService::RefreshRecent() {
    FitTimes();
    recent.clear();
    for (const fs::path& p : settings.projects) recent.push_back(OpenPath(p));
}

void ProjectService::Refresh() {
    RefreshRecent();
    if (!current.paths.root.empty()) current = OpenPath(current.paths.root);
}

// Moves a project to the front with a fresh time, dropping its earlier entries. root must not
// refer to an element of settings.projects, since the erasures shift those elements before the
// insert reads it.
void ProjectService::Remember(const fs::path& root) {
    FitTimes();
    // Runs from the back so that an erase moves only entries already examined: with three entries
    // i takes 2, 1, 0.
    for (std::size_t i = settings.projects.size(); i-- > 0;) {
        if (SameProjectPath(settings.projects[i], root)) {
            settings.projects.erase(settings.projects.begin() + static_cast<std::ptrdiff_t>(i));
            settings.last_use.erase(settings.last_use.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    settings.projects.insert(settings.projects.begin(), root);
    settings.last_use.insert(settings.last_use.begin(), clock ? clock() : 0);
    if (settings.projects.size() > kMaxRecentProjects) {
        settings.projects.resize(kMaxRecentProjects);
        settings.last_use.resize(kMaxRecentProjects);
    }
    RefreshRecent();
}

void ProjectService::TouchCurrent() {
    if (current.isProject) Remember(current.paths.root);
}

bool ProjectService::Forget(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= settings.projects.size()) return false;
    // A copy, because after the erase a reference would name the following entry and the
    // comparison with current would test the wrong project.
    const fs::path removed = settings.projects[static_cast<std::size_t>(index)];
    FitTimes();
    settings.projects.erase(settings.projects.begin() + index);
    settings.last_use.erase(settings.last_use.begin() + index);
    RefreshRecent();
    if (SameProjectPath(current.paths.root, removed))
        current = settings.projects.empty() ? NoProject() : OpenPath(settings.projects.front());
    return true;
}

// Points an entry at another folder, keeping its last-use time. The folder is opened before
// anything is edited, so a refusal leaves the list as it was.
bool ProjectService::Relocate(std::int32_t index, const fs::path& root, std::string& message) {
    if (index < 0 || static_cast<std::size_t>(index) >= settings.projects.size()) {
        message = kNoneChosen;
        return false;
    }
    core::ProjectContext opened = OpenPath(root);
    if (!opened.isProject) {
        message = NotAProjectReason(root, kNotAProject);
        return false;
    }
    FitTimes();
    const std::size_t at = static_cast<std::size_t>(index);
    const fs::path old = settings.projects[at];
    settings.projects[at] = root;
    // Drops other entries for the new folder. at needs no adjusting, because after an erase below
    // it the loop only goes lower: with at = 2 and the same path at 0, the relocated entry ends at
    // 1 and the loop is over.
    for (std::size_t i = settings.projects.size(); i-- > 0;) {
        if (i == at || !SameProjectPath(settings.projects[i], root)) continue;
        settings.projects.erase(settings.projects.begin() + static_cast<std::ptrdiff_t>(i));
        settings.last_use.erase(settings.last_use.begin() + static_cast<std::ptrdiff_t>(i));
    }
    RefreshRecent();
    if (SameProjectPath(current.paths.root, old) || SameProjectPath(current.paths.root, root))
        current = std::move(opened);
    return true;
}

bool ProjectService::Open(const fs::path& root, std::string& message) {
    core::ProjectContext opened = OpenPath(root);
    if (!opened.isProject) {
        message = NotAProjectReason(root, kNotAProject);
        return false;
    }
    current = std::move(opened);
    Remember(root);
    return true;
}

bool ProjectService::OpenRecent(std::int32_t index, std::string& message) {
    if (index < 0 || static_cast<std::size_t>(index) >= settings.projects.size()) {
        message = kNoneChosen;
        return false;
    }
    const fs::path& root = settings.projects[static_cast<std::size_t>(index)];
    core::ProjectContext opened = OpenPath(root);
    if (!opened.isProject) {
        message = NotAProjectReason(root, "Esse projeto não existe mais nessa pasta.");
        return false;
    }
    current = std::move(opened);
    // Passes current's own path and not root, which refers into settings.projects, the list that
    // Remember erases from.
    Remember(current.paths.root);
    return true;
}

bool ProjectService::Create(const fs::path& root, const FirstMapFunction& firstMap,
                            std::string& message) {
    // The empty BuildProgress is allowed, since BuildProject tests it before each call. A failed
    // build leaves current and the list alone.
    if (!BuildProject(root, firstMap, program_folder, message, {})) return false;
    return Open(root, message);
}

std::string ProjectService::SettingsRefusalLine() const {
    if (settings_refusal.empty()) return {};
    return settings_refusal + " O launcher segue com os valores padrão e não grava por cima dele.";
}

bool ProjectService::Save(std::string& message) {
    if (!settings_refusal.empty()) {
        message = settings_refusal + " Nada foi gravado por cima dele.";
        return false;
    }
    const core::WriteResult result = core::WriteFileDurably(
        settings_path, WriteLauncherSettings(settings), core::FileEncoding::Text);
    if (result.code != 0) {
        message = result.message;
        return false;
    }
    return true;
}

// Kinds 0 and 1 take their name from the current project's descriptor. An empty editor falls back
// to quorin_studio.exe; an empty runtime has no fallback, and FindExecutable answers an empty name
// with an empty path.
fs::path ProjectService::ExecutableOf(const Module& module) const {
    std::string name;
    switch (module.kind) {
        case 0:
            name =
                current.descriptor.editor.empty() ? "quorin_studio.exe" : current.descriptor.editor;
            break;
        case 1:
            name = current.descriptor.runtime;
            break;
        case 2:
            name = "quorin_asset_studio.exe";
            break;
        case 3:
            name = "quorin_servers.exe";
            break;
        default:
            return {};
    }
    return FindExecutable(program_folder, current, name);
}

std::string ProjectService::Unavailable(const Module& module) const {
    // Tested first, because ExecutableOf has no program for this kind and the switch would report
    // a missing editor instead.
    if (module.kind == 4) return "Este módulo ainda não existe nesta versão.";
    if (current.isProject && !ExecutableOf(module).empty()) return {};
    switch (module.kind) {
        case 2:
            return "O editor de assets não foi encontrado ao lado do launcher.";
        case 3:
            return "A ferramenta Servidores não foi encontrada ao lado do launcher.";
        case 1:
            return "Este projeto não tem um runtime para executar.";
        default:
            return "O editor deste projeto não foi encontrado.";
    }
}

std::string ProjectService::ArgumentsOf(const Module& module, bool withCentre, float x,
                                        float y) const {
    // The parts keep a fixed order, with one space between those present: "--graficos", a centre
    // of 128 and 64 and api "gl" give "--graficos --centro 128 64 --api gl". The integers matter,
    // as to_string of a float would write 128.000000.
    std::string text = module.extra_argument;
    if (withCentre) {
        if (!text.empty()) text += ' ';
        text += "--centro " + std::to_string(TruncateToInt32(x)) + " " +
                std::to_string(TruncateToInt32(y));
    }
    if (!api.empty()) {
        if (!text.empty()) text += ' ';
        text += "--api " + api;
    }
    return text;
}

std::optional<std::size_t> ProjectService::RememberedModule() const {
    if (!settings.remember || !current.isProject) return std::nullopt;
    for (std::size_t i = 0; i < kModuleCount; ++i)
        if (settings.module == Modules[i].key) return i;
    return std::nullopt;
}

// Checks again what Unavailable reports, so it does not depend on the caller having asked. The
// program gets the project's root as its working folder.
bool ProjectService::Start(const Module& module, bool withCentre, float x, float y) {
    const fs::path program = ExecutableOf(module);
    if (!current.isProject || program.empty() || !launch) return false;
    return launch(program, ArgumentsOf(module, withCentre, x, y), current.paths.root);
}

// Static and free of the service's state, so a job can run it without a ProjectService. progress
// receives a step's number before that step starts: 3 means that the scripts are written and the
// descriptor is next. The first failure ends the build with its sentence in error.
bool ProjectService::BuildProject(const fs::path& folder, const FirstMapFunction& firstMap,
                                  const fs::path& programFolder, std::string& error,
                                  const BuildProgress& progress) {
    if (progress) progress(1);
    if (!core::CreateProjectFolder(folder, firstMap, error)) return false;
    // The last path element becomes the name: "jogos/Ilha" gives "Ilha". A path ending in a
    // separator has an empty filename().
    const std::string name = folder.filename().string();
    if (progress) progress(2);
    if (!SeedScripts(folder, name, programFolder, error)) return false;
    if (progress) progress(3);
    return SeedRuntime(folder, error);
}

bool ProjectService::SeedRuntime(const fs::path& folder, std::string& error) {
    const fs::path file = folder / "projeto.quorin";
    core::ProjectDescriptor descriptor;
    std::string refusal;
    if (!core::ReadProjectDescriptorFile(file, descriptor, refusal)) {
        error = refusal.empty() ? "Não foi possível ler projeto.quorin." : refusal;
        return false;
    }
    // A runtime already set is kept and the file is not rewritten, so a second run changes nothing
    // here.
    if (!descriptor.runtime.empty()) return true;
    descriptor.runtime = "quorin_play.exe";
    const core::WriteResult result = core::WriteFileDurably(
        file, core::WriteProjectDescriptor(descriptor), core::FileEncoding::Text);
    if (result.code != 0) {
        error = "Não foi possível gravar projeto.quorin: " + result.message;
        return false;
    }
    return true;
}

}  // namespace quorin::editor::launcher
