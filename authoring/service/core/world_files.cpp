// The operations that act on files rather than on the scene: world.save,
// world.open (another map or world of the project's maps folder, guarding the
// person's unsaved changes) and buildings.kit_install.

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "authoring/generators/building_kit.h"
#include "authoring/service/core/authoring_service.h"
#include "authoring/service/edits/world_edits.h"
#include "authoring/service/ingest/ingest_paths.h"
#include "core/foundation/path_text.h"
#include "core/platform/paths.h"
#include "core/world/world.h"

namespace quorin::authoring {

namespace {

namespace fs = std::filesystem;
using core::Json;

constexpr std::size_t MaxListedMaps = 50;

std::string SlashedUtf8(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// Kit pieces whose catalogue entry holds the package's content, not only
// its listing.
std::int64_t PiecesLoaded(const core::AssetLibrary& assets, const std::vector<std::string>& ids) {
    std::int64_t loaded = 0;
    for (const std::string& id : ids) {
        const core::SceneAsset* entry = assets.Find(id);
        if (entry != nullptr && !entry->retired && !entry->listedOnly && !entry->unloaded) {
            ++loaded;
        }
    }
    return loaded;
}

bool MapExtension(const fs::path& path) {
    return path.extension() == ".scene" || path.extension() == ".qrnworld";
}

// The maps and worlds under the maps folder, at most 50, as paths relative to
// it; folders that cannot be read are passed over.
Json MapsList(const fs::path& maps) {
    Json list = Json::Array();
    std::error_code error;
    fs::recursive_directory_iterator it(maps, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (list.items.size() >= MaxListedMaps) break;
        if (MapExtension(it->path()))
            list.Add(Json::Text(SlashedUtf8(it->path().lexically_relative(maps))));
    }
    return list;
}

Outcome PathRefusal() {
    return Outcome::Failure("invalid_argument",
                            "path precisa ser um arquivo .scene ou uma pasta .qrnworld dentro de "
                            "maps/ do projeto (relativo a maps/).",
                            "Exemplo: \"vale.scene\" ou \"campos.qrnworld\".");
}

}  // namespace

Outcome AuthoringService::Save(const Json& arguments) {
    (void)arguments;
    Observe();
    const AuthoringHost::SaveResult saved = host.Save();
    if (!saved.ok) {
        Json details = Json::Object();
        details.Set("file", Json::Text(saved.file));
        if (saved.changed_on_disk && saved.world) {
            // A world has no other name to save to: the person replaces the
            // cells changed here or cancels, in the editor's own question.
            return Outcome::Failure(
                "conflict",
                "O mundo nao foi salvo: ele mudou no disco depois que o editor o abriu ou salvou "
                "(outro editor ou programa o salvou), e salvar agora substituiria o que foi "
                "gravado la.",
                "Peca a pessoa que salve no editor (Ctrl S): ele pergunta se substitui as "
                "celulas alteradas aqui ou cancela. O documento aberto nao mudou.",
                std::move(details));
        }
        if (saved.changed_on_disk) {
            // Replacing would take the other writer's work out of the map; that
            // is the person's choice, made in the editor's own question.
            return Outcome::Failure(
                "conflict",
                "O mapa nao foi salvo: o arquivo mudou no disco depois que o editor o abriu ou "
                "salvou (outro editor ou programa gravou nele), e salvar agora substituiria o "
                "que foi gravado la.",
                "Peca a pessoa que salve no editor (Ctrl S): ele pergunta se substitui o "
                "arquivo, salva com outro nome (Salvar como) ou cancela. O documento aberto nao "
                "mudou.",
                std::move(details));
        }
        return Outcome::Failure("io_failed", "O mapa nao foi salvo: " + saved.message,
                                "Confira espaco em disco e permissao da pasta; o documento aberto "
                                "nao mudou.",
                                std::move(details));
    }
    Json result = Json::Object();
    result.Set("saved", Json::Bool(true));
    result.Set("file", Json::Text(saved.file));
    result.Set("backup", Json::Bool(saved.backup));
    return Outcome::Success(std::move(result));
}

Outcome AuthoringService::Open(const Json& arguments) {
    Observe();
    const fs::path maps = (host.ProjectRoot() / "maps").lexically_normal();
    fs::path asked;
    // A text that is not UTF-8 (or holds a NUL byte) names no file of maps/.
    if (!PathFromClientText(arguments.At("path").TextOr(""), asked)) return PathRefusal();
    // The path is relative to maps/: an absolute one is refused even where it
    // names a file inside, as is a drive-relative one on Windows.
    if (asked.has_root_name() || asked.has_root_directory()) return PathRefusal();
    const fs::path target = (maps / asked).lexically_normal();
    const std::string rel = SlashedUtf8(target.lexically_relative(maps));
    if (rel.empty() || rel.rfind("..", 0) == 0 || !MapExtension(target)) return PathRefusal();

    std::error_code error;
    const bool world_folder = target.extension() == ".qrnworld";
    const bool exists = world_folder ? fs::is_regular_file(target / "world.qrnworld", error)
                                     : fs::is_regular_file(target, error);
    if (!exists) {
        Json details = Json::Object();
        details.Set("maps", MapsList(maps));
        return Outcome::Failure("not_found", "Nao ha o mapa maps/" + rel + ".",
                                "Os mapas do projeto estao em details.maps.", std::move(details));
    }
    const bool saveFirst = arguments.At("save_first").BoolOr(false);
    if (world.document.Dirty() && !saveFirst) {
        Json details = Json::Object();
        details.Set("file", Json::Text(core::Utf8Of(host.MapPath())));
        return Outcome::Failure(
            "unsaved_changes",
            "O mapa aberto tem alteracoes nao salvas; world_open nao as descarta.",
            "Passe save_first: true para salvar antes de trocar, ou peca a pessoa que decida no "
            "editor.",
            std::move(details));
    }
    // No job of the old map may merge into the new one.
    jobs.CancelAll();
    const AuthoringHost::OpenResult opened = host.Open(target, saveFirst);
    if (!opened.ok) {
        return Outcome::Failure("io_failed", "O mapa nao abriu: " + opened.message,
                                "O mapa que estava aberto continua como estava.");
    }
    Observe();
    Json result = Json::Object();
    result.Set("opened", Json::Bool(true));
    result.Set("file", Json::Text(opened.file));
    result.Set("saved_before", Json::Bool(opened.saved_before));
    result.Set("world_id", Json::Text(WorldId()));
    result.Set("hint", Json::Text("Outro mapa: releia world_info; as revisoes e o historico "
                                  "recomecam."));
    return Outcome::Success(std::move(result));
}

Outcome AuthoringService::InstallKit(const Json& arguments) {
    const std::string kit = arguments.At("kit").TextOr("quorin_kit");
    fs::path folder;
    // A kit id names one folder and never a path, and keeps the ids of its
    // six packages valid, so the compiler renames none of them.
    if (!ValidKitName(kit) || !PathFromClientText(kit, folder)) {
        return Invalid("kit",
                       "O nome do kit precisa ter de 1 a 40 letras minusculas, digitos ou _.",
                       "Use o padrao quorin_kit ou um nome como casas_vila.");
    }
    if (!kit_installer) return NotRunHere("buildings.kit_install");
    const fs::path library = host.ProjectRoot() / "assets" / "biblioteca";
    fs::path temporary;
    std::string failure;
    std::vector<std::string> ids;
    bool installed = core::platform::PrivateTempFolder(temporary, failure);
    if (installed)
        installed = kit_installer(library, kit, temporary / "quorin-kit-fontes", ids, failure);
    if (!installed) {
        return Outcome::Failure("io_failed", "O kit nao foi instalado: " + failure,
                                "Confira a pasta assets/biblioteca do projeto.");
    }
    std::int64_t fresh = 0;
    if (world.runtime != nullptr) {
        core::AssetLibrary& assets = world.Assets();
        fresh = assets.Refresh();
        // An on-demand library (the editor's) only lists new packages; a house
        // made right after needs every piece's size now, not once something
        // else happens to load it.
        const std::int64_t listed = PiecesLoaded(assets, ids);
        assets.LoadPackages(ids);
        fresh += PiecesLoaded(assets, ids) - listed;
    }
    host.LibraryChanged();
    Json assets = Json::Array();
    for (const std::string& id : ids) assets.Add(Json::Text(id));
    Json result = Json::Object();
    result.Set("kit", Json::Text(kit));
    result.Set("assets", std::move(assets));
    result.Set("new_in_catalog", Json::Int(fresh));
    result.Set("folder", Json::Text(core::Utf8Of(library / folder)));
    return Outcome::Success(std::move(result));
}

}  // namespace quorin::authoring
