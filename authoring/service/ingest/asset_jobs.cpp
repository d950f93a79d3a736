// The ingest jobs of the authoring service: numbered work folders, the
// registry of the package ids running ingests will publish, the start of an
// import job, its publish commit on the main thread, and the sweep that
// retires ended jobs and sends their folders to the trash.

#include <chrono>
#include <deque>
#include <future>

#include "asset_pipeline/asset_library.h"
#include "asset_pipeline/asset_manifest.h"
#include "authoring/service/core/authoring_service.h"
#include "authoring/service/ingest/ingest_internal.h"
#include "core/foundation/path_text.h"
#include "core/foundation/plain_text.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"

namespace quorin::authoring {

namespace {

namespace fs = std::filesystem;
using core::Json;

// Best effort: the error code overload does not report a failed removal through an exception, and
// the code is dropped, so callers cannot tell whether something was left on disk.
void RemoveFolder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// Every clean-up job runs under this one owner, which nothing advances.
core::jobs::JobOwner& Cleaner() {
    static core::jobs::JobOwner owner;
    return owner;
}

// A link is removed as a link: what it points to was never the trash's.
// True when the path was one (and is now gone, unless the removal failed).
bool RemoveIfLink(const fs::path& path) {
    // symlink_status looks at the link itself, where status would follow it and describe the
    // target. A missing path is no symlink, so it gives false.
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return false;
    fs::remove(path, ec);
    return true;
}

// The trash as a folder of its own: a link standing at its name goes, so
// that neither the renames nor the emptying reach the folder it points to.
void MakeTrash(const fs::path& trash) {
    RemoveIfLink(trash);
    std::error_code ec;
    fs::create_directories(trash, ec);
}

// Runs as a clean-up job queued by SweepIngests and empties the whole trash, so whatever an
// earlier job could not delete is tried again.
void EmptyTrash(const fs::path& trash) {
    // Listing through a link would list, and then delete, someone's folder.
    if (RemoveIfLink(trash)) return;
    std::error_code ec;
    // The names are collected first and deleted afterwards, because changing a folder while a
    // directory_iterator walks it leaves it unspecified what the iterator still sees. A trash that
    // cannot be opened sets ec and gives an empty list.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(trash, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) {
        if (!RemoveIfLink(entry)) RemoveFolder(entry);
    }
}

// The figures of one package, put by PublishCommit under "report" in that package's entry.
Json ReportJson(const StagedPackage& p) {
    Json report = Json::Object();
    report.Set("source_triangles", Json::Int(p.sourceTriangles));
    report.Set("triangles", Json::Int(p.triangles));
    report.Set("vertices", Json::Int(p.vertices));
    report.Set("meshes", Json::Int(p.meshes));
    report.Set("textures", Json::Int(p.textures));
    report.Set("split_meshes", Json::Int(p.splitMeshes));
    report.Set("resized_textures", Json::Int(p.resizedTextures));
    report.Set("hull_vertices", Json::Int(p.hullVertices));
    report.Set("simplification_error", Json::Number(p.simplificationError));
    report.Set("notes", ingest_detail::TextArray(p.notes));
    return report;
}

}  // namespace

// Brings the catalogue in line with a package already at its destination. An id the library lists
// is reloaded in its own entry; an unlisted one is added from the destination's manifest. With
// addWhenMissing false, an unlisted id gives false and leaves error untouched, so false with an
// empty error can mean "not listed".
bool ingest_detail::RegisterPublished(core::World& world, const StagedPackage& p,
                                      core::PreparedPackage* prepared, bool addWhenMissing,
                                      std::string& error) {
    if (world.runtime == nullptr) {
        error = "O editor nao tem biblioteca de assets carregada.";
        return false;
    }
    core::AssetLibrary& library = world.Assets();
    for (std::size_t i = 0; i < library.entries.size(); ++i) {
        if (library.entries[i].id == p.id) {
            return library.ReloadPackage(static_cast<long long>(i), error, prepared, false);
        }
    }
    if (!addWhenMissing) return false;
    return library.AddPackage(p.destination / core::PackageManifestName, error, prepared) >= 0;
}

// Claims a work folder by creating it: create_directory returns true only to the caller that made
// it, so two editors on one staging folder cannot both get the same number. With the counter at 0
// and job-1 and job-2 left on disk, the loop passes both and returns 3 with job-3. The number is
// also the key into the id registry.
std::uint64_t AuthoringService::NewIngestFolder(const fs::path& staging, const std::string& prefix,
                                                fs::path& folder) {
    std::error_code ec;
    fs::create_directories(staging, ec);
    for (;;) {
        const std::uint64_t n = ++ingestCounter;
        folder = staging / (prefix + core::DecimalText(n));
        std::error_code made;
        if (fs::create_directory(folder, made) && !made) return n;
        // A folder of that number exists (a killed run's, another editor's):
        // never reuse it. When the staging folder cannot be written at all,
        // the inspection or the compile says so.
        std::error_code exists;
        // Not created and not there means the number is not the obstacle, so a higher one would
        // fail as well. Returning here ends what would be an endless loop, and the caller then
        // holds the path of a folder that does not exist.
        if (!fs::exists(folder, exists)) return n;
    }
}

// Joins the packages on disk with the ids that running ingests have reserved, so that a new plan
// takes both into account. Reserved ids carry an empty path, since their packages are not in the
// library yet. It locks the registry itself and must not be called with that mutex held.
KnownPackages AuthoringService::KnownForIngest() const {
    KnownPackages known = PackagesIn(IngestPathsFor(host.ProjectRoot()).library);
    std::lock_guard<std::mutex> lock(ingestIds->lock);
    for (const auto& [n, ids] : ingestIds->ids) {
        for (const std::string& id : ids) known.emplace(id, fs::path());
    }
    return known;
}

// Walks the ingests, not the registry, because the answer is the job number, which the registry
// does not hold. An editor import registers its ids only once its work has planned, so until then
// it is passed over. job is written only when the result is true.
bool AuthoringService::IngestWillPublish(const std::string& id, std::uint64_t& job) const {
    std::lock_guard<std::mutex> lock(ingestIds->lock);
    for (const IngestJob& ingest : ingests) {
        auto it = ingestIds->ids.find(ingest.ingest);
        if (it == ingestIds->ids.end()) continue;
        for (const std::string& planned : it->second) {
            if (planned == id) {
                job = ingest.job;
                return true;
            }
        }
    }
    return false;
}

// False for an unknown job and for a finished one alike; progress and phase then keep the caller's
// values.
bool AuthoringService::JobProgress(std::uint64_t job, float& progress, std::string& phase) const {
    AuthoringJobs::View view;
    if (!jobs.Get(job, view) || view.finished) return false;
    progress = view.progress;
    phase = view.phase;
    return true;
}

// Inspection and planning run here, in the call, so a bad request is refused before a job exists;
// only the compile goes to the job. Each refusal after the folder is made removes it again.
// ImportFromEditor differs in doing the inspection and the plan inside its job.
Outcome AuthoringService::StartIngest(const std::string& operation, ImportRequest request,
                                      const core::HistoryMeta& meta, const IngestPaths& paths) {
    for (const fs::path& file : request.files) {
        if (std::string refusal = CheckReadable(paths, file); !refusal.empty()) {
            return Outcome::Failure("invalid_argument", refusal);
        }
    }
    fs::path folder;
    const std::uint64_t n = NewIngestFolder(paths.staging, "job-", folder);
    InspectReport report;
    std::string error;
    // The models the plan can pick keep what the inspection read, so the
    // compile does not read and parse them again; the others are let go.
    IngestWork inspecting;
    // The lambda holds request by reference, so the inspection has to be done before request is
    // moved into the job further down. An empty select keeps the models without filtering.
    inspecting.keep = [&request](const SourceModel& model) {
        if (request.select.empty()) return true;
        for (const ImportChoice& choice : request.select) {
            if (ingest_detail::ChoiceNamesModel(choice.source, model.name)) return true;
        }
        return false;
    };
    if (!InspectSources(paths, request.files, folder / "fontes", report, error, inspecting, true)) {
        RemoveFolder(folder);
        return Outcome::Failure("invalid_argument", error);
    }
    // Shared by the two halves of the job: the work compiles these packages and the commit
    // publishes them after this call has returned.
    auto planned = std::make_shared<std::vector<StagedPackage>>();
    if (!PlanImport(paths, request, report, KnownForIngest(), *planned, error)) {
        RemoveFolder(folder);
        return Outcome::Failure("invalid_argument", error);
    }
    {
        // The ids are reserved before the job starts, so a plan made in the meantime already
        // counts them. They stay until SweepIngests retires the job, or until the refusal branch
        // below takes them back.
        std::lock_guard<std::mutex> lock(ingestIds->lock);
        std::vector<std::string>& ids = ingestIds->ids[n];
        for (const StagedPackage& p : *planned) ids.push_back(p.id);
    }
    // True while the work is inside its body. SweepIngests reads it because a job can count as
    // finished while its work is still using the folder.
    auto busy = std::make_shared<std::atomic<bool>>(false);
    auto shared = std::make_shared<ImportRequest>(std::move(request));
    const IngestPaths gate = paths;
    auto work = [planned, shared, folder, busy, gate](const AuthoringJobs::Work& w) -> Outcome {
        auto stale = [&w] { return w.context != nullptr && w.context->Stale(); };
        if (stale()) {
            return Outcome::Failure(
                "cancelled", "O job foi cancelado antes de comecar; a biblioteca nao mudou.");
        }
        busy->exchange(true);
        // The destructor lowers the flag on each way out of the work, exceptions included. A flag
        // left raised would keep the sweep from ever retiring this folder.
        struct Clear {
            std::atomic<bool>& flag;
            ~Clear() { flag.exchange(false); }
        } clear{*busy};
        std::string failure;
        if (!CompileStaged(*shared, *planned, folder / "pacotes", stale, w.progress, failure, false,
                           nullptr, &gate)) {
            // CompileStaged reports a stop through this exact text, so the comparison is what
            // separates a cancel from a refused source. Changing the word on one side alone would
            // turn cancels into invalid_argument.
            if (failure == "cancelado") {
                return Outcome::Failure(
                    "cancelled", "O job foi cancelado antes de publicar; a biblioteca nao mudou.");
            }
            return Outcome::Failure("invalid_argument", "A pipeline recusou: " + failure);
        }
        if (w.progress) w.progress(1.0f, "pronto para publicar");
        return Outcome::Success();
    };
    // A budget of 0.0 means no time limit: the commit waits for each package to be prepared and
    // publishes them all in one call. Work by the agent also has to pass the AiAllowed check.
    std::function<bool()> committing;
    AuthoringJobs::FinishFunction finish = PublishCommit(
        planned, nullptr, meta.author == core::HistoryMeta::Author::Agent, 0.0, &committing);
    Outcome refusal;
    const std::uint64_t job =
        jobs.Start(operation, meta.client, std::move(work), std::move(finish), refusal);
    // A refused job never enters ingests, so the sweep would not find it; its folder and its
    // reserved ids are released here.
    if (job == 0) {
        RemoveFolder(folder);
        std::lock_guard<std::mutex> lock(ingestIds->lock);
        ingestIds->ids.erase(n);
        return refusal;
    }
    jobs.SetCommitting(job, std::move(committing));
    ingests.push_back(IngestJob{job, n, folder, busy});
    Outcome ok = Outcome::Success(JobJson(job));
    ok.job = job;
    Json list = Json::Array();
    for (const StagedPackage& p : *planned) {
        Json item = Json::Object();
        item.Set("id", Json::Text(p.id));
        item.Set("source", Json::Text(p.source));
        item.Set("replaces", Json::Bool(p.replaces));
        list.Add(std::move(item));
    }
    ok.result.Set("planned", std::move(list));
    return ok;
}

// Only the path checks run in the call; reading the files, planning and compiling happen in the
// job, so the editor does not wait for them. Returns 0 with the reason in out when the import
// cannot start.
std::uint64_t AuthoringService::ImportFromEditor(const std::vector<fs::path>& files, Outcome& out) {
    IngestPaths paths = IngestPathsFor(host.ProjectRoot());
    if (files.empty()) {
        out = Outcome::Failure("invalid_argument", "Nenhum arquivo foi passado.");
        return 0;
    }
    // The person may import from anywhere: each chosen file's folder is read.
    for (const fs::path& file : files) paths.allowed.push_back(file.parent_path());
    for (const fs::path& file : files) {
        if (std::string refusal = CheckReadable(paths, file); !refusal.empty()) {
            out = Outcome::Failure("invalid_argument", refusal);
            return 0;
        }
    }
    fs::path folder;
    const std::uint64_t n = NewIngestFolder(paths.staging, "job-", folder);
    auto planned = std::make_shared<std::vector<StagedPackage>>();
    auto skipped = std::make_shared<std::vector<StagedPackage>>();
    auto busy = std::make_shared<std::atomic<bool>>(false);
    // The work holds the registry through its own shared pointer and does not capture this, so it
    // can lock and fill the registry from its own thread without touching the service.
    std::shared_ptr<IngestIds> registry = ingestIds;
    auto work = [paths, files, folder, n, planned, skipped, busy,
                 registry](const AuthoringJobs::Work& w) -> Outcome {
        auto stale = [&w] { return w.context != nullptr && w.context->Stale(); };
        if (stale()) {
            return Outcome::Failure(
                "cancelled",
                "A importacao foi cancelada antes de comecar; a biblioteca nao mudou.");
        }
        busy->exchange(true);
        struct Clear {
            std::atomic<bool>& flag;
            ~Clear() { flag.exchange(false); }
        } clear{*busy};
        const Outcome cancelled =
            Outcome::Failure("cancelled", "A importacao foi cancelada; a biblioteca nao mudou.");
        IngestWork inspecting;
        inspecting.cancelled = stale;
        // Inspection fills the first fifth of the bar and the compile the rest: halfway through
        // inspection shows 0.5 * 0.2 = 0.1, halfway through the compile 0.2 + 0.8 * 0.5 = 0.6.
        inspecting.progress = [&w](float fraction, const std::string& phase) {
            if (w.progress) w.progress(fraction * 0.2f, phase);
        };
        InspectReport report;
        std::string error;
        if (!InspectSources(paths, files, folder / "fontes", report, error, inspecting, false)) {
            if (error == "cancelado") return cancelled;
            return Outcome::Failure("invalid_argument", error);
        }
        ImportRequest request;
        request.files = files;
        // The person chose files, not models, so each importable model is selected by name. The
        // others are left out without failing the import, as long as one remains.
        for (const SourceModel& model : report.models) {
            if (model.importable) request.select.push_back({model.name, "", ""});
        }
        // Explains why nothing can be imported: the problems of the models, or the ignored items
        // when no model names a problem. Two problems read as "Nenhum modelo importavel: A: x; B:
        // y."
        if (request.select.empty()) {
            std::vector<std::string> items;
            for (const SourceModel& model : report.models) {
                for (const std::string& problem : model.problems) {
                    items.push_back(model.name + ": " + problem);
                }
            }
            if (items.empty()) items = report.ignored;
            std::string detail;
            for (const std::string& item : items) detail += (detail.empty() ? "" : "; ") + item;
            return Outcome::Failure("invalid_argument",
                                    "Nenhum modelo importavel" +
                                        (detail.empty() ? std::string() : ": " + detail) + ".");
        }
        {
            // Known ids, the plan and its registration are one step with
            // respect to every other ingest.
            std::lock_guard<std::mutex> lock(registry->lock);
            // The merge is written out here because KnownForIngest takes this same mutex, and a
            // std::mutex must not be locked twice by one thread. The lock is held through a
            // library scan and a plan, which is why SweepIngests only tries for it.
            KnownPackages known = PackagesIn(paths.library);
            for (const auto& [number, ids] : registry->ids) {
                for (const std::string& id : ids) known.emplace(id, fs::path());
            }
            if (!PlanImport(paths, request, report, known, *planned, error)) {
                return Outcome::Failure("invalid_argument", error);
            }
            std::vector<std::string>& ids = registry->ids[n];
            for (const StagedPackage& p : *planned) ids.push_back(p.id);
        }
        auto compiling = [&w](float fraction, const std::string& phase) {
            if (w.progress) w.progress(0.2f + 0.8f * fraction, phase);
        };
        // Packages the compile leaves out are gathered in skipped, and the commit lists them with
        // their reasons in the job's result.
        if (!CompileStaged(request, *planned, folder / "pacotes", stale, compiling, error, true,
                           skipped.get(), &paths)) {
            if (error == "cancelado") return cancelled;
            return Outcome::Failure("invalid_argument", "A pipeline recusou: " + error);
        }
        if (w.progress) w.progress(1.0f, "publicando na biblioteca");
        return Outcome::Success();
    };
    std::function<bool()> committing;
    // The budget is 8 milliseconds per call, so a large import is spread over several frames.
    // agent is false: a person's import does not depend on AiAllowed.
    AuthoringJobs::FinishFunction finish = PublishCommit(planned, skipped, false, 8.0, &committing);
    const std::uint64_t job =
        jobs.Start("assets.import", "editor", std::move(work), std::move(finish), out);
    // No ids to take back here, unlike in StartIngest: they are registered by the work, and a
    // refused job has none running.
    if (job == 0) {
        RemoveFolder(folder);
        return 0;
    }
    jobs.SetCommitting(job, std::move(committing));
    ingests.push_back(IngestJob{job, n, folder, busy});
    return job;
}

// Builds the finish step of a job. It may be called many times: an outcome with wait set asks for
// another call, and progress is kept between calls in the shared Published state. packages must
// not change once committing has begun, since the counters index into it.
AuthoringJobs::FinishFunction AuthoringService::PublishCommit(
    std::shared_ptr<std::vector<StagedPackage>> packages,
    std::shared_ptr<std::vector<StagedPackage>> skipped, bool agent, double budget,
    std::function<bool()>* committing) {
    struct Published {
        // Packages already published, and so also the index of the next one to publish.
        std::uint64_t committed = 0;
        // Index of the next package to prepare; never behind committed.
        std::uint64_t launched = 0;
        Json entries = Json::Array();
        std::string error;
        // Preparations under way, in package order: the front one belongs to packages[committed].
        std::deque<core::PreparedFuture> preparing;
        // Set once the commit loop is over, by success or by error; the committing predicate then
        // turns false again.
        bool ended = false;
    };
    auto published = std::make_shared<Published>();
    // Once a package is in, a cancel no longer stops the commit: it runs to
    // its end and lists what went in, instead of a "nothing changed" that
    // would no longer be true.
    if (committing != nullptr) {
        *committing = [published] { return published->committed > 0 && !published->ended; };
    }
    return [this, packages, skipped, agent, budget, published](Outcome incoming) -> Outcome {
        Published& state = *published;
        // Asked before the gesture check, so a stopped AI is refused at once instead of waiting
        // for the gesture to end. Once a package is in, the question is no longer put.
        if (state.committed == 0 && agent && !host.AiAllowed()) {
            return Outcome::Failure(
                "cancelled", "A pessoa parou a IA antes de publicar; a biblioteca nao mudou.");
        }
        auto waitOutcome = [] {
            Outcome wait;
            wait.wait = true;
            return wait;
        };
        // The catalogue does not grow under the person's open gesture: the
        // gesture may hold an entry, and the library change the editor hears
        // of would end the person's drag where it stands. The commit goes on
        // in the first frame after the gesture, a stopped AI still refusing
        // it while nothing is in.
        if (host.GestureOpen()) return waitOutcome();
        const auto start = std::chrono::steady_clock::now();
        while (state.committed < packages->size()) {
            // Keeps up to two preparations going, so the next package loads while the current one
            // is published. With three packages, 0 and 1 start together, and 2 starts once 0 is
            // in.
            while (state.launched < packages->size() && state.preparing.size() <= 1) {
                state.preparing.push_back(core::PreparePackageAsync(
                    (*packages)[state.launched].stagedFolder / core::PackageManifestName, false));
                ++state.launched;
            }
            // With a budget, the future is only polled and the main thread goes on with its frame.
            // Without one the poll is skipped and get() below blocks until the package is ready.
            if (budget > 0.0 && state.preparing.front().wait_for(std::chrono::seconds(0)) !=
                                    std::future_status::ready) {
                return waitOutcome();
            }
            // Preparation was given the staged path, so it is completed before the package is
            // published from there.
            std::shared_ptr<core::PreparedPackage> prepared = state.preparing.front().get();
            state.preparing.pop_front();
            const StagedPackage& p = (*packages)[state.committed];
            std::vector<std::int32_t> versions;
            // A failure ends the whole commit: this package is not counted, later ones are not
            // tried, and those already in stay in and are listed in the error's details.
            if (!PublishStaged({p}, versions, state.error)) break;
            std::string catalogError;
            // A failed registration does not stop the commit, because the package is already
            // published. Its entry says so through "registered" and "catalog_error".
            const bool registered =
                ingest_detail::RegisterPublished(world, p, prepared.get(), true, catalogError);
            Json entry = Json::Object();
            entry.Set("id", Json::Text(p.id));
            entry.Set("name", Json::Text(p.name));
            entry.Set("source", Json::Text(p.source));
            entry.Set("folder", Json::Text(core::Utf8Of(fs::path(p.destination).make_preferred())));
            entry.Set("replaced", Json::Bool(p.replaces));
            // PublishStaged is given one package at a time, so the first version is the one saved
            // for this package.
            if (p.replaces && !versions.empty()) entry.Set("version_saved", Json::Int(versions[0]));
            entry.Set("report", ReportJson(p));
            if (!p.note.empty()) entry.Set("note", Json::Text(p.note));
            entry.Set("registered", Json::Bool(registered));
            if (!registered) entry.Set("catalog_error", Json::Text(catalogError));
            state.entries.Add(std::move(entry));
            ++state.committed;
            const double spent =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            // The time is checked after a package, never inside one, so a call may run over. At 5
            // ms each, the first leaves 5 < 8 and goes on, the second reaches 10 and yields. After
            // the last package there is no yield, so the result is built in the same call.
            if (budget > 0.0 && state.committed < packages->size() && spent >= budget) {
                return waitOutcome();
            }
        }
        state.ended = true;
        // Told once for the whole commit, not per package, and on the error path too, since some
        // packages may have gone in before it.
        host.LibraryChanged();
        if (!state.error.empty()) {
            Json details = Json::Object();
            details.Set("published", state.entries);
            return Outcome::Failure("io_failed", state.error,
                                    "Os pacotes em published entraram; o resto nao.",
                                    std::move(details));
        }
        incoming.result.Set("packages", state.entries);
        // skipped is null for jobs from StartIngest, so their result has no such list.
        if (skipped && !skipped->empty()) {
            Json list = Json::Array();
            for (const StagedPackage& p : *skipped) {
                Json item = Json::Object();
                item.Set("source", Json::Text(p.source));
                item.Set("reason", Json::Text(p.failure));
                list.Add(std::move(item));
            }
            incoming.result.Set("skipped", std::move(list));
        }
        incoming.result.Set("hint",
                            Json::Text("Os pacotes estao no catalogo: objects_create com o asset "
                                       "pelo id. Colocacoes existentes de um id substituido "
                                       "mostram o pacote novo; assets_restore_version volta."));
        return incoming;
    };
}

// Retires ended jobs. It does not wait for the registry: when an import is planning under the
// lock, the sweep gives up and leaves the work to a later call.
void AuthoringService::SweepIngests() {
    std::unique_lock<std::mutex> lock(ingestIds->lock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    for (auto it = ingests.begin(); it != ingests.end();) {
        AuthoringJobs::View view;
        // A job that jobs no longer knows counts as ended, just like a finished one.
        if (jobs.Get(it->job, view) && !view.finished) {
            ++it;
            continue;
        }
        if (it->busy && it->busy->load()) {
            ++it;
            continue;
        }
        // The trash stands beside the staging folder, not inside it: base/staging/job-3 goes to
        // base/importacoes-lixo/job-3. Being that near, the move is normally a plain rename, and
        // the slow deletion is left to the file queue.
        const fs::path trash = it->folder.parent_path().parent_path() / "importacoes-lixo";
        MakeTrash(trash);
        std::error_code moved;
        fs::rename(it->folder, trash / it->folder.filename(), moved);
        if (!moved) {
            core::jobs::SharedScheduler().Submit(
                core::jobs::Queue::File, Cleaner(), -100,
                [trash](const core::jobs::JobContext&) { EmptyTrash(trash); });
        } else {
            // The rename can fail, for instance when the trash still holds a non-empty folder of
            // the same name. The folder is then deleted right here, on the calling thread.
            RemoveFolder(it->folder);
        }
        // From here on the ids are no longer reserved. An import that ended before planning has no
        // entry, and the erase does nothing.
        ingestIds->ids.erase(it->ingest);
        it = ingests.erase(it);
    }
}

}  // namespace quorin::authoring
