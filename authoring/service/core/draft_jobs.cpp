// Generator operations as authoring jobs: the edit runs on a worker against a
// snapshot of the scene taken at the start, and its difference to that
// snapshot merges on the main thread into the document as it stands then,
// unless someone changed the same elements meanwhile.
//
// What a small job costs beside its edit is kept to the samples it wrote: a
// road's bake names the columns of each row it can write, so the difference,
// the validity sweep and the text check read only those; the merge takes the
// worker's grids whole when the document still holds the grids the job
// started from, instead of copying the document's and writing the window into
// them; validity sweeps only the window when the document's grids are known
// to pass; and the check that nobody changed the samples meanwhile compares
// nothing while the document's grids are still the snapshot's.

#include <algorithm>
#include <memory>
#include <optional>

#include "authoring/generators/roads.h"
#include "authoring/service/core/asset_table.h"
#include "authoring/service/core/authoring_service.h"
#include "authoring/service/core/scene_delta.h"
#include "authoring/service/edits/edit_values.h"
#include "authoring/service/edits/world_edits.h"
#include "core/scene/scene_document.h"
#include "core/scene/scene_format.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"

namespace quorin::authoring {

namespace {

using core::HistoryMeta;
using core::Json;

bool NeedsBaseRevision(const std::string& operation) {
    return operation == "roads.bake" || operation == "regions.apply" || operation == "scatter.run";
}

// What the worker hands the merge besides the delta: the draft, whose sample
// grids are the merged ones while the document keeps the snapshot's, and
// whether they hold the snapshot's bits outside the delta's window.
struct Draft {
    std::shared_ptr<core::Scene> scene;
    bool exact = false;
    // The validity rules swept over the delta's window of the draft's grids,
    // made on the worker while those samples are still in its caches; the
    // merge remembers these answers for the grids it takes whole.
    std::optional<core::SampleWindowSweep> swept;
    // Some sample of the delta's window writes another text after than
    // before, so a document whose grids are still the snapshot's can tell
    // the merged scene apart without comparing their samples again.
    bool text_changed = false;
};

// Whether some sample of the window writes another text after than before.
// Both sides hold the same bits outside the parts `listed` gives each row (a
// road's corridor, a small part of its window), so only those are compared.
bool WindowTextChanges(const SampleWindow& w, const core::SampleRows& listed) {
    const std::size_t width = static_cast<std::size_t>(w.x1 - w.x0 + 1);
    const bool heights = w.heights_before.size() == w.heights_after.size();
    const bool weights = w.weights_before.size() == w.weights_after.size();
    bool changed = false;
    for (std::int32_t z = w.z0; !changed && z <= w.z1; ++z) {
        const std::size_t row = static_cast<std::size_t>(z - w.z0) * width;
        listed.ForEachPart(z, w.x0, w.x1, [&](std::int32_t first, std::int32_t last) {
            if (changed) return;
            const std::size_t at = row + static_cast<std::size_t>(first - w.x0);
            const std::size_t count = static_cast<std::size_t>(last - first + 1);
            // The part's samples of two sides of `floats` floats each.
            const auto differ = [&](const float* b, const float* a, std::size_t floats) {
                return !core::SameSampleTexts(b + at * floats, a + at * floats, count * floats);
            };
            changed = (heights && !w.heights_before.empty() &&
                       differ(w.heights_before.data(), w.heights_after.data(), 1)) ||
                      (weights && !w.weights_before.empty() &&
                       differ(reinterpret_cast<const float*>(w.weights_before.data()),
                              reinterpret_cast<const float*>(w.weights_after.data()), 4));
            for (std::size_t k = 0;
                 !changed && k < w.density_before.size() && k < w.density_after.size(); ++k) {
                const auto& b = w.density_before[k];
                const auto& a = w.density_after[k];
                changed = b.size() == a.size() && !b.empty() && differ(b.data(), a.data(), 1);
            }
        });
    }
    return changed;
}

// Gives `merged` the draft's sample grids where the document still holds the
// snapshot's: the window written into the snapshot's grids gives those very
// bits. True when some grid was taken.
bool TakeDraftGrids(core::Scene& merged, const core::Scene& snapshot, const Draft& draft,
                    const SceneDelta& delta) {
    if (!draft.scene || !draft.exact || delta.samples.Empty() || delta.settings_changed ||
        delta.terrain_replaced) {
        return false;
    }
    core::Terrain& m = merged.terrain;
    const core::Terrain& s = snapshot.terrain;
    const core::Terrain& d = draft.scene->terrain;
    bool taken = false;
    auto take = [&](auto& grid, const auto& started, const auto& drafted) {
        if (grid.SharesStorageWith(started) && drafted.size() == grid.size()) {
            grid = drafted;
            taken = true;
        }
    };
    take(m.heights, s.heights, d.heights);
    take(m.weights, s.weights, d.weights);
    for (std::size_t k = 0; k < m.species.size() && k < s.species.size() && k < d.species.size();
         ++k) {
        take(m.species[k].coverage, s.species[k].coverage, d.species[k].coverage);
    }
    return taken;
}

}  // namespace

Outcome AuthoringService::StartDraftJob(const ToolSpec& tool, const Json& arguments,
                                        const HistoryMeta& meta) {
    core::SceneDocument& document = world.document;
    const bool hasBase = arguments.Has("base_revision");
    const std::uint64_t base =
        hasBase ? static_cast<std::uint64_t>(arguments.At("base_revision").IntOr(0)) : 0;
    if (hasBase) {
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

    auto snapshot = std::make_shared<const core::Scene>(document.scene);
    auto delta = std::make_shared<SceneDelta>();
    auto drafted = std::make_shared<Draft>();
    const std::uint64_t startRevision = document.revision;
    // The job's own copy of the library's asset table, taken here on the main
    // thread: the worker never reads the live library.
    auto assets = std::make_shared<const AssetTable>(AssetTableOf(world));
    // A bake writes no sample outside its road's reach; the difference may
    // then skip the rest when every sample it starts from is finite (a NaN
    // there would count as changed). Asked here, where the document's
    // validity is remembered; the reach itself is found on the worker.
    const bool samplesPass = operation == "roads.bake" && core::SamplesPass(snapshot->terrain);

    AuthoringJobs::WorkFunction work = [snapshot, delta, drafted, samplesPass, edit,
                                        args = arguments, hasBase, base, &world = world,
                                        &history = history,
                                        assets](const AuthoringJobs::Work& job) {
        job.progress(0.0f, "calculando");
        auto draft = std::make_shared<core::Scene>(*snapshot);
        // A road's bake writes only along its corridor: the columns of each
        // row its segments reach, a small part of its rectangle. Its grids
        // are detached here past the caches and the corridor copied once
        // more, so that the bake and the difference after it find the
        // corridor in this core's caches while the rest of the copy, which
        // nobody reads soon, passes them by.
        std::optional<core::SampleBox> written;
        core::SampleRows reach;
        if (samplesPass) {
            const int road = IdOr0(args.At("id"));
            const generators::SampleRect rect =
                generators::RoadSampleReach(*snapshot, road, &reach);
            written = core::SampleBox{rect.x0, rect.z0, rect.x1, rect.z1};
            generators::DetachRoadGrids(*draft, road, rect, &reach);
        }
        std::map<std::string, std::int32_t> refs;
        EditContext context{world, history, *snapshot, *draft, hasBase, base, refs, assets.get()};
        Outcome outcome = edit(context, args);
        if (outcome.ok && (job.context == nullptr || !job.context->Stale())) {
            job.progress(0.9f, "comparando");
            bool exact = false;
            // With `written` every sample of the snapshot passed, so only the
            // samples the bake can have written can fail: the difference
            // sweeps those while it has them at hand.
            core::SampleWindowSweep swept;
            *delta = Diff(*snapshot, *draft, written ? &*written : nullptr, exact, &reach,
                          written ? &swept : nullptr);
            const SampleWindow& w = delta->samples;
            if (exact && !w.Empty() && !delta->settings_changed && !delta->terrain_replaced) {
                drafted->swept =
                    written ? std::move(swept)
                            : core::SweepSampleWindow(draft->terrain, {w.x0, w.z0, w.x1, w.z1});
            }
            if (!w.Empty() && !delta->terrain_replaced) {
                drafted->text_changed = WindowTextChanges(w, reach);
            }
            drafted->scene = std::move(draft);
            drafted->exact = exact;
        }
        return outcome;
    };

    // The delta's windows before the job come from the snapshot; where they
    // hold no NaN, a document grid still sharing the snapshot's storage
    // needs no comparison at the merge.
    AuthoringJobs::FinishFunction finish = [this, snapshot, delta, drafted, startRevision, hasBase,
                                            base, samplesPass,
                                            step = meta](Outcome done) mutable -> Outcome {
        auto merge = [&]() -> Outcome {
            if (!host.AiAllowed()) {
                return Outcome::Failure(
                    "cancelled", "A pessoa parou a IA antes de o job ser aplicado; nada mudou.");
            }
            if (host.GestureOpen()) {
                Outcome wait;
                wait.wait = true;
                return wait;
            }
            core::SceneDocument& doc = world.document;
            history.Observe(doc);
            if (delta->Empty()) {
                done.result.Set("changed", Json::Bool(false));
                return done;
            }
            const std::uint64_t conflictBase =
                hasBase ? std::min(base, startRevision) : startRevision;
            const auto conflicts = history.ChangedSince(delta->Touched(), conflictBase, step);
            const std::vector<ElementRef> mismatches =
                Mismatches(doc.scene, *delta, false, samplesPass ? &snapshot->terrain : nullptr);
            if (!conflicts.empty() || !mismatches.empty()) {
                Json elements = Json::Array();
                for (const ElementRef& ref : mismatches) elements.Add(Json::Text(ref.Text()));
                Json details = Json::Object();
                details.Set("conflicts", ConflictJson(conflicts, history));
                details.Set("elements", std::move(elements));
                return Outcome::Failure("conflict",
                                        "O mundo mudou nos mesmos elementos enquanto o job "
                                        "calculava; nada foi aplicado.",
                                        "Releia e rode o job de novo.", std::move(details));
            }
            // The document's window holds the snapshot's bits, the before side,
            // and the merged one the after side: their texts differ somewhere.
            const bool samplesDiffer = drafted->text_changed &&
                                       core::SameSampleGrids(doc.scene.terrain, snapshot->terrain);
            core::Scene merged = doc.scene;
            const bool taken = TakeDraftGrids(merged, *snapshot, *drafted, *delta);
            ApplyDelta(merged, *delta, true, taken ? &drafted->scene->terrain : nullptr);
            // Outside the window the merged grids hold the document's values.
            if (!delta->samples.Empty() && !delta->terrain_replaced) {
                const SampleWindow& w = delta->samples;
                const core::SampleBox box{w.x0, w.z0, w.x1, w.z1};
                if (taken && drafted->swept) {
                    core::RememberSampleWindow(merged.terrain, doc.scene.terrain, box,
                                               *drafted->swept);
                } else {
                    core::RememberSampleWindow(merged.terrain, doc.scene.terrain, box);
                }
            }
            if (!core::Valid(merged)) {
                return Outcome::Failure(
                    "invalid_argument",
                    "O resultado do job deixaria o mapa invalido: " + Explain(merged) + ".");
            }
            if (std::string refusal = CellRefusal(merged); !refusal.empty()) {
                return CellFailure(refusal);
            }
            step.transaction = history.next_id;
            if (step.label.empty()) step.label = delta->Describe();
            if (!doc.Apply(std::move(merged), step, samplesDiffer)) {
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
        Outcome answer = merge();
        // The draft's grids are not kept with the finished job.
        if (!answer.wait) drafted->scene.reset();
        return answer;
    };

    Outcome refusal;
    const std::uint64_t id =
        jobs.Start(operation, meta.client, std::move(work), std::move(finish), refusal);
    if (id == 0) return refusal;
    Outcome started = Outcome::Success(JobJson(id));
    started.job = id;
    return started;
}

}  // namespace quorin::authoring
