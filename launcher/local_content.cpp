/*
 * Finds what an installed copy carries on disk: its documents, its release notes and its
 * installer. Documents and notes are looked up through a FileLocator, primary folder before
 * secondary, by way of Existing, which yields an absolute path or an empty one. Release notes are
 * then read, parsed, sorted and cut to the number asked for. Absent content comes back as an empty
 * path or list, while a failed start of the installer gives an error text.
 */
#include "launcher/local_content.h"

#include <algorithm>
#include <system_error>

#include "core/foundation/regular_file.h"
#include "core/platform/program_launch.h"
#include "launcher/release_manifest.h"
#include "launcher/update_service.h"

#ifndef QUORIN_ENGINE_SITE_HOST
#define QUORIN_ENGINE_SITE_HOST "atualizacao.quorin.com.br"
#endif

namespace fs = std::filesystem;

namespace quorin::editor::launcher {
namespace {

// Candidates are relative to the locator's folders and tried in order; a null marks an unused
// place. `folder` is passed on without being checked against the disk.
struct DocumentRow {
    const char* title;
    const char* description;
    const char* candidates[2];
    bool folder;
};

// The space after the escaped dash is needed: without it the letter a would be read as one more
// hex digit of the escape.
constexpr DocumentRow kDocuments[] = {
    {"Guia do editor de mundos",
     "Como criar e editar mapas: terreno, água, objetos, ambiente e física.",
     {"docs/world_editor/USUARIO.md", nullptr},
     false},
    {"Meu primeiro script",
     "De uma pasta vazia a um jogo rodando, só com QuorinScript.",
     {"docs/GUIA-PRIMEIRO-SCRIPT.md", nullptr},
     false},
    {"QuorinScript \xE2\x80\x94 a linguagem",
     "A referência da linguagem dos scripts .qsl.",
     {"docs/LINGUAGEM.md", nullptr},
     false},
    {"Meu primeiro módulo",
     "Um jogo em C++ com a API pública da engine.",
     {"docs/GUIA-PRIMEIRO-MODULO.md", nullptr},
     false},
    {"IA no editor (MCP)",
     "Como ligar um assistente de IA ao editor de mundos aberto.",
     {"docs/world_editor/MCP.md", nullptr},
     false},
    {"Extensão do VS Code",
     "Destaque e verificação dos scripts .qsl no VS Code.",
     {"vscode/quorinscript/LEIAME.md", "tools/vscode-quorinscript/LEIAME.md"},
     false},
    {"Mapa da documentação",
     "O que há em cada documento da pasta docs/.",
     {"docs/README.md", nullptr},
     false},
    {"Licenças",
     "As licenças da QUORIN e das bibliotecas que ela usa.",
     {"licencas", nullptr},
     true},
};

// Links are followed, so a link to a missing target is absent, as is a path whose query yields no
// type. Folders count as present.
bool PathPresent(const fs::path& p) {
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    return status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

bool IsRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(p, ec));
}

// The first of the locator's folders holding `relative`, made absolute and
// normal; empty when neither holds it or the match cannot be made absolute.
fs::path Existing(const core::FileLocator& locator, const fs::path& relative) {
    fs::path candidates[2];
    int count = 0;
    // An empty primary folder leaves the path relative to the working directory; an empty
    // secondary adds no second candidate.
    candidates[count++] = locator.primary.empty() ? relative : locator.primary / relative;
    if (!locator.secondary.empty()) candidates[count++] = locator.secondary / relative;
    for (int i = 0; i < count; ++i) {
        if (!PathPresent(candidates[i])) continue;
        std::error_code ec;
        fs::path absolute = fs::absolute(candidates[i], ec);
        if (ec) return {};
        return absolute.lexically_normal();
    }
    return {};
}

}  // namespace

std::string EngineSiteHost() { return QUORIN_ENGINE_SITE_HOST; }

std::string EngineSite() { return std::string("https://") + QUORIN_ENGINE_SITE_HOST; }

std::vector<LocalDocument> FindLocalDocuments(const core::FileLocator& locator) {
    std::vector<LocalDocument> list;
    for (const DocumentRow& row : kDocuments) {
        LocalDocument document{row.title, row.description, {}, row.folder};
        for (const char* candidate : row.candidates) {
            // A found path stops the search, so the first candidate is tried in both folders
            // before the second is tried in either.
            if (candidate == nullptr || !document.path.empty()) continue;
            document.path = Existing(locator, fs::path(candidate));
        }
        list.push_back(std::move(document));
    }
    return list;
}

// The version files are all read before the sort and the cut, because a directory lists its
// entries in no set order. `unreadable` therefore counts files beyond `limit` too. A directory
// error keeps what was gathered until then.
LocalNotes ReadLocalReleaseNotes(const core::FileLocator& locator, std::uint64_t limit) {
    LocalNotes result;
    result.folder = Existing(locator, fs::path("docs") / "novidades");
    if (result.folder.empty()) return result;
    std::error_code ec;
    fs::directory_iterator it(result.folder, ec);
    const fs::directory_iterator end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code typeError;
        // A link is judged by its target: one to a regular file is read, a broken one is skipped.
        fs::file_status status = entry.symlink_status(typeError);
        if (typeError || status.type() == fs::file_type::symlink ||
            status.type() == fs::file_type::none)
            status = entry.status(typeError);
        if (status.type() != fs::file_type::regular) continue;
        const fs::path name = entry.path().filename();
        // For "1.4.2.json" the parser gets "1.4.2". A name it refuses is passed over without
        // counting as unreadable.
        if (name.extension() != ".json") continue;
        core::EngineVersion version;
        if (!core::ParseEngineVersion(name.stem().string(), version)) continue;
        // Judged again as it is read: a FIFO put in its place meanwhile would
        // hold the page, and a huge file would be read whole.
        const core::FileRead read = core::ReadRegularFile(entry.path(), kReleaseNotesSizeLimit);
        VersionNotes notes;
        if (!read.Ok() || !ParseVersionNotes(read.bytes, notes.notes)) {
            ++result.unreadable;
            continue;
        }
        notes.version = version;
        notes.file = entry.path();
        result.versions.push_back(std::move(notes));
    }
    std::stable_sort(result.versions.begin(), result.versions.end(),
                     [](const VersionNotes& a, const VersionNotes& b) {
                         // Compared field by field as numbers, so 1.10.0 comes before 1.9.0, which
                         // text order would reverse.
                         if (a.version.major != b.version.major)
                             return a.version.major > b.version.major;
                         if (a.version.minor != b.version.minor)
                             return a.version.minor > b.version.minor;
                         return a.version.patch > b.version.patch;
                     });
    if (result.versions.size() > limit) result.versions.resize(static_cast<std::size_t>(limit));
    return result;
}

// projeto.quorin wins when both files are present; a folder with either name does not count.
std::string DescriptorFileOf(const fs::path& root) {
    if (IsRegularFile(root / "projeto.quorin")) return "projeto.quorin";
    if (IsRegularFile(root / "projeto.teska")) return "projeto.teska";
    return {};
}

fs::path InstallerBeside(const fs::path& folder) {
    // Outside an installed copy, a setup program in the folder is ignored.
    if (!InstalledCopy(folder)) return {};
    const fs::path candidate = core::ProgramFile(folder / "quorin_setup.exe");
    return IsRegularFile(candidate) ? candidate : fs::path();
}

// The installer is looked up at each call, so one removed in the meantime gives the first message.
// True means the launch succeeded; what the installer then does is not followed.
bool OpenInstallerMaintenance(const fs::path& folder, std::string& error) {
    const fs::path installer = InstallerBeside(folder);
    if (installer.empty()) {
        error = "O instalador não está na pasta da QUORIN.";
        return false;
    }
    if (!core::LaunchProgram(installer, std::vector<std::string>{"/modificar"}, folder)) {
        error = "Não foi possível abrir o instalador.";
        return false;
    }
    return true;
}

}  // namespace quorin::editor::launcher
