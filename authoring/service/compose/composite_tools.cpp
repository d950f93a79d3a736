// assets.compose: a placed group becomes one composite package of the
// project's library. The request is checked and planned here on the main
// thread and its package id reserved; a worker bakes the package into the
// job's staging folder and prepares it; the finish step, back on the main
// thread, publishes it, registers it in the catalogue and swaps the group for
// one object as its own undo step.

#include <atomic>
#include <memory>

#include "asset_pipeline/asset_descriptor.h"
#include "asset_pipeline/asset_library.h"
#include "asset_pipeline/asset_manifest.h"
#include "asset_pipeline/tree_id.h"
#include "authoring/service/compose/composite.h"
#include "authoring/service/core/authoring_service.h"
#include "authoring/service/core/scene_delta.h"
#include "authoring/service/edits/world_edits.h"
#include "authoring/service/ingest/ingest_publish.h"
#include "core/foundation/manifest.h"
#include "core/foundation/path_text.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"

namespace quorin::authoring {

namespace {

namespace fs = std::filesystem;
using core::HistoryMeta;
using core::Json;

// Used twice, for the planned reply at the start and for the final result, so clients read the
// same shape in both.
Json KeptJson(const std::vector<ComposeKept>& kept) {
    Json list = Json::Array();
    for (const ComposeKept& k : kept) {
        Json item = Json::Object();
        item.Set("id", Json::Int(k.object));
        item.Set("reason", Json::Text(k.reason));
        list.Add(std::move(item));
    }
    return list;
}

// The counts come from the bake, so this is only meaningful after the worker has succeeded; the
// finish step is its one caller.
Json ComposeReportJson(const ComposeReport& r) {
    Json report = Json::Object();
    report.Set("parts", Json::Int(r.parts));
    report.Set("meshes", Json::Int(r.meshes));
    report.Set("materials", Json::Int(r.materials));
    report.Set("textures", Json::Int(r.textures));
    report.Set("triangles", Json::Int(r.triangles));
    report.Set("vertices", Json::Int(r.vertices));
    report.Set("collision_triangles", Json::Int(r.collision_triangles));
    report.Set("hull_vertices", Json::Int(r.hull_vertices));
    report.Set("notes", ingest_detail::TextArray(r.notes));
    return report;
}

// Dots and separators are refused, so the name is always joined to the library path as a single
// component. The limit is 48 bytes, and an empty name fails.
bool ComposeFolderName(const std::string& folder) {
    if (folder.empty() || folder.size() > 48) return false;
    for (char c : folder) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// A linear search returning null when the id is absent. The pointer refers into scene.objects and
// lasts only while that vector is unchanged.
const core::SceneObject* ComposeRootObject(const core::Scene& scene, int id) {
    for (const core::SceneObject& o : scene.objects) {
        if (o.id == id) return &o;
    }
    return nullptr;
}

// What the worker and the main thread share; whichever ends last frees it.
struct ComposeJob {
    // Filled in completely on the main thread before jobs.Start; from then on the code here only
    // reads it, which is why the plan needs no lock.
    ComposePlan plan;
    ComposeReport report;
    fs::path bakeFolder;
    // A separate shared pointer, so the ingest list can watch the flag without keeping the plan
    // and the prepared package alive.
    std::shared_ptr<std::atomic<bool>> busy = std::make_shared<std::atomic<bool>>(false);
    // Made by the worker and used by the finish step when it registers the package.
    std::shared_ptr<core::PreparedPackage> prepared;
};

}  // namespace

// Runs on the main thread and answers as soon as the job is queued; the package and the swap are
// reported later by the finish step. The checks go from the arguments to the plan, then conflicts,
// then the id, so nothing is reserved or written to disk for a request that fails one of them.
Outcome AuthoringService::AssetsCompose(const Json& arguments, const HistoryMeta& meta) {
    core::SceneDocument& document = world.document;
    const int root = static_cast<int>(arguments.At("root").IntOr(0));
    const bool swap = arguments.At("swap").BoolOr(true);
    const bool replace = arguments.At("replace").BoolOr(false);
    const bool hasBase = arguments.Has("base_revision");
    const std::uint64_t base =
        hasBase ? static_cast<std::uint64_t>(arguments.At("base_revision").IntOr(0)) : 0;
    const std::string baseText = std::to_string(base);
    // Only the swap edits the world, so only the swap demands proof of which revision the caller
    // has read.
    if (swap && !hasBase) {
        Json details = Json::Object();
        details.Set("field", Json::Text("base_revision"));
        return Outcome::Failure(
            "invalid_argument",
            "base_revision e obrigatoria para trocar o grupo pelo composto (swap).",
            "Leia com world_info ou objects_get e passe a revision que recebeu; com swap: false so "
            "o "
            "pacote e criado.",
            std::move(details));
    }
    // The base must lie between the oldest revision the history can answer for and the current
    // one. With 40 and 52 as the limits, 39 is stale, 53 is invalid, and 40 to 52 go on to the
    // conflict check. Without swap a base is optional but checked in the same way.
    if (hasBase) {
        if (base > document.revision) {
            return Outcome::Failure("invalid_argument",
                                    "base_revision " + baseText + " e maior que a revisao atual (" +
                                        std::to_string(document.revision) + ").");
        }
        if (base < history.OldestRevision()) {
            return Outcome::Failure(
                "stale_revision",
                "A revisao " + baseText + " e mais antiga que o historico que da para conferir.",
                "Releia e use a revision nova.");
        }
    }
    auto job = std::make_shared<ComposeJob>();
    // A reference into the job, so the package fields set further down reach both lambdas.
    ComposePlan& plan = job->plan;
    std::string error;
    if (!PlanComposite(world, root, arguments.At("collision").TextOr("composta"), plan, error)) {
        return Outcome::Failure("invalid_argument", error);
    }
    if (hasBase) {
        std::vector<ElementRef> group;
        // The snapshot holds kept objects as well as pieces, so another author's change to a door
        // of the group is a conflict too.
        for (const core::SceneObject& o : plan.snapshot) {
            ElementRef ref;
            ref.kind = ElementKind::Object;
            ref.id = o.id;
            group.push_back(ref);
        }
        // Changes by the asking author are skipped by the history, so a client isn't stopped by
        // its own edits made after the base.
        const auto conflicts = history.ChangedSince(group, base, meta);
        if (!conflicts.empty()) {
            Json elements = Json::Array();
            for (const auto& c : conflicts) elements.Add(Json::Text(c.element.Text()));
            Json details = Json::Object();
            details.Set("elements", std::move(elements));
            details.Set("base_revision", Json::Int(static_cast<std::int64_t>(base)));
            details.Set("current", Json::Int(static_cast<std::int64_t>(document.revision)));
            return Outcome::Failure("conflict",
                                    std::to_string(conflicts.size()) +
                                        " objeto(s) do grupo mudaram depois da revisao " +
                                        baseText + " por outro autor; nada foi feito.",
                                    "Releia o grupo e decida de novo.", std::move(details));
        }
    }
    const IngestPaths paths = IngestPathsFor(host.ProjectRoot());
    const std::string folder = arguments.At("folder").TextOr("compostos");
    if (!ComposeFolderName(folder)) {
        return Outcome::Failure(
            "invalid_argument",
            "folder precisa ser um nome de pasta com letras minusculas, numeros e _ (ate 48).");
    }
    // The planner has already found this id in the same scene; the null tests that follow only
    // cover the general contract of the lookup.
    const core::SceneObject* rootObject = ComposeRootObject(document.scene, root);
    const std::string rootName = rootObject != nullptr ? rootObject->name : std::string();
    const bool given = arguments.Has("id");
    std::string id = arguments.At("id").TextOr("");
    // An id the caller chose is refused when invalid, never altered. A derived one may be adjusted
    // freely: it falls back to a fixed word here and gets a number later if it is taken.
    if (given) {
        if (!core::ValidAssetId(id)) {
            return Outcome::Failure(
                "invalid_argument",
                "id " + id + " invalido: use letras minusculas, numeros e _ (ate 48).");
        }
    } else {
        const std::string source =
            !rootName.empty() ? rootName
                              : "composto " + (rootObject != nullptr ? rootObject->asset : "");
        id = core::TreeIdFromName(source);
        if (!core::ValidAssetId(id)) id = "composto";
    }
    const KnownPackages known = KnownForIngest();
    fs::path libraryFolder = paths.library / core::PathFromUtf8(folder) / core::PathFromUtf8(id);
    bool replaces = false;
    // A taken id has three outcomes: replace rebuilds the existing composite, an explicit id is
    // refused, and a derived id is numbered until a free one is found.
    if (auto it = known.find(id); it != known.end()) {
        if (replace) {
            core::Manifest manifest;
            // The empty path is tested first because such an entry has no folder to read a
            // manifest from. A package of another class is refused, so replace can't overwrite an
            // ordinary asset with a composite.
            if (it->second.empty() ||
                !core::LoadManifest(it->second / core::PackageManifestName, manifest) ||
                manifest.Text("classe", "") != "composto") {
                return Outcome::Failure("invalid_argument",
                                        "O pacote " + id +
                                            " nao e um composto (ou um job ainda vai publica-lo): "
                                            "replace so refaz um composto.");
            }
            // The package stays in the folder where it already lives; the folder argument has no
            // effect on a replacement.
            libraryFolder = it->second;
            replaces = true;
        } else if (given) {
            return Outcome::Failure("invalid_argument",
                                    "Ja existe um pacote " + id + " na biblioteca.",
                                    "Escolha outro id, ou replace: true para refazer um composto "
                                    "(a versao anterior fica guardada).");
        } else {
            // Cutting to 44 leaves room for the underscore and up to three digits within 48
            // characters. If "casa" is taken, "casa_2" is tried, then "casa_3".
            const std::string prefix = id.substr(0, 44);
            for (int counter = 2;; ++counter) {
                const std::string candidate = prefix + "_" + std::to_string(counter);
                if (known.find(candidate) == known.end()) {
                    id = candidate;
                    break;
                }
            }
            libraryFolder = paths.library / core::PathFromUtf8(folder) / core::PathFromUtf8(id);
        }
    }
    // These fields must be set before jobs.Start, because the worker may begin to read the plan at
    // once.
    plan.package_id = id;
    // The name argument wins, then the root object's name, then the id, so an unnamed root still
    // gives the package a name.
    plan.package_name = arguments.Has("name") ? arguments.At("name").TextOr("")
                        : !rootName.empty()   ? rootName
                                              : id;
    plan.library_folder = libraryFolder;
    plan.replaces = replaces;

    fs::path staging;
    const std::uint64_t n = NewIngestFolder(paths.staging, "job-", staging);
    // The last folder is named after the id, and this same path serves the bake, the preparation
    // and the publishing.
    job->bakeFolder = staging / "pacotes" / core::PathFromUtf8(id);
    {
        // The id is reserved before the job exists, under the number of its staging folder; the
        // refusal branch after jobs.Start erases that same key. The lock is held for this block
        // only.
        std::lock_guard<std::mutex> lock(ingestIds->lock);
        ingestIds->ids[n].push_back(id);
    }

    // Captures the job but not the service, so the worker has no path to the world or the document
    // from here.
    AuthoringJobs::WorkFunction work = [job](const AuthoringJobs::Work& w) -> Outcome {
        // A call without a context can't be cancelled, so it is never stale. The same test is
        // handed to BakeComposite so that a cancel can also stop a bake under way.
        auto stale = [&w] { return w.context != nullptr && w.context->Stale(); };
        if (stale()) {
            return Outcome::Failure("cancelled",
                                    "O job foi cancelado antes de comecar; nada mudou.");
        }
        job->busy->exchange(true);
        // The destructor lowers the flag on every way out of the worker, including the failure
        // returns below.
        struct Clear {
            std::atomic<bool>& flag;
            ~Clear() { flag.exchange(false); }
        } clear{*job->busy};
        auto progress = [&w](float fraction, const char* phase) {
            if (w.progress) w.progress(fraction, phase);
        };
        progress(0.05f, "lendo as pecas");
        std::string failure;
        if (!BakeComposite(job->plan, job->bakeFolder, job->report, failure, stale)) {
            // The exact text is the contract with BakeComposite: if it were reworded on one side
            // only, a cancelled job would be reported as an invalid argument.
            if (failure == "cancelado") {
                return Outcome::Failure("cancelled", "O job foi cancelado; nada mudou.");
            }
            return Outcome::Failure("invalid_argument", "O composto nao foi assado: " + failure);
        }
        progress(0.9f, "preparando o pacote");
        // Done on the worker so that the main thread receives the package already prepared.
        job->prepared = core::PreparePackage(job->bakeFolder / core::PackageManifestName, false);
        progress(1.0f, "pronto para publicar");
        return Outcome::Success(Json::Object());
    };

    const bool agent = meta.author == HistoryMeta::Author::Agent;
    // meta is a reference that ends with this call, so it is copied into request; the job and the
    // swap flag are captured by value for the same reason.
    AuthoringJobs::FinishFunction finish = [this, job, swap, agent,
                                            request = meta](Outcome done) -> Outcome {
        const ComposePlan& plan = job->plan;
        // Asked again here because the person may have stopped the AI while the bake was running.
        // A request from the editor skips it.
        if (agent && !host.AiAllowed()) {
            return Outcome::Failure("cancelled",
                                    "A pessoa parou a IA antes de publicar; a biblioteca e o mundo "
                                    "nao mudaram.");
        }
        // Publishing alone waits for the gesture too: the library change
        // would end the person's drag (see the import's commit).
        if (host.GestureOpen()) {
            // Nothing has been published or changed yet, so the finish step can be run again from
            // its top, permission check included.
            Outcome wait;
            wait.wait = true;
            return wait;
        }
        StagedPackage staged;
        staged.id = plan.package_id;
        staged.name = plan.package_name;
        staged.source = "composicao.txt";
        staged.stagedFolder = job->bakeFolder;
        staged.destination = plan.library_folder;
        staged.replaces = plan.replaces;
        std::vector<std::int32_t> versions;
        std::string error;
        // The last point where the job can fail outright. From here on the package is in the
        // library, so a later problem is reported inside a result that still says what was
        // published.
        if (!PublishStaged({staged}, versions, error)) {
            return Outcome::Failure("io_failed", error);
        }
        std::string catalogError;
        // A failed registration doesn't undo the publishing; it is reported through registered and
        // catalog_error, and it rules out the swap below.
        const bool registered = ingest_detail::RegisterPublished(world, staged, job->prepared.get(),
                                                                 true, catalogError);
        host.LibraryChanged();
        Json package = Json::Object();
        package.Set("id", Json::Text(plan.package_id));
        package.Set("name", Json::Text(plan.package_name));
        package.Set("folder",
                    Json::Text(core::Utf8Of(fs::path(plan.library_folder).make_preferred())));
        package.Set("replaced", Json::Bool(plan.replaces));
        // One package was passed to PublishStaged, so the first entry is the version saved from
        // the composite being replaced.
        if (plan.replaces && !versions.empty())
            package.Set("version_saved", Json::Int(versions[0]));
        package.Set("report", ComposeReportJson(job->report));
        package.Set("registered", Json::Bool(registered));
        if (!registered) package.Set("catalog_error", Json::Text(catalogError));
        if (done.result.type != Json::TypeObject) done.result = Json::Object();
        done.result.Set("package", std::move(package));
        done.result.Set("kept", KeptJson(plan.kept));

        // Returns the outcome with the package still in it, so a refused swap doesn't hide a
        // successful publish. An empty note means no swap was asked for, and then swap_error is
        // left out.
        auto withoutSwap = [&](const std::string& note) {
            done.result.Set("swapped", Json::Bool(false));
            if (!note.empty()) done.result.Set("swap_error", Json::Text(note));
            done.result.Set("hint", Json::Text("O pacote " + plan.package_id +
                                               " esta na biblioteca: objects_create coloca o "
                                               "composto (o pivo e o da raiz do grupo)."));
            return done;
        };
        if (!swap) return withoutSwap("");
        if (!registered) return withoutSwap("o pacote nao entrou no catalogo");

        // Brings the history level with the document before next_id is read below; an edit still
        // unrecorded would otherwise take that number.
        Observe();
        core::SceneDocument& doc = world.document;
        // All the work is done on a copy, so each refusal below leaves the document as it was.
        core::Scene draft = doc.scene;
        std::string refused;
        if (!ReplaceWithComposite(world, draft, plan, refused)) {
            return withoutSwap(refused + "; o grupo ficou como estava");
        }
        if (!core::Valid(draft)) {
            return withoutSwap("a troca deixaria o mapa invalido: " + Explain(draft));
        }
        if (std::string cells = CellRefusal(draft); !cells.empty()) {
            return withoutSwap("a troca nao cabe nas celulas do mundo: " + cells);
        }
        HistoryMeta step = request;
        // AuthoringHistory::Observe numbers a step with next_id as it records it, so the step
        // carries its own number in advance. If next_id is 31, the step holds 31 and the second
        // Observe below records it as 31. Anything recorded in between would break that match, on
        // which StepDelta relies for undo.
        step.transaction = history.next_id;
        if (step.label.empty()) {
            step.label =
                "Juntar " + std::to_string(plan.pieces.size()) + " pecas em " + plan.package_id;
        }
        // The draft is moved away here, so it can't be read afterwards; the reply is built from
        // the plan instead.
        if (!doc.Apply(std::move(draft), step)) {
            return withoutSwap("o documento recusou a troca");
        }
        Observe();
        host.DocumentChanged();
        Json removed = Json::Array();
        // Only the merged ids are listed: the root remains as the composite and kept objects
        // remain as themselves.
        for (int object : plan.merged) removed.Add(Json::Int(object));
        done.result.Set("swapped", Json::Bool(true));
        done.result.Set("object", Json::Int(plan.root));
        done.result.Set("removed", std::move(removed));
        done.result.Set("transaction", Json::Int(static_cast<std::int64_t>(step.transaction)));
        done.result.Set("label", Json::Text(step.label));
        done.result.Set("hint",
                        Json::Text("O objeto " + std::to_string(plan.root) +
                                   " mostra o composto; o que ficou objeto (kept) continua preso "
                                   "a ele, no mesmo lugar. history_undo volta as pecas; o pacote "
                                   "fica na biblioteca."));
        return done;
    };

    Outcome refusal;
    const std::uint64_t id_ =
        jobs.Start("assets.compose", meta.client, std::move(work), std::move(finish), refusal);
    // Zero means the job wasn't accepted. Neither lambda will run, so the staging folder and the
    // reserved id are released here; a folder that can't be removed doesn't hide the refusal.
    if (id_ == 0) {
        std::error_code ec;
        fs::remove_all(staging, ec);
        std::lock_guard<std::mutex> lock(ingestIds->lock);
        ingestIds->ids.erase(n);
        return refusal;
    }
    // Ties the job to its staging number and shares the busy flag, which tells whether the worker
    // is still using that folder.
    ingests.push_back(IngestJob{id_, n, staging, job->busy});
    Outcome ok = Outcome::Success(JobJson(id_));
    ok.job = id_;
    // Says what was decided before any baking, so the client can see at once the final id, the
    // number of pieces and what stays an object.
    Json planned = Json::Object();
    planned.Set("id", Json::Text(plan.package_id));
    planned.Set("parts", Json::Int(static_cast<std::int64_t>(plan.pieces.size())));
    planned.Set("kept", KeptJson(plan.kept));
    planned.Set("replaces", Json::Bool(plan.replaces));
    if (plan.building != 0) planned.Set("building_detached", Json::Int(plan.building));
    ok.result.Set("planned", std::move(planned));
    return ok;
}

// The editor goes through the same path as any other client. Swap keeps its default of true, so
// the current revision is sent as the base; it is read right after Observe, so no recorded change
// is newer. Returns the job id, or 0 with the refusal moved into failure.
std::uint64_t AuthoringService::ComposeFromEditor(int root, Outcome& failure) {
    Observe();
    Json arguments = Json::Object();
    arguments.Set("root", Json::Int(root));
    arguments.Set("base_revision", Json::Int(static_cast<std::int64_t>(world.document.revision)));
    HistoryMeta meta;
    meta.author = HistoryMeta::Author::User;
    meta.client = "editor";
    Outcome outcome = AssetsCompose(arguments, meta);
    if (!outcome.ok) {
        failure = std::move(outcome);
        return 0;
    }
    return outcome.job;
}

}  // namespace quorin::authoring
