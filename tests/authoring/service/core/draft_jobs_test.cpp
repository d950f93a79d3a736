// Generators as jobs through the service: the start reply, the merge at the
// frame, conflicts with the person's changes, the gesture wait, the AI
// stopped, the limit, replayed request ids, and the job operations; and the
// "fbm-1" relief itself, pinned and the same on any number of workers.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "authoring/generators/report.h"
#include "authoring/service/core/authoring_history.h"
#include "authoring/service/core/authoring_jobs.h"
#include "authoring/service/core/scene_delta.h"
#include "core/foundation/sha256.h"
#include "core/scene/scene_validation.h"
#include "tests/authoring/service/edits_fixture.h"

namespace quorin::authoring::test {
namespace {

using core::Json;
using namespace std::chrono_literals;

// Hashes the raw bytes of the height grid, four per sample, so two digests match only when each
// float has the same bits. A grid of 177 by 177 samples feeds 125316 bytes; 0.0f and -0.0f give
// different digests although they compare equal as floats.
std::string HeightsDigest(const core::Terrain& terrain) {
    return core::ToHex(
        core::HashSha256(terrain.heights.data(), terrain.heights.size() * sizeof(float)));
}

// Splits a job's life into steps a test can stop between. WaitWorked lets the worker finish but
// runs no frame, so a test can change the document, the gesture or the AI switch before the merge;
// Finish then runs the frames that end the job. PersonEdits plays the competing change, applied
// straight to the document and not through the service.
class DraftJobsTest : public EditsTest {
protected:
    DraftJobsTest() { UseScene(FlatScene()); }

    // Waits for the job's work to return, without running a frame.
    void WaitWorked(std::uint64_t id) {
        // Polls about once a millisecond, so the wait lasts at least five seconds before it gives
        // up. Any state other than queued or running ends it, including a failed job, so callers
        // still have to check the outcome.
        for (int i = 0; i < 5000; ++i) {
            const std::string state = service->JobJson(id).At("state").TextOr("");
            if (state != "queued" && state != "running") return;
            std::this_thread::sleep_for(1ms);
        }
        // FAIL returns from this helper only, not from the test that called it, which goes on with
        // its next line.
        FAIL() << "job " << id << " never left its work";
    }
    // Frames until the job's final outcome.
    Outcome Finish(std::uint64_t id) {
        WaitWorked(id);
        Outcome out;
        // The outcome is asked for before each frame, so a job that already ended costs no frame.
        // After 100 frames without one the default Outcome is returned, so a stuck job shows up in
        // the caller's checks and not as a hang.
        for (int i = 0; i < 100 && !service->JobOutcome(id, out); ++i) service->Frame();
        return out;
    }
    // A person's step: raises the samples of the first row by `by`, or adds a
    // water body when `by` is 0.
    void PersonEdits(float by) {
        core::Scene next = Scene();
        if (by != 0.0f) {
            auto& heights = next.terrain.heights.Edit();
            // Samples are stored row by row, row * samples + column, so the indices below
            // `samples` are exactly row 0, the edge of the map at the lowest z. The road tests
            // count on their roads not reaching it; a generation without bounds does write it.
            for (int j = 0; j < next.terrain.samples; ++j)
                heights[static_cast<std::size_t>(j)] += by;
            next.terrain.AdvanceRevision();
        } else {
            // Only the water list and the id counter change here. The height grid stays as the job
            // found it, which is what lets the merge keep both changes.
            core::WaterBody lake;
            lake.id = next.nextId++;
            next.terrain.bodies.push_back(lake);
        }
        core::HistoryMeta person;
        person.label = "pessoa";
        ASSERT_TRUE(world.document.Apply(std::move(next), person));
    }
    // It names no bounds, so the job writes the whole grid and overlaps a change to any sample.
    static constexpr const char* Generate = R"({"seed":7,"amplitude":4,"mode":"replace"})";
};

TEST_F(DraftJobsTest, GenerateAnswersAtOnceAndMergesAtTheFrame) {
    // Taken before the direct run as well, so the later check that the revision has not moved also
    // covers Direct, which must leave the document alone.
    const std::uint64_t before = Revision();
    core::Scene direct;
    ASSERT_TRUE(Direct("terrain.generate", Generate, direct).ok);
    const Outcome started = Based("terrain.generate", Generate);
    ASSERT_TRUE(started.ok) << core::WriteJson(started.error);
    EXPECT_EQ(started.job, 1u);
    EXPECT_EQ(started.result.At("job_id").IntOr(0), 1);
    EXPECT_EQ(started.result.At("operation").TextOr(""), "terrain.generate");
    // The worker races with this reply: it may not have started, may be running or may already
    // have returned. All three states are valid, but a final one is not, because ending the job
    // takes a frame.
    const std::string state = started.result.At("state").TextOr("");
    EXPECT_TRUE(state == "queued" || state == "running" || state == "applying") << state;
    EXPECT_FALSE(started.result.Has("result"));
    EXPECT_FALSE(started.result.Has("error"));
    WaitWorked(1);
    EXPECT_EQ(Revision(), before) << "nothing merges before the frame";
    // Between the worker's return and the merging frame the job reads as applying with its
    // progress already full, so a progress of 1.0 does not mean that the document has changed.
    const Json applying = Run("jobs.get", R"({"job_id":1})").result.At("job");
    EXPECT_EQ(applying.At("state").TextOr(""), "applying");
    EXPECT_EQ(applying.At("phase").TextOr(""), "comparando");
    EXPECT_EQ(applying.At("progress").number, 1.0);

    const Outcome done = Finish(1);
    ASSERT_TRUE(done.ok) << core::WriteJson(done.error);
    const Json& result = done.result;
    EXPECT_EQ(result.At("generator").TextOr(""), "fbm-1");
    EXPECT_EQ(result.At("samples").IntOr(0), 177 * 177);
    EXPECT_TRUE(result.At("changed").BoolOr(false));
    // Names are compared position by position after the size check, so a missing, extra or
    // reordered key fails. Adding a field to the reply means changing this list too.
    const std::vector<std::string> keys = {"generator",   "samples", "changed",
                                           "transaction", "label",   "job"};
    ASSERT_EQ(result.members.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(result.members[i].first, keys[i]);
    EXPECT_EQ(result.At("job").At("state").TextOr(""), "done");
    // Checks the written text and not just the value: 177 * 177 must come out as the plain integer
    // 31329, and the job's own record must carry the result as well as the reply around it.
    EXPECT_EQ(core::WriteJson(result.At("job").At("result").At("samples")), "31329");
    EXPECT_GT(Revision(), before);
    // The merge pushes an ordinary undo entry under the client that asked for the job, and the
    // reply's transaction number is that entry's, so a caller can find its own step again.
    EXPECT_EQ(world.document.undoMetas.back().client, "ia");
    EXPECT_EQ(static_cast<std::int64_t>(world.document.undoMetas.back().transaction),
              result.At("transaction").IntOr(0));
    // The same edit alone on the same scene gives the same heights.
    EXPECT_EQ(HeightsDigest(direct.terrain), HeightsDigest(Scene().terrain));
}

TEST_F(DraftJobsTest, PersonChangingTheSameSamplesMeanwhileIsAConflict) {
    ASSERT_TRUE(Based("terrain.generate", Generate).ok);
    WaitWorked(1);
    // The order matters: the job has already computed from the old scene, and its result is still
    // waiting. Row 0 is then written by both sides, which makes the overlap certain whatever the
    // speed of the worker.
    PersonEdits(1.0f);
    const std::string kept = HeightsDigest(Scene().terrain);
    const Outcome out = Finish(1);
    ASSERT_FALSE(out.ok);
    EXPECT_EQ(Code(out), "conflict");
    EXPECT_EQ(Message(out),
              "O mundo mudou nos mesmos elementos enquanto o job calculava; nada foi aplicado.");
    EXPECT_EQ(out.error.At("hint").TextOr(""), "Releia e rode o job de novo.");
    const Json& details = out.error.At("details");
    // The overlap spans many samples, yet the terrain is reported as a single element with a
    // single conflict.
    ASSERT_EQ(details.At("elements").items.size(), 1u);
    EXPECT_EQ(details.At("conflicts").items.size(), 1u);
    EXPECT_EQ(details.At("job_id").IntOr(0), 1);
    EXPECT_EQ(HeightsDigest(Scene().terrain), kept) << "the person's change stays";
    EXPECT_EQ(Run("jobs.get", R"({"job_id":1})").result.At("job").At("state").TextOr(""), "failed");
}

TEST_F(DraftJobsTest, PersonChangingOtherElementsMeanwhileKeepsBoth) {
    ASSERT_TRUE(Based("terrain.generate", Generate).ok);
    WaitWorked(1);
    PersonEdits(0.0f);
    core::Scene direct;
    // Run after the lake was added, while the job started before it. The heights can agree only
    // because the lake leaves the relief alone, so both generations start from the same samples.
    ASSERT_TRUE(Direct("terrain.generate", Generate, direct).ok);
    const Outcome out = Finish(1);
    ASSERT_TRUE(out.ok) << core::WriteJson(out.error);
    EXPECT_EQ(Scene().terrain.bodies.size(), 1u) << "the person's lake stays";
    EXPECT_EQ(HeightsDigest(Scene().terrain), HeightsDigest(direct.terrain));
}

// A road's bake as a job leaves the very bits of the bake alone on the same
// scene: with the document's grids as the job found them (taken from the
// worker) and after the person changed other samples meanwhile (written into
// the document's); heights, paint and cleared plants alike.
TEST_F(DraftJobsTest, RoadBakeMergesTheBitsOfTheBakeAlone) {
    for (const bool personMeanwhile : {false, true}) {
        core::Scene scene = FlatScene(1.0f);
        const std::size_t count = scene.terrain.heights.size();
        // Paint and plants start at even, non-zero values so that the road's layer has weights to
        // shift and its clearing has coverage to remove. On zero coverage a bake that cleared
        // nothing would look the same.
        scene.terrain.weights.assign(
            std::vector<std::array<float, 4>>(count, std::array<float, 4>{0.5f, 0.5f, 0, 0}));
        core::TerrainVegetation::PlantSpecies grass;
        grass.name = "capim";
        grass.coverage.assign(std::vector<float>(count, 0.75f));
        scene.terrain.species.push_back(grass);
        UseScene(scene);
        ASSERT_TRUE(Based("roads.upsert", R"({"road":{"nodes":[{"x":-30,"z":-10,"width":5},)"
                                          R"({"x":0,"z":12,"width":7},{"x":30,"z":-5}],)"
                                          R"("profile":"crowned","layer":"1"}})")
                        .ok);
        // The id in the arguments is the road's, while the 1 given to WaitWorked and Finish is the
        // job's. The upsert before it therefore must not take a job number.
        ASSERT_TRUE(Based("roads.bake", R"({"id":1})").ok);
        WaitWorked(1);
        if (personMeanwhile) PersonEdits(1.0f);
        core::Scene direct;
        std::map<std::string, std::int32_t> refs;
        const AssetTable assets;
        // Copied after the person's change, so the expected result is the bake run alone on the
        // scene the merge will meet. In the second pass both sides then contain the raised first
        // row.
        direct = Scene();
        EditContext context{world, service->history, Scene(), direct,
                            true,  Revision(),       refs,    &assets};
        ASSERT_TRUE(FindEdit("roads.bake")(context, Parse(R"({"id":1})")).ok);
        const Outcome out = Finish(1);
        ASSERT_TRUE(out.ok) << core::WriteJson(out.error);
        const core::Terrain& merged = Scene().terrain;
        EXPECT_EQ(HeightsDigest(merged), HeightsDigest(direct.terrain)) << personMeanwhile;
        ASSERT_EQ(merged.weights.size(), count);
        EXPECT_EQ(std::memcmp(merged.weights.data(), direct.terrain.weights.data(),
                              count * sizeof(std::array<float, 4>)),
                  0);
        EXPECT_EQ(std::memcmp(merged.species[0].coverage.data(),
                              direct.terrain.species[0].coverage.data(), count * sizeof(float)),
                  0);
        // In the pass without a person's change this shows that the bake itself moved heights, so
        // the equalities above do not merely compare two untouched grids.
        EXPECT_NE(HeightsDigest(merged), HeightsDigest(scene.terrain));
    }
}

// The bits of every sample of a window's side.
std::vector<std::uint32_t> Bits(const float* values, std::size_t count) {
    // Comparing integers makes the check exact: 0.0f and -0.0f differ here, and a NaN matches
    // itself when its bits do, neither of which holds for float equality. memcpy reads the bits
    // without breaking the aliasing rules.
    std::vector<std::uint32_t> bits(count);
    std::memcpy(bits.data(), values, count * sizeof(float));
    return bits;
}

// The job compares only the columns its road's corridor can reach in each
// row. A road that winds over part of the map, crossing rows several times
// and leaving most of each stretch it passes alone, still records the step
// the whole comparison finds (window, both sides of every sample, label),
// and its merged grids pass the validity checks as a whole sweep finds them;
// with the document's grids taken from the worker and with the person's
// change to other samples meanwhile alike.
TEST_F(DraftJobsTest, RoadBakeRecordsTheStepOfTheWholeComparison) {
    for (const bool personMeanwhile : {false, true}) {
        core::Scene scene = FlatScene(1.0f);
        const std::size_t count = scene.terrain.heights.size();
        scene.terrain.weights.assign(
            std::vector<std::array<float, 4>>(count, std::array<float, 4>{0.5f, 0.5f, 0, 0}));
        core::TerrainVegetation::PlantSpecies grass;
        grass.name = "capim";
        grass.coverage.assign(std::vector<float>(count, 0.75f));
        scene.terrain.species.push_back(grass);
        UseScene(scene);
        // The nodes swing between z = -20 and z = 15 or 10 while x grows from -30 to 30, so a row
        // such as z = 0 is crossed five times. The narrow width, with no shoulder, leaves
        // untouched columns between the crossings, which a per-row column range must handle
        // without losing a changed sample.
        ASSERT_TRUE(Based("roads.upsert",
                          R"({"road":{"nodes":[{"x":-30,"z":-20,"width":2},{"x":-18,"z":15},)"
                          R"({"x":-6,"z":-20},{"x":6,"z":15},{"x":18,"z":-20},{"x":30,"z":10}],)"
                          R"("shoulder":0,"embankment":1,"layer":"1"}})")
                        .ok);
        // A copy, because the merge replaces the document's scene and the comparison needs the
        // state from before the job as its base.
        const core::Scene before = Scene();
        core::Scene direct = before;
        std::map<std::string, std::int32_t> refs;
        const AssetTable assets;
        EditContext context{world, service->history, before, direct,
                            true,  Revision(),       refs,   &assets};
        ASSERT_TRUE(FindEdit("roads.bake")(context, Parse(R"({"id":1})")).ok);
        // Diff gets no hint about the road, so its delta is the reference for the narrower
        // comparison the job makes. An empty window would leave nothing to compare below, hence
        // the assertion.
        const SceneDelta whole = Diff(before, direct);
        ASSERT_FALSE(whole.samples.Empty());

        const Outcome started = Based("roads.bake", R"({"id":1})");
        ASSERT_TRUE(started.ok) << core::WriteJson(started.error);
        WaitWorked(started.job);
        if (personMeanwhile) PersonEdits(1.0f);
        const Outcome out = Finish(started.job);
        ASSERT_TRUE(out.ok) << core::WriteJson(out.error);
        // The reply only carries the transaction's number; the recorded delta has to be looked up
        // in the history. A missing number falls back to 0, and the null check stops the test
        // before the pointer is used.
        const Transaction* step = service->history.Find(
            static_cast<std::uint64_t>(out.result.At("transaction").IntOr(0)));
        ASSERT_NE(step, nullptr);
        const SampleWindow& w = step->delta.samples;
        const SampleWindow& x = whole.samples;
        EXPECT_EQ(std::vector<int>({w.x0, w.z0, w.x1, w.z1}),
                  std::vector<int>({x.x0, x.z0, x.x1, x.z1}));
        EXPECT_EQ(Bits(w.heights_before.data(), w.heights_before.size()),
                  Bits(x.heights_before.data(), x.heights_before.size()));
        EXPECT_EQ(Bits(w.heights_after.data(), w.heights_after.size()),
                  Bits(x.heights_after.data(), x.heights_after.size()));
        // Each sample holds four weights side by side, so the grid is read as one run of floats,
        // four times as long as its sample count.
        EXPECT_EQ(Bits(w.weights_before[0].data(), 4 * w.weights_before.size()),
                  Bits(x.weights_before[0].data(), 4 * x.weights_before.size()));
        EXPECT_EQ(Bits(w.weights_after[0].data(), 4 * w.weights_after.size()),
                  Bits(x.weights_after[0].data(), 4 * x.weights_after.size()));
        // Densities are kept as one grid per plant species, and this scene has one species, so
        // index 0 below covers them all.
        ASSERT_EQ(w.density_after.size(), 1u);
        EXPECT_EQ(Bits(w.density_before[0].data(), w.density_before[0].size()),
                  Bits(x.density_before[0].data(), x.density_before[0].size()));
        EXPECT_EQ(Bits(w.density_after[0].data(), w.density_after[0].size()),
                  Bits(x.density_after[0].data(), x.density_after[0].size()));
        EXPECT_EQ(step->delta.Describe(), whole.Describe());
        EXPECT_EQ(step->delta.Bytes(), whole.Bytes());
        EXPECT_EQ(out.result.At("label").TextOr(""), whole.Describe());

        // What the merge remembered about the grids it committed is what a
        // sweep of every sample finds on copies of them in storage of their own.
        const core::Terrain& merged = Scene().terrain;
        core::Terrain fresh = merged;
        fresh.heights.Edit();
        fresh.weights.Edit();
        fresh.species[0].coverage.Edit();
        // The fresh copies must pass by themselves; otherwise the next line could be satisfied by
        // two sweeps that both fail.
        EXPECT_TRUE(core::SamplesPass(fresh));
        EXPECT_EQ(core::SamplesPass(merged), core::SamplesPass(fresh)) << personMeanwhile;
        EXPECT_TRUE(core::Valid(Scene()));
    }
}

// A person's change to samples the bake wrote is still found at the merge,
// though the document no longer shares the grids the job started from.
TEST_F(DraftJobsTest, RoadBakeOverSamplesThePersonChangedIsAConflict) {
    core::Scene scene = FlatScene(1.0f);
    scene.terrain.weights.assign(std::vector<std::array<float, 4>>(
        scene.terrain.heights.size(), std::array<float, 4>{0.5f, 0.5f, 0, 0}));
    UseScene(scene);
    ASSERT_TRUE(Based("roads.upsert", R"({"road":{"nodes":[{"x":-30,"z":-10,"width":5},)"
                                      R"({"x":30,"z":10}],"layer":"1"}})")
                    .ok);
    ASSERT_TRUE(Based("roads.bake", R"({"id":1})").ok);
    WaitWorked(1);
    // The middle row, which the road crosses.
    core::Scene next = Scene();
    const std::size_t n = static_cast<std::size_t>(next.terrain.samples);
    auto& heights = next.terrain.heights.Edit();
    // Row n / 2 starts at (n / 2) * n; with 177 samples a side that is 88 * 177 = 15576. On a
    // terrain centred on zero this row lies at z = 0, between the road's ends at z = -10 and z =
    // 10, so some raised samples are ones the bake wrote.
    for (std::size_t j = 0; j < n; ++j) heights[(n / 2) * n + j] += 1.0f;
    next.terrain.AdvanceRevision();
    ASSERT_TRUE(world.document.Apply(std::move(next), core::HistoryMeta()));
    const std::string kept = HeightsDigest(Scene().terrain);
    const Outcome out = Finish(1);
    ASSERT_FALSE(out.ok);
    EXPECT_EQ(Code(out), "conflict");
    ASSERT_EQ(out.error.At("details").At("elements").items.size(), 1u);
    EXPECT_EQ(HeightsDigest(Scene().terrain), kept) << "the person's change stays";
}

TEST_F(DraftJobsTest, GestureAtTheMergeWaitsAndAiStoppedCancels) {
    ASSERT_TRUE(Based("terrain.generate", Generate).ok);
    WaitWorked(1);
    const std::uint64_t before = Revision();
    host.gesture = true;
    Outcome out;
    // Several frames pass during the gesture to show that the merge is put off and not dropped:
    // the job stays in applying and has no outcome. Once the gesture ends, a single frame is
    // enough.
    for (int i = 0; i < 3; ++i) service->Frame();
    EXPECT_FALSE(service->JobOutcome(1, out));
    EXPECT_EQ(service->JobJson(1).At("state").TextOr(""), "applying");
    EXPECT_EQ(Revision(), before);
    host.gesture = false;
    service->Frame();
    ASSERT_TRUE(service->JobOutcome(1, out));
    EXPECT_TRUE(out.ok);

    ASSERT_TRUE(Based("terrain.generate", R"({"seed":8,"amplitude":2})").ok);
    WaitWorked(2);
    host.ai = false;
    // Read after the first job merged, so an equal revision at the end shows that the second job
    // added nothing.
    const std::uint64_t merged = Revision();
    out = Finish(2);
    EXPECT_EQ(Code(out), "cancelled");
    EXPECT_EQ(Message(out), "A pessoa parou a IA antes de o job ser aplicado; nada mudou.");
    EXPECT_EQ(Revision(), merged);
    EXPECT_EQ(service->JobJson(2).At("state").TextOr(""), "cancelled");
}

TEST_F(DraftJobsTest, FifthJobIsRefusedAndARepeatedRequestIdIsTheSameJob) {
    // Built once and sent twice, so the client, the request id and the arguments are all identical
    // in both calls. The second answer then names the first job and is marked as replayed.
    const std::string args = R"({"seed":1,"base_revision":)" + std::to_string(Revision()) + "}";
    const Outcome first = Run("terrain.generate", args, "ia", "pedido-1");
    ASSERT_TRUE(first.ok);
    const Outcome again = Run("terrain.generate", args, "ia", "pedido-1");
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.job, first.job);
    EXPECT_TRUE(again.result.At("replayed").BoolOr(false));
    // Three more make four, not five, because the repeated request started no job of its own.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Based("terrain.generate", Generate).ok);
    const Json listed = Run("jobs.list", "{}").result;
    EXPECT_EQ(listed.At("jobs").items.size(), 4u);
    // No frame has run yet, so all four still count as active even if their workers have returned.
    // The limit therefore also counts results waiting to be merged, not just running work.
    EXPECT_EQ(listed.At("active").IntOr(0), 4);
    EXPECT_EQ(listed.At("jobs")[0].At("job_id").IntOr(0), 4) << "newest first";
    const Outcome fifth = Based("terrain.generate", Generate);
    EXPECT_EQ(Code(fifth), "limit_exceeded");
    EXPECT_EQ(Message(fifth), "Ja ha 4 jobs em andamento.");

    // A cancel reaches an applying job ahead of the gate, gesture or not.
    WaitWorked(3);
    host.gesture = true;
    const Outcome cancelled = Run("jobs.cancel", R"({"job_id":3})");
    ASSERT_TRUE(cancelled.ok);
    EXPECT_TRUE(cancelled.result.At("cancelled").BoolOr(false));
    EXPECT_EQ(cancelled.result.At("job").At("state").TextOr(""), "cancelled");
    // The cancel's own reply already says cancelled but carries no error yet. After the next frame
    // the job's record has one with the code cancelled, and a second cancel answers false because
    // there is nothing left to stop.
    EXPECT_TRUE(cancelled.result.At("job").At("error").type == Json::TypeNull);
    host.gesture = false;
    service->Frame();
    const Outcome late = Run("jobs.cancel", R"({"job_id":3})");
    ASSERT_TRUE(late.ok);
    EXPECT_FALSE(late.result.At("cancelled").BoolOr(true));
    EXPECT_EQ(late.result.At("job").At("error").At("code").TextOr(""), "cancelled");
}

TEST_F(DraftJobsTest, JobOperationsOnUnknownIdsAndRefusedStarts) {
    EXPECT_EQ(core::WriteJson(Run("jobs.list", "{}").result), R"({"jobs":[],"active":0})");
    EXPECT_EQ(core::WriteJson(Run("jobs.get", R"({"job_id":9})").error),
              R"({"code":"not_found","message":"Nenhum job com id 9.","hint":"Veja jobs_list."})");
    EXPECT_EQ(core::WriteJson(Run("jobs.cancel", R"({"job_id":9})").error),
              R"({"code":"not_found","message":"Nenhum job com id 9."})");
    // A base revision ahead of the document is refused before any job exists. A missing one, as in
    // the next call, is found only when the edit runs, so the start succeeds and the refusal
    // arrives as the job's outcome, with the job's id added to its details.
    const Outcome ahead = Run("terrain.generate", R"({"base_revision":999})");
    EXPECT_EQ(
        core::WriteJson(ahead.error),
        R"({"code":"invalid_argument","message":"base_revision maior que a revisao atual."})");
    // On relief the edit demands a base revision: the job fails with its refusal.
    const Outcome started = Run("terrain.generate", "{}");
    ASSERT_TRUE(started.ok);
    const Outcome out = Finish(started.job);
    EXPECT_EQ(Code(out), "invalid_argument");
    EXPECT_EQ(out.error.At("details").At("field").TextOr(""), "base_revision");
    EXPECT_EQ(out.error.At("details").At("job_id").IntOr(0),
              static_cast<std::int64_t>(started.job));
    EXPECT_FALSE(Run("jobs.get", R"({"job_id":1})").result.At("job").Has("result"));
}

// A job whose samples change only below what the scene text keeps is the
// document's refusal, as any such step is, though its delta names a window;
// a real change merges, and undo and redo bring back each side's very bits.
TEST_F(DraftJobsTest, MergedSamplesAreComparedUnlessTheirTextChanged) {
    const struct {
        const char* what;
        const char* args;
        // Whether the step is expected to reach the document; when false, the job must end in a
        // refusal that leaves the revision and the heights as they were.
        bool merged;
    } cases[] = {
        {"below the text's precision", R"({"seed":7,"amplitude":0.0001})", false},
        {"a new relief", R"({"seed":7,"amplitude":4})", true},
        {"a new relief in a corner",
         R"({"seed":3,"amplitude":2,"bounds":{"min_x":-60,"min_z":-60,"max_x":-20,"max_z":-20}})",
         true},
    };
    for (const auto& c : cases) {
        UseScene(FlatScene(1.0f));
        const std::string original = HeightsDigest(Scene().terrain);
        core::Scene direct;
        ASSERT_TRUE(Direct("terrain.generate", c.args, direct).ok) << c.what;
        // Makes sure the edit really writes different floats, even at amplitude 0.0001. Without
        // that, the first case would be a job that changes nothing, which ends well and not in a
        // refusal.
        ASSERT_NE(HeightsDigest(direct.terrain), original) << c.what << ": the edit writes";
        const std::uint64_t before = Revision();
        const Outcome started = Based("terrain.generate", c.args);
        ASSERT_TRUE(started.ok) << c.what << core::WriteJson(started.error);
        const Outcome out = Finish(started.job);
        if (!c.merged) {
            ASSERT_FALSE(out.ok) << c.what;
            EXPECT_EQ(Code(out), "internal") << c.what;
            EXPECT_EQ(Revision(), before) << c.what;
            EXPECT_EQ(HeightsDigest(Scene().terrain), original) << c.what;
            continue;
        }
        ASSERT_TRUE(out.ok) << c.what << core::WriteJson(out.error);
        const std::string baked = HeightsDigest(direct.terrain);
        EXPECT_EQ(HeightsDigest(Scene().terrain), baked) << c.what;
        // Undo and redo are compared by digest, so each must restore the exact floats and not
        // values rounded through the scene's text.
        ASSERT_TRUE(Run("history.undo", "{}").ok) << c.what;
        EXPECT_EQ(HeightsDigest(Scene().terrain), original) << c.what;
        ASSERT_TRUE(Run("history.redo", "{}").ok) << c.what;
        EXPECT_EQ(HeightsDigest(Scene().terrain), baked) << c.what;
    }
}

TEST_F(DraftJobsTest, JobThatChangesNothingEndsUnchanged) {
    // The bounds lie wholly off the map, so no sample is selected. That is a success with
    // `changed` false and no transaction, not an error.
    const Outcome started = Based(
        "terrain.generate", R"({"bounds":{"min_x":500,"min_z":500,"max_x":600,"max_z":600}})");
    ASSERT_TRUE(started.ok);
    const Outcome out = Finish(started.job);
    ASSERT_TRUE(out.ok);
    // The fallbacks here, -1 and true, are the wrong answers on purpose: a field missing from the
    // reply fails the check and cannot pass as 0 or false.
    EXPECT_EQ(out.result.At("samples").IntOr(-1), 0);
    EXPECT_FALSE(out.result.At("changed").BoolOr(true));
    EXPECT_FALSE(out.result.Has("transaction"));
}

// The relief of one seed, pinned, and the first octave's formula.
TEST_F(DraftJobsTest, Fbm1HeightsArePinnedForAFixedSeed) {
    UseScene(core::Scene());
    core::Scene draft;
    const Outcome made = Direct(
        "terrain.generate", R"({"seed":4242,"scale":40,"amplitude":6,"octaves":5})", draft, false);
    ASSERT_TRUE(made.ok) << core::WriteJson(made.error);
    // The digest covers raw float bytes, so a rounding difference in one sample is enough to
    // change it. Even reordering the generator's arithmetic can fail here.
    EXPECT_EQ(HeightsDigest(draft.terrain),
              "e6f1935ec689c449cb170e301407eac26fece017929a52ec30307a68d2706c3f");
    const Outcome one = Direct("terrain.generate",
                               R"({"seed":9,"scale":50,"amplitude":1,"octaves":1})", draft, false);
    ASSERT_TRUE(one.ok);
    const core::Terrain& t = draft.terrain;
    const int n = t.samples;
    // Picks the first corner, a sample near the start of row 1, one inside the grid and the last
    // corner. With n = 177 the third is 15664 + 17 = 15681, which is row 88, column 105.
    for (const int index : {0, n + 3, n * n / 2 + 17, n * n - 1}) {
        const int i = index / n, j = index % n;
        // n samples span n - 1 gaps, so the step is width / (n - 1) and column n - 1 lands on the
        // far edge. The order of the float operations counts, since the heights are compared for
        // exact equality.
        const float x = (t.originX - t.width * 0.5f) + (t.width / static_cast<float>(n - 1)) * j;
        const float z = (t.originZ - t.depth * 0.5f) + (t.depth / static_cast<float>(n - 1)) * i;
        const float r = core::TerrainHeightfield::Noise(x / 50.0f, z / 50.0f, 9);
        // The divisor 50 and the 9 are the scale and seed of the request above. The sample r is
        // then stretched by r + r - 1, so 0.75 becomes 0.5 and 0.25 becomes -0.5, before the
        // terrain's height limits are applied.
        EXPECT_EQ(t.heights[static_cast<std::size_t>(index)],
                  std::clamp(((r + r - 1.0f) * 1.0f) / 1.0f, t.minHeight, t.maxHeight))
            << index;
    }
}

// Four generations at once on one worker and on four give the same bytes as
// the edit alone on the main thread.
TEST_F(DraftJobsTest, Fbm1IsTheSameOnOneAndFourWorkers) {
    // The mix covers a whole-map replace, more octaves, bounds with a falloff, and the largest
    // 32-bit seed, 4294967295, with a very small scale.
    const char* const seeds[] = {
        R"({"seed":1,"mode":"replace"})", R"({"seed":2,"octaves":8})",
        R"({"seed":3,"falloff":10,"bounds":{"min_x":-10,"min_z":-5,"max_x":12,"max_z":20}})",
        R"({"seed":4294967295,"scale":1})"};
    std::vector<std::string> expected;
    for (const char* args : seeds) {
        core::Scene draft;
        ASSERT_TRUE(Direct("terrain.generate", args, draft).ok);
        expected.push_back(HeightsDigest(draft.terrain));
    }
    for (const std::uint32_t workers : {1u, 4u}) {
        core::jobs::Scheduler scheduler{core::jobs::SchedulerLimits{1, workers, 256, 1024}};
        AuthoringJobs table{scheduler};
        // Sized up front so that each job writes only its own slot. The vector never grows while
        // workers run, and no lock is needed.
        std::vector<std::string> digests(4);
        for (std::size_t k = 0; k < 4; ++k) {
            Outcome refusal;
            const Json args = Parse(seeds[k]);
            // The workers read the document's scene through this pointer, each copying it into a
            // draft of its own. Nothing may apply a change to the document until they are done;
            // the merge step passed below only hands the outcome back.
            const core::Scene* base = &Scene();
            table.Start(
                "terrain.generate", "ia",
                [&, k, args, base](const AuthoringJobs::Work&) {
                    core::Scene draft = *base;
                    std::map<std::string, std::int32_t> refs;
                    EditContext context{world, service->history, *base, draft, true, 0,
                                        refs,  nullptr};
                    Outcome o = FindEdit("terrain.generate")(context, args);
                    digests[k] = HeightsDigest(draft.terrain);
                    return o;
                },
                [](Outcome o) { return o; }, refusal);
        }
        // Frames are needed for the jobs to stop counting as active, so the loop keeps running
        // them while it waits, for at most 5000 turns.
        for (int i = 0; i < 5000 && table.Active() > 0; ++i) {
            table.Frame();
            std::this_thread::sleep_for(1ms);
        }
        // A job that never ran leaves its digest empty, which equals no expected value, so it
        // fails here too.
        EXPECT_EQ(digests, expected) << workers << " worker(s)";
    }
}

}  // namespace
}  // namespace quorin::authoring::test
