// Generator operations as authoring jobs: the edit runs on a worker against a
// snapshot of the scene taken at the start, and its difference to that
// snapshot merges on the main thread into the document as it stands then,
// unless someone changed the same elements meanwhile.

#include <memory>

#include "authoring/service/asset_table.h"
#include "authoring/service/authoring_service.h"
#include "authoring/service/scene_delta.h"
#include "authoring/service/world_edits.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"

namespace quorin::authoring {

namespace {

using core::HistoryMeta;
using core::Json;

// These operations are refused without base_revision. Besides them, StartDraftJob accepts
// terrain.generate, where the base is optional.
bool NeedsBaseRevision(const std::string& operation) {
    return operation == "roads.bake" || operation == "regions.apply" || operation == "scatter.run";
}

}  // namespace

// A success means only that the job has started. What the edit produced, or a conflict, comes
// later from the finish closure, which checks the document again because it may have moved on
// since these checks.
Outcome AuthoringService::StartDraftJob(const ToolSpec& tool, const Json& arguments,
                                        const HistoryMeta& meta) {
    core::SceneDocument& document = world.document;
    const bool hasBase = arguments.Has("base_revision");
    const std::uint64_t base =
        hasBase ? static_cast<std::uint64_t>(arguments.At("base_revision").IntOr(0)) : 0;
    if (hasBase) {
        // With the document at revision 40 and a history reaching back to 12, base 41 is invalid,
        // 11 is stale, and 12 to 40 pass. A negative number wraps to a huge unsigned value and
        // fails here.
        if (document.revision < base) {
            return Outcome::Failure("invalid_argument", "base_revision maior que a revisao atual.");
        }
        if (base < history.OldestRevision()) {
            return Outcome::Failure("stale_revision",
                                    "A revisao " + std::to_string(base) +
                                        " e mais antiga que o historico que da para conferir.",
                                    "Releia e use a revision nova.");
        }
    }
    const std::string& operation = tool.operation;
    const Edit edit = FindEdit(operation);
    auto noJob = [&] {
        return Outcome::Failure("internal", "A operacao " + operation + " nao roda como job.");
    };
    if (edit == nullptr) return noJob();
    if (NeedsBaseRevision(operation)) {
        if (!hasBase) {
            Json details = Json::Object();
            details.Set("field", Json::Text("base_revision"));
            return Outcome::Failure(
                "invalid_argument", "base_revision e obrigatoria para " + tool.name + ".",
                "Leia com world_info e passe a revision que recebeu.", std::move(details));
        }
    } else if (operation != "terrain.generate") {
        return noJob();
    }

    // Scene and revision are taken together, so startRevision names exactly the state the delta is
    // measured from. Both closures share the delta: the work fills it and the finish reads it.
    auto snapshot = std::make_shared<const core::Scene>(document.scene);
    auto delta = std::make_shared<SceneDelta>();
    const std::uint64_t startRevision = document.revision;
    // The job's own copy of the library's asset table, taken here on the main
    // thread: the worker never reads the live library.
    auto assets = std::make_shared<const AssetTable>(AssetTableOf(world));

    // The arguments are copied because the closure outlives this call, whose parameters are
    // references.
    AuthoringJobs::WorkFunction work = [snapshot, delta, edit, args = arguments, hasBase, base,
                                        &world = world, &history = history,
                                        assets](const AuthoringJobs::Work& job) {
        job.progress(0.0f, "calculando");
        // The edit writes to a second copy, since the untouched snapshot is needed as the other
        // side of Diff.
        core::Scene draft = *snapshot;
        std::map<std::string, std::int32_t> refs;
        EditContext context{world, history, *snapshot, draft, hasBase, base, refs, assets.get()};
        Outcome outcome = edit(context, args);
        // A failed or stale run skips the comparison and leaves the delta empty. A job without a
        // context counts as not stale.
        if (outcome.ok && (job.context == nullptr || !job.context->Stale())) {
            job.progress(0.9f, "comparando");
            *delta = Diff(*snapshot, draft);
        }
        return outcome;
    };

    AuthoringJobs::FinishFunction finish = [this, delta, startRevision, hasBase, base,
                                            step = meta](Outcome done) mutable -> Outcome {
        if (!host.AiAllowed()) {
            return Outcome::Failure("cancelled",
                                    "A pessoa parou a IA antes de o job ser aplicado; nada mudou.");
        }
        // Neither the document nor step has been changed at this point, so the same finish can run
        // again from the top after a wait.
        if (host.GestureOpen()) {
            Outcome wait;
            wait.wait = true;
            return wait;
        }
        core::SceneDocument& doc = world.document;
        // The history has to take in the document's present state before ChangedSince can answer
        // for it.
        history.Observe(doc);
        if (delta->Empty()) {
            done.result.Set("changed", Json::Bool(false));
            return done;
        }
        // With base 30 and start 34, changes after 30 count, including those made before the job
        // started that the caller had not read. Without a base, only changes after 34 do.
        const std::uint64_t conflictBase = hasBase ? std::min(base, startRevision) : startRevision;
        const auto conflicts = history.ChangedSince(delta->Touched(), conflictBase, step);
        const std::vector<ElementRef> mismatches = Mismatches(doc.scene, *delta, false);
        // Either test alone blocks the merge: the history's record of changes, or values in the
        // live scene that no longer match the delta.
        if (!conflicts.empty() || !mismatches.empty()) {
            Json elements = Json::Array();
            for (const ElementRef& ref : mismatches) elements.Add(Json::Text(ref.Text()));
            Json details = Json::Object();
            details.Set("conflicts", ConflictJson(conflicts, history));
            details.Set("elements", std::move(elements));
            return Outcome::Failure(
                "conflict",
                "O mundo mudou nos mesmos elementos enquanto o job calculava; nada foi aplicado.",
                "Releia e rode o job de novo.", std::move(details));
        }
        // The merge happens on a copy, so a refusal below leaves the document as it was. Validity
        // is checked on the merged scene because the draft never contained the edits made
        // meanwhile.
        core::Scene merged = doc.scene;
        ApplyDelta(merged, *delta, true);
        if (!core::Valid(merged)) {
            return Outcome::Failure(
                "invalid_argument",
                "O resultado do job deixaria o mapa invalido: " + Explain(merged) + ".");
        }
        if (std::string refusal = CellRefusal(merged); !refusal.empty()) {
            return CellFailure(refusal);
        }
        // The number is taken now rather than at the start, because other steps may have used up
        // ids while the job ran.
        step.transaction = history.next_id;
        if (step.label.empty()) step.label = delta->Describe();
        if (!doc.Apply(std::move(merged), step)) {
            return Outcome::Failure("internal", "O documento recusou o resultado do job.");
        }
        // With no mismatch the delta is exactly this step: the history takes it
        // rather than comparing two whole scenes on the main thread.
        history.Observe(doc, delta.get());
        host.DocumentChanged();
        done.result.Set("changed", Json::Bool(true));
        done.result.Set("transaction", Json::Int(static_cast<std::int64_t>(step.transaction)));
        done.result.Set("label", Json::Text(step.label));
        return done;
    };

    Outcome refusal;
    // Id 0 means the job was not started, and refusal then holds the reason.
    const std::uint64_t id =
        jobs.Start(operation, meta.client, std::move(work), std::move(finish), refusal);
    if (id == 0) return refusal;
    Outcome started = Outcome::Success(JobJson(id));
    started.job = id;
    return started;
}

}  // namespace quorin::authoring
