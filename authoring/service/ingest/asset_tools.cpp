// The asset tools of AI clients: assets.inspect (a read), assets.import and
// assets.reprocess (ingest jobs) and assets.restore_version (a kept version
// published back over its package).

#include "asset_pipeline/asset_library.h"
#include "asset_pipeline/asset_manifest.h"
#include "authoring/service/core/authoring_service.h"
#include "authoring/service/edits/element_views.h"
#include "authoring/service/ingest/ingest_internal.h"
#include "core/foundation/manifest.h"
#include "core/foundation/path_text.h"
#include "core/foundation/plain_text.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"

namespace quorin::authoring {

namespace {

namespace fs = std::filesystem;
using core::Json;

// The "files" member as paths, relative entries read from `root`. False with
// a refusal naming an entry whose text is not UTF-8 (or holds a NUL byte).
bool InputsOf(const Json& arguments, const fs::path& root, std::vector<fs::path>& out,
              std::string& refusal) {
    const Json& files = arguments.At("files");
    for (std::uint64_t i = 0; i < files.items.size(); ++i) {
        // The text must pass PathFromClientText before it becomes a path, and one bad entry
        // refuses the whole call. Entries already put in `out` stay there, so callers drop the
        // list on false.
        const std::string text = files[i].TextOr("");
        fs::path path;
        if (!PathFromClientText(text, path)) {
            // The index in the message counts from 0: the second entry of files is reported as
            // item 1.
            refusal = "O item " + core::DecimalText(i) +
                      " de files nao e um caminho em UTF-8 valido; escreva o caminho em UTF-8.";
            return false;
        }
        // An absolute path replaces the root in the join; on Windows a path
        // with a drive but no root, or a root but no drive, takes the
        // project's by the ordinary join rules.
        if (!(path.has_root_name() && path.has_root_directory())) path = root / path;
        // Order and duplicates are kept, one path per entry. Whether the path exists is not looked
        // at here.
        out.push_back(path);
    }
    return true;
}

// A value of another type gives the fallback instead of a refusal, so a folder sent as a number
// ends up as "importados".
std::string TextOf(const Json& value, const char* fallback) {
    return value.type == Json::TypeText ? value.text : std::string(fallback);
}

// Reads the import options of the arguments into `request` (not its files).
bool RequestOf(const Json& arguments, ImportRequest& request, std::string& refusal) {
    // The fallbacks here are those of a first import. AssetsReprocess calls this too and
    // afterwards replaces class, metres, collision and pivot with the manifest's values where the
    // client sent none.
    request.folder = TextOf(arguments.At("folder"), "importados");
    request.assetClass = TextOf(arguments.At("class"), "objeto");
    const Json& metres = arguments.At("metres");
    // Anything but a number becomes 0, the same value AssetsReprocess uses when the manifest has
    // no tamanho.
    request.metres = metres.type == Json::TypeNumber ? static_cast<float>(metres.number) : 0.0f;
    request.collision = TextOf(arguments.At("collision"), "caixa");
    request.pivot = TextOf(arguments.At("pivot"), "base");
    request.replace = arguments.At("replace").BoolOr(false);
    // Needs assetClass set first: the class supplies every option, and the keys below change only
    // what the client named.
    request.options = core::OptionsForClass(request.assetClass);
    if (arguments.Has("options")) {
        const Json& options = arguments.At("options");
        // Set by the presence of the key alone, so an empty options object counts too.
        // AssetsReprocess then leaves these options as they are instead of loading the defaults of
        // the manifest's class.
        request.optionsGiven = true;
        // An absent key keeps the class default, while a present key that is not a number sets 0:
        // hull_vertices sent as the text "32" gives 0, not 32.
        auto integer = [&](const char* key, std::int32_t& into) {
            if (!options.Has(key)) return;
            const Json& v = options.At(key);
            into = v.type == Json::TypeNumber ? static_cast<std::int32_t>(v.IntOr(0)) : 0;
        };
        // The fallback is true, so naming a flag without a usable boolean turns it on; leaving the
        // key out keeps the class default.
        auto flag = [&](const char* key, bool& into) {
            if (options.Has(key)) into = options.At(key).BoolOr(true);
        };
        integer("target_triangles", request.options.triangleBudget);
        integer("max_texture_side", request.options.textureBudget);
        integer("hull_vertices", request.options.hullBudget);
        flag("keep_colors", request.options.keepColors);
        flag("compute_missing_normals", request.options.makeNormals);
    }
    const Json& select = arguments.At("select");
    for (const Json& item : select.items) {
        ImportChoice choice{item.At("source").TextOr(""), item.At("id").TextOr(""),
                            item.At("name").TextOr("")};
        // Only source is required; id and name may stay empty. A source may be a model's whole
        // name or just its file name, as ChoiceNamesModel accepts: "props/chair.glb" answers to
        // both "props/chair.glb" and "chair.glb".
        if (choice.source.empty()) {
            refusal = "Cada item de select precisa de source (o nome que assets_inspect listou).";
            return false;
        }
        request.select.push_back(std::move(choice));
    }
    return true;
}

Json ModelJson(const SourceModel& m) {
    Json j = Json::Object();
    j.Set("name", Json::Text(m.name));
    j.Set("kind", Json::Text(m.kind));
    j.Set("meshes", Json::Int(m.meshes));
    j.Set("triangles", Json::Int(m.triangles));
    j.Set("vertices", Json::Int(m.vertices));
    j.Set("materials", Json::Int(m.materials));
    j.Set("textures", Json::Int(m.textures));
    j.Set("skinned", Json::Bool(m.skinned));
    j.Set("animations", Json::Int(m.animations));
    // The three sides are passed on as inspected, without applying metres; the axes text of
    // AssetsInspect tells the client which units they are in.
    Json size = Json::Object();
    size.Set("x", Json::Number(m.size[0]));
    size.Set("y", Json::Number(m.size[1]));
    size.Set("z", Json::Number(m.size[2]));
    j.Set("size", std::move(size));
    j.Set("notes", ingest_detail::TextArray(m.notes));
    j.Set("problems", ingest_detail::TextArray(m.problems));
    j.Set("importable", Json::Bool(m.importable));
    return j;
}

}  // namespace

// Answers within the call and starts no job, unlike the three methods below. The inspection gets a
// scratch folder under staging that lasts only as long as the call.
Outcome AuthoringService::AssetsInspect(const Json& arguments) {
    const IngestPaths paths = IngestPathsFor(host.ProjectRoot());
    std::vector<fs::path> files;
    std::string refusal;
    if (!InputsOf(arguments, paths.project, files, refusal)) {
        return Outcome::Failure("invalid_argument", refusal);
    }
    // InputsOf accepts an empty list, so the lack of files has to be refused separately, before a
    // scratch folder is made.
    if (files.empty()) {
        return Outcome::Failure("invalid_argument", "files precisa de pelo menos um caminho.");
    }
    fs::path scratch;
    NewIngestFolder(paths.staging, "inspecao-", scratch);
    InspectReport report;
    std::string error;
    const bool inspected = InspectSources(paths, files, scratch, report, error, IngestWork{}, true);
    // The scratch folder goes before the result is looked at, so a failed inspection leaves none
    // behind either. The error_code overload keeps a failed removal from throwing or changing the
    // answer.
    std::error_code ec;
    fs::remove_all(scratch, ec);
    if (!inspected) return Outcome::Failure("invalid_argument", error);
    Json result = Json::Object();
    Json models = Json::Array();
    // Models that cannot be imported are listed as well; their importable and problems members
    // tell the client why to leave them out of select.
    for (const SourceModel& m : report.models) models.Add(ModelJson(m));
    result.Set("models", std::move(models));
    result.Set("ignored", ingest_detail::TextArray(report.ignored));
    result.Set("axes", Json::Text("Y para cima, como a pipeline le; o tamanho esta nas unidades do "
                                  "arquivo (metres fixa o maior lado em metros)."));
    result.Set("hint",
               Json::Text(report.models.size() >= 2
                              ? "Varios modelos: assets_import com select escolhe quais compilar "
                                "(um pacote por modelo)."
                              : "assets_import compila pela pipeline e registra na biblioteca."));
    return Outcome::Success(std::move(result));
}

// Checks the form of the arguments and hands the request to StartIngest, whose outcome is returned
// as it is.
Outcome AuthoringService::AssetsImport(const Json& arguments, const core::HistoryMeta& meta) {
    ImportRequest request;
    const fs::path root = host.ProjectRoot();
    std::string refusal;
    if (!InputsOf(arguments, IngestPathsFor(root).project, request.files, refusal)) {
        return Outcome::Failure("invalid_argument", refusal);
    }
    if (request.files.empty()) {
        return Outcome::Failure("invalid_argument", "files precisa de pelo menos um caminho.");
    }
    // Runs after the files are stored because it fills in the rest of the request and leaves files
    // alone.
    if (!RequestOf(arguments, request, refusal))
        return Outcome::Failure("invalid_argument", refusal);
    return StartIngest("assets.import", std::move(request), meta, IngestPathsFor(root));
}

// Turns a package's kept sources into an ordinary import that replaces the same id. Settings come
// from the arguments first, then from the package's manifest, then from fixed defaults.
Outcome AuthoringService::AssetsReprocess(const Json& arguments, const core::HistoryMeta& meta) {
    const std::string id = arguments.At("id").TextOr("");
    const IngestPaths paths = IngestPathsFor(host.ProjectRoot());
    const KnownPackages packages = PackagesIn(paths.library);
    auto found = packages.find(id);
    if (found == packages.end()) {
        return Outcome::Failure("not_found", "Nao ha pacote " + id + " na biblioteca.");
    }
    const fs::path folder = found->second;
    core::Manifest manifest;
    const bool read = core::LoadManifest(folder / core::PackageManifestName, manifest);
    // A missing classe reads as "objeto", so only a manifest that was read and says "composto" is
    // refused here.
    if (read && manifest.Text("classe", "objeto") == "composto") {
        return Outcome::Failure(
            "invalid_argument",
            "O pacote " + id + " e um composto: ele nao recompila de uma fonte.",
            "Para refaze-lo, junte o grupo de novo com assets_compose (replace: "
            "true guarda a versao atual).");
    }
    // The fonte folder is the only input handed to the import below, so without kept sources there
    // is nothing to compile.
    if (PreservedSources(folder).empty()) {
        return Outcome::Failure("not_found", "O pacote " + id +
                                                 " nao guardou as fontes (fonte/): nao da para "
                                                 "recompilar.");
    }
    ImportRequest request;
    std::string refusal;
    if (!RequestOf(arguments, request, refusal))
        return Outcome::Failure("invalid_argument", refusal);
    core::Manifest again;
    // A failed load is swapped for an empty manifest, so nothing partly read is used and each
    // lookup below gives its fallback.
    if (!core::LoadManifest(folder / core::PackageManifestName, again)) again = core::Manifest();
    // Tests the argument, not the request: RequestOf has already filled in "objeto", which looks
    // the same whether the client sent it or not.
    if (!arguments.Has("class")) {
        request.assetClass = again.Text("classe", "objeto");
        // RequestOf chose options for its own class, so they are taken again for the manifest's
        // class, unless the client sent options of its own.
        if (!request.optionsGiven) request.options = core::OptionsForClass(request.assetClass);
    }
    if (!arguments.Has("metres")) request.metres = again.Number("tamanho", 0.0f);
    if (!arguments.Has("collision")) request.collision = again.Text("colisao", "caixa");
    if (!arguments.Has("pivot")) {
        // Only "original" is carried over; a missing pivo or any other text becomes "base".
        request.pivot = again.Text("pivo", "") == "original" ? "original" : "base";
    }
    request.files = {folder / "fonte"};
    // Set whatever the client sent for replace, since the id already exists in the library.
    request.replace = true;
    const fs::path source = core::PathFromUtf8(again.Text("fonte", ""));
    // Overwrites any select from the arguments, so exactly one model is built and it keeps this
    // id. Only the file name of fonte is used, because the input is the package's own folder:
    // "modelos/cadeira.glb" selects "cadeira.glb". The name falls back to the id.
    request.select = {ImportChoice{core::Utf8Of(source.filename()), id, again.Text("nome", id)}};
    return StartIngest("assets.reprocess", std::move(request), meta,
                       IngestPathsFor(host.ProjectRoot()));
}

// Works in two steps: the job's work copies the kept version into staging and prepares it, then
// finish publishes it over the package and reloads the catalogue entry. Until finish runs, the
// package in the library is not replaced.
Outcome AuthoringService::AssetsRestore(const Json& arguments, const core::HistoryMeta& meta) {
    const std::string id = arguments.At("id").TextOr("");
    const std::int64_t version64 = arguments.At("version").IntOr(0);
    // Out-of-range numbers become 0 before narrowing. A plain cast would wrap 4294967297 to 1 and
    // could restore a version nobody asked for; the refusal below still quotes the number as sent.
    const auto version =
        static_cast<std::int32_t>(version64 < 0 || version64 > 2147483647 ? 0 : version64);
    const IngestPaths paths = IngestPathsFor(host.ProjectRoot());
    const KnownPackages packages = PackagesIn(paths.library);
    auto found = packages.find(id);
    if (found == packages.end()) {
        return Outcome::Failure("not_found", "Nao ha pacote " + id + " na biblioteca.");
    }
    std::uint64_t other = 0;
    if (IngestWillPublish(id, other)) {
        AuthoringJobs::View view;
        // A job that is finished, or that jobs no longer knows, does not block the restore.
        if (jobs.Get(other, view) && !view.finished) {
            return Outcome::Failure("conflict", "Um job de importacao ainda vai publicar " + id +
                                                    " (job " + core::DecimalText(other) +
                                                    "); espere ou cancele antes de voltar a "
                                                    "versao.");
        }
    }
    const std::vector<std::int32_t> kept = PackageVersions(found->second);
    // The refusal carries the kept version numbers in details, so the client can choose one
    // without another call.
    if (std::find(kept.begin(), kept.end(), version) == kept.end()) {
        Json details = Json::Object();
        Json list = Json::Array();
        for (std::int32_t v : kept) list.Add(Json::Int(v));
        details.Set("versions", std::move(list));
        return Outcome::Failure(
            "not_found", "O pacote " + id + " nao tem a versao " + std::to_string(version64) + ".",
            "", std::move(details));
    }
    fs::path folder;
    const std::uint64_t n = NewIngestFolder(paths.staging, "job-", folder);
    // Held by shared_ptr because both lambdas use it after this method has returned.
    auto package = std::make_shared<StagedPackage>();
    package->id = id;
    package->name = id;
    package->stagedFolder = folder / "pacotes" / core::PathFromUtf8(id);
    package->destination = found->second;
    package->replaces = true;
    {
        // The id is recorded under n before the job starts, and the refusal path at the end erases
        // the same entry. The braces release the lock before that path takes it again.
        std::lock_guard<std::mutex> lock(ingestIds->lock);
        ingestIds->ids[n].push_back(id);
    }
    auto busy = std::make_shared<std::atomic<bool>>(false);
    // A shared box that is empty for now: work puts the prepared package in it and finish reads it
    // from there.
    auto slot = std::make_shared<std::shared_ptr<core::PreparedPackage>>();
    auto work = [package, slot, busy, version](const AuthoringJobs::Work& w) -> Outcome {
        // The only cancellation check in work, made before anything is staged, so the message that
        // the library is unchanged holds.
        if (w.context != nullptr && w.context->Stale()) {
            return Outcome::Failure(
                "cancelled",
                "A volta de versao foi cancelada antes de comecar; a biblioteca nao "
                "mudou.");
        }
        // Raised while files are being staged and shared with the IngestJob entry below. Clear
        // lowers it on each way out, including the failed StageVersion return.
        busy->exchange(true);
        struct Clear {
            std::atomic<bool>& flag;
            ~Clear() { flag.exchange(false); }
        } clear{*busy};
        std::string error;
        if (!StageVersion(package->destination, version, package->stagedFolder, error)) {
            return Outcome::Failure("io_failed", error);
        }
        if (w.progress) w.progress(0.5f, "lendo a versao");
        *slot = core::PreparePackage(package->stagedFolder / core::PackageManifestName, false);
        if (w.progress) w.progress(1.0f, "pronto para voltar");
        return Outcome::Success();
    };
    // The outcome of work is not used here; what finish needs arrives through package and slot.
    auto finish = [this, package, slot, version](Outcome) -> Outcome {
        std::vector<std::int32_t> versions;
        std::string error;
        if (!PublishStaged({*package}, versions, error))
            return Outcome::Failure("io_failed", error);
        // One package is published, so the first number is the version under which the replaced
        // content was kept; 0 stands for none reported.
        const std::int32_t saved = versions.empty() ? 0 : versions[0];
        std::string catalogError;
        bool registered = false;
        // Without a running world the files are still published, and the result says registered
        // false with no catalog_error. The same happens when no library entry has this id.
        if (world.runtime != nullptr) {
            core::AssetLibrary& library = world.Assets();
            for (std::size_t i = 0; i < library.entries.size(); ++i) {
                if (library.entries[i].id == package->id) {
                    // Takes the entry's index and a bare pointer to the prepared package; slot
                    // keeps its hold on the package during the call.
                    registered = library.ReloadPackage(static_cast<long long>(i), catalogError,
                                                       slot->get(), false);
                    break;
                }
            }
        }
        // Called even when the catalogue reload failed, because the package on disk has changed by
        // then.
        host.LibraryChanged();
        Json result = Json::Object();
        result.Set("id", Json::Text(package->id));
        result.Set("restored", Json::Int(version));
        result.Set("version_saved", Json::Int(saved));
        result.Set("registered", Json::Bool(registered));
        if (!registered && !catalogError.empty()) {
            result.Set("catalog_error", Json::Text(catalogError));
        }
        result.Set("hint", Json::Text("O pacote de antes da volta ficou na versao " +
                                      std::to_string(saved) +
                                      "; as colocacoes mostram a versao restaurada."));
        return Outcome::Success(std::move(result));
    };
    Outcome refusal;
    const std::uint64_t job = jobs.Start("assets.restore_version", meta.client, std::move(work),
                                         std::move(finish), refusal);
    // Job 0 means the start was refused: the staging folder and the recorded id are undone, so the
    // refused restore leaves neither behind.
    if (job == 0) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        std::lock_guard<std::mutex> lock(ingestIds->lock);
        ingestIds->ids.erase(n);
        return refusal;
    }
    // Added only once the job exists, tying its number to the ingest number, the staging folder
    // and the busy flag.
    ingests.push_back(IngestJob{job, n, folder, busy});
    Outcome ok = Outcome::Success(JobJson(job));
    ok.job = job;
    return ok;
}

}  // namespace quorin::authoring
