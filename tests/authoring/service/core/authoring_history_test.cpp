/*
 * Checks how a history built by watching a document turns its revisions into attributed
 * transactions, and how it answers who changed an element after a given revision. The fixture
 * applies changes to a real document and calls Observe after them, since the history learns of a
 * step only when it looks. Two kinds of state are examined: the list of transactions, which limits
 * trim, and the per-element marks, which outlive it. The remaining tests cover neighbouring
 * helpers: the text that explains a refused scene, the JSON views of elements and assets, and the
 * terrain windows recorded for undo and redo.
 */
#include "authoring/service/core/authoring_history.h"

#include <gtest/gtest.h>

#include "asset_pipeline/asset_library.h"
#include "authoring/service/edits/element_views.h"
#include "authoring/service/edits/world_edits.h"
#include "tests/support/test_support.h"

namespace quorin::authoring {
namespace {

using core::HistoryMeta;

// Builds the attribution of an agent's step. A default HistoryMeta stands for the person instead,
// so tests pass HistoryMeta() wherever the user is the author.
HistoryMeta Agent(const std::string& client, const std::string& label = "") {
    HistoryMeta m;
    m.author = HistoryMeta::Author::Agent;
    m.client = client;
    m.label = label;
    return m;
}

// Sets only the id; the kind keeps its default, which the conflict tests rely on to address an
// object rather than terrain samples.
ElementRef ObjectRef(int id) {
    ElementRef r;
    r.id = id;
    return r;
}

class HistoryTest : public ::testing::Test {
protected:
    HistoryTest() {
        core::Scene s;
        for (int id = 1; id <= 5; ++id) {
            core::SceneObject o;
            o.id = id;
            o.asset = "caixa";
            s.objects.push_back(o);
        }
        // The counter has to stand above the five ids already handed out, or a later object could
        // repeat one.
        s.nextId = 6;
        doc.Reset(s);
        // This first look takes the document as the starting point, so a test begins with no
        // transactions and with the current revision as the oldest known.
        history.Observe(doc);
    }
    // Moves object `id` one metre as `meta`.
    void Move(int id, const HistoryMeta& meta) {
        // Works on a copy and hands it to Apply. It does not call Observe, so a test can place
        // several steps between two looks.
        core::Scene s = doc.scene;
        for (auto& o : s.objects) {
            // Flips x between 0 and 1, so a second move of the same object is a real change again.
            // In the trimming test the same five objects are moved over and over this way.
            if (o.id == id) o.x = o.x == 0.0f ? 1.0f : 0.0f;
        }
        ASSERT_TRUE(doc.Apply(s, meta));
    }

    core::SceneDocument doc;
    AuthoringHistory history;
};

TEST_F(HistoryTest, ObservesSingleStepsAndJumps) {
    EXPECT_TRUE(history.transactions.empty());
    EXPECT_EQ(history.OldestRevision(), doc.revision);
    // A second look at an unchanged revision must add nothing.
    history.Observe(doc);
    EXPECT_TRUE(history.transactions.empty());
    Move(1, HistoryMeta());
    history.Observe(doc);
    ASSERT_EQ(history.transactions.size(), 1u);
    EXPECT_EQ(history.transactions[0].label, "Alterar 1 objeto");
    ASSERT_TRUE(doc.Undo());
    history.Observe(doc);
    EXPECT_EQ(history.transactions[1].label, "Desfazer: Alterar 1 objeto");
    // The undo is a transaction of its own, appended after the step it takes back and marked with
    // kind 2; the original entry stays in the list.
    EXPECT_EQ(history.transactions[1].kind, 2);

    // Two applies between looks: nothing recorded, the floor rises, the rest stays.
    Move(2, HistoryMeta());
    Move(3, HistoryMeta());
    // The attribution is set before a look that finds a jump. As the jump records no transaction,
    // there is nothing to credit, and the attribution must still be there afterwards.
    history.pending = Agent("c");
    history.Observe(doc);
    EXPECT_EQ(history.transactions.size(), 2u);
    EXPECT_EQ(history.OldestRevision(), doc.revision);
    EXPECT_TRUE(history.pending.has_value());
    // The next change drops the unused attribution.
    Move(4, Agent("c"));
    history.Observe(doc);
    EXPECT_FALSE(history.pending.has_value());

    // An agent's step undone by the person, then one undone by the service for c.
    const std::uint64_t agentStep = history.transactions.back().id;
    // This undo happens with no pending attribution, so it is credited to the person even though
    // the step it takes back was the agent's.
    ASSERT_TRUE(doc.Undo());
    history.Observe(doc);
    // The reference is read before the next Observe, which appends to the same container.
    const Transaction& person = history.transactions.back();
    EXPECT_EQ(person.meta.author, HistoryMeta::Author::User);
    EXPECT_TRUE(person.meta.client.empty());
    EXPECT_EQ(person.label, "Desfazer: Alterar 1 objeto");
    ASSERT_TRUE(doc.Redo());
    history.pending = Agent("c");
    // The attribution names the id that the next recorded transaction will get. That match ties it
    // to this very redo, which is then credited to c.
    history.pending->transaction = history.next_id;
    history.Observe(doc);
    EXPECT_EQ(history.transactions.back().meta.client, "c");
    EXPECT_EQ(history.transactions.back().meta.label, "Refazer: Alterar 1 objeto");
    EXPECT_NE(history.Find(agentStep), nullptr);
    EXPECT_EQ(history.Find(0), nullptr);

    // A reset empties it; ids go on.
    const std::uint64_t next = history.next_id;
    // The same scene is put back, so the history must react to the reset itself and not to a
    // difference in content.
    doc.Reset(doc.scene);
    history.Observe(doc);
    EXPECT_TRUE(history.transactions.empty());
    EXPECT_TRUE(history.marks.empty());
    Move(5, HistoryMeta());
    history.Observe(doc);
    // The id equals the counter saved before the reset: a reset neither restarts the numbering nor
    // uses up an id, so an old id cannot later name a new step.
    EXPECT_EQ(history.transactions.back().id, next);
}

// Object 5 is changed by b and then by a, one revision each after the base. Only the last writer
// of an object counts: asked as a, the answer is empty although b also wrote after the base; asked
// as b, it is the later change by a.
TEST_F(HistoryTest, ConflictsComeFromOtherAuthorsAfterTheBase) {
    const std::uint64_t base = doc.revision;
    Move(5, Agent("b"));
    history.Observe(doc);
    Move(5, Agent("a"));
    history.Observe(doc);
    EXPECT_TRUE(history.ChangedSince({ObjectRef(5)}, base, Agent("a")).empty());
    const auto forB = history.ChangedSince({ObjectRef(5)}, base, Agent("b"));
    ASSERT_EQ(forB.size(), 1u);
    EXPECT_EQ(forB[0].revision, doc.revision);
    EXPECT_EQ(forB[0].by.client, "a");
    // Only changes strictly after the base count, so a base equal to the revision of the change
    // reports nothing.
    EXPECT_TRUE(history.ChangedSince({ObjectRef(5)}, doc.revision, Agent("b")).empty());
    EXPECT_EQ(history.RevisionOf(ObjectRef(5)), doc.revision);
    // Object 4 exists in the scene but has not changed since the history began, and its revision
    // is therefore 0.
    EXPECT_EQ(history.RevisionOf(ObjectRef(4)), 0u);

    // Two changes by the person never conflict, nor two agents without client.
    Move(1, HistoryMeta());
    history.Observe(doc);
    EXPECT_TRUE(history.ChangedSince({ObjectRef(1)}, base, HistoryMeta()).empty());
    EXPECT_TRUE(SameAuthor(Agent(""), Agent("")));
    // Both clients are empty here, so the kind of author alone tells them apart.
    EXPECT_FALSE(SameAuthor(Agent(""), HistoryMeta()));

    // Terrain rectangles accumulate: the oldest overlapping other author's change.
    Transaction t;
    // These transactions are recorded by hand, without the document, which lets the test choose
    // ids and revisions freely.
    t.id = 99;
    t.revision_after = 50;
    t.meta = Agent("b");
    t.delta.samples.x1 = 4;
    t.delta.samples.z1 = 4;
    history.Record(t);
    // The same Transaction is reused with its rectangle, so b at revision 50 and a at revision 51
    // cover the same samples.
    t.id = 100;
    t.revision_after = 51;
    t.meta = Agent("a");
    history.Record(t);
    ElementRef rect;
    rect.kind = ElementKind::TerrainSamples;
    rect.x0 = rect.z0 = 3;
    rect.x1 = rect.z1 = 9;
    // The query starts at 3 and the recorded rectangles end at 4, so they overlap. Unlike an
    // object, terrain keeps the earlier change by b visible at 50 although a wrote over the same
    // area at 51.
    const auto terrain = history.ChangedSince({rect}, 10, Agent("a"));
    ASSERT_EQ(terrain.size(), 1u);
    EXPECT_EQ(terrain[0].revision, 50u);
}

TEST_F(HistoryTest, LimitsTrimTransactionsMarksAndCheckpoints) {
    // One step more than the 256 that are kept, spread over objects 1 to 5 by the remainder of i.
    for (int i = 0; i < 257; ++i) {
        Move(1 + i % 5, HistoryMeta());
        history.Observe(doc);
    }
    EXPECT_EQ(history.transactions.size(), 256u);
    // After trimming, the oldest revision that can still be answered for is the one just before
    // the oldest kept transaction.
    EXPECT_EQ(history.OldestRevision(), history.transactions.front().revision_before);
    EXPECT_GT(history.RevisionOf(ObjectRef(2)), 0u);

    Transaction huge;
    huge.id = 1000;
    huge.delta.samples.x1 = huge.delta.samples.z1 = 0;
    // The heights alone fill MaxBytes, so with whatever else a transaction is charged for, this
    // one goes over the budget. Trimming by bytes then removes even the newest entry and leaves
    // the list empty.
    huge.delta.samples.heights_before.resize(AuthoringHistory::MaxBytes / sizeof(float));
    history.Record(std::move(huge));
    EXPECT_TRUE(history.transactions.empty());
    // The running total must come back to exactly zero, which holds only if dropping a transaction
    // subtracts what recording it added.
    EXPECT_EQ(history.history_bytes, 0u);
    EXPECT_EQ(history.OldestRevision(), history.floor_revision);
    // The marks stay, so conflicts on single elements can still be detected after the transactions
    // are gone.
    EXPECT_FALSE(history.marks.empty());

    history.AddCheckpoint("A", 5);
    history.AddCheckpoint("B", 6);
    // A repeated name replaces the earlier checkpoint and moves to the end: A5, B6 becomes B6, A9.
    history.AddCheckpoint("A", 9);
    ASSERT_EQ(history.checkpoints.size(), 2u);
    EXPECT_EQ(history.checkpoints[1].name, "A");
    EXPECT_EQ(history.checkpoints[1].revision, 9u);
    // With B and A already there, 65 more make 67 entries. The limit of 64 drops the three oldest,
    // B, A and p0, which leaves p1 in front.
    for (int i = 0; i < 65; ++i) history.AddCheckpoint("p" + std::to_string(i), 1);
    EXPECT_EQ(history.checkpoints.size(), 64u);
    EXPECT_EQ(history.checkpoints.front().name, "p1");
}

// Each stage mends the fault just named and adds or uncovers the next one, so the order of the
// assertions follows the order in which Explain looks. One scene is carried through the whole
// test.
TEST(Explain, NamesTheFirstReason) {
    core::Scene s;
    s.name = std::string(97, 'a');
    EXPECT_EQ(Explain(s), "o nome do mapa precisa ter de 1 a 96 bytes");
    s.name = "Mapa";
    for (int i = 0; i < 601; ++i) {
        core::SceneObject o;
        o.id = i + 1;
        o.asset = "caixa";
        s.objects.push_back(o);
    }
    EXPECT_EQ(Explain(s), "o mapa passaria de 600 objetos");
    s.objects.clear();
    core::WaterBody sea;
    sea.id = 1;
    sea.kind = core::WaterBody::Sea;
    // The two seas also share id 1, yet the reason given is the number of seas.
    s.terrain.bodies = {sea, sea};
    EXPECT_EQ(Explain(s), "um mapa tem no maximo um mar");
    s.terrain.bodies[1].kind = core::WaterBody::Lake;
    EXPECT_EQ(Explain(s), "so um corpo d'agua pode cobrir o mapa inteiro");
    // Both bodies still cover the map, but the level is now the reason given, so it is checked
    // before the covering rule.
    s.terrain.bodies[1].level = 99.0f;
    EXPECT_EQ(Explain(s), "o nivel do corpo d'agua 1 fica fora da faixa de altura do mapa");
    s.terrain.bodies.clear();
    core::Waterfall f;
    f.id = 3;
    // No body 7 exists, but leaving and landing in the same body is reported first.
    f.from = f.to = 7;
    s.waterfalls = {f};
    EXPECT_EQ(Explain(s), "a cachoeira 3 sai e cai no mesmo corpo");
    s.waterfalls.clear();
    // With none of the named causes left, the answer is a general text. Explain therefore does not
    // tell whether a scene is valid; it is meant for one already refused.
    EXPECT_EQ(Explain(s), "a cena nao passou na validacao (juntas, ids ou cachoeiras)");
}

TEST(ElementViews, ShowOnlyWhatIsOffItsDefaults) {
    core::WaterBody lake;
    // A lake without an outline covers the map, and the outline key is then left out instead of
    // being written empty.
    EXPECT_TRUE(WaterJson(lake).At("covers_map").BoolOr(false));
    EXPECT_FALSE(WaterJson(lake).Has("outline"));
    core::WaterBody river;
    river.kind = core::WaterBody::River;
    // A flow of 3 is the value a river has by default, so the view omits it.
    river.flow = 3.0f;
    EXPECT_FALSE(WaterJson(river).At("covers_map").BoolOr(true));
    EXPECT_FALSE(WaterJson(river).Has("flow"));
    core::WaterBody sea;
    sea.kind = core::WaterBody::Sea;
    EXPECT_TRUE(WaterJson(sea).Has("swell"));
    core::Waterfall f;
    // Angles are held in radians and shown in degrees: 1.5707964 becomes 90.
    f.yaw = 1.5707964f;
    EXPECT_NEAR(WaterfallJson(f).At("yaw").number, 90.0, 1e-4);
    EXPECT_EQ(WaterfallJson(f).At("from").IntOr(-1), 0);
    // Unknown numbers fall back to a fixed name, and the two functions choose differently: lake
    // for a kind of water, none for a body.
    EXPECT_STREQ(WaterKindName(7), "lake");
    EXPECT_STREQ(BodyName(9), "none");
}

TEST(ElementViews, AssetsShowTheirKeptVersions) {
    quorin::test::TempDir dir;
    // Of these folders 3, 007 and 12 count as versions, with 007 read as 7. abc is not a number,
    // and 1234567 is left out although it is one.
    for (const char* name : {"3", "007", "12", "abc", "1234567"}) {
        std::filesystem::create_directories(dir.Path() / "versoes" / name);
    }
    // A plain file with a numeric name must not count, so 9 is missing from the expected list.
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir.Path() / "versoes" / "9", "um arquivo"));
    // The order is numeric; sorted as text, 007 and 12 would come before 3.
    EXPECT_EQ(PackageVersions(dir.Path()), (std::vector<std::int32_t>{3, 7, 12}));
    EXPECT_TRUE(PackageVersions(dir.Path() / "nada").empty());

    core::SceneAsset asset;
    asset.id = "caixa";
    asset.name = "Caixa";
    // The versions in the view come from the folder that holds this manifest, the same one filled
    // above.
    asset.manifestPath = dir.Path() / "asset.quorin";
    asset.manifest.Set("triangulos", 12.0f);
    EXPECT_FALSE(AssetJson(asset).At("available").BoolOr(true));
    // The bounds decide availability: without them the asset is reported as unavailable, and with
    // a maximum of 2 in y it becomes available with a height of 2.
    asset.bounds.max = {1, 2, 1};
    const core::Json view = AssetJson(asset);
    EXPECT_TRUE(view.At("available").BoolOr(false));
    EXPECT_EQ(view.At("triangles").IntOr(0), 12);
    EXPECT_EQ(view.At("size").At("y").number, 2.0);
    EXPECT_EQ(core::WriteJson(view.At("versions")), "[3,7,12]");
    EXPECT_FALSE(view.Has("behaviour"));
}

// An undo or a redo of a terrain step reads only that step's window, and
// finds what comparing the whole grids finds; a step that names another
// transaction than its own still gets the whole comparison's answer.
TEST(HistorySamples, UndoAndRedoFindWhatTheWholeComparisonFinds) {
    constexpr std::size_t n = 177;
    core::Scene start;
    start.terrain.legacyField = false;
    start.terrain.layers.resize(2);
    start.terrain.heights.assign(std::vector<float>(n * n, 1.0f));
    start.terrain.weights.assign(std::vector<std::array<float, 4>>(n * n, {1, 0, 0, 0}));
    core::SceneDocument doc;
    doc.Reset(start);
    AuthoringHistory history;
    history.Observe(doc);
    // Writes a rectangle of heights and weights as the transaction `id`.
    auto step = [&](int x0, int z0, int x1, int z1, float height, std::uint64_t id) {
        core::Scene next = doc.scene;
        auto& heights = next.terrain.heights.Edit();
        auto& weights = next.terrain.weights.Edit();
        for (int z = z0; z <= z1; ++z) {
            for (int x = x0; x <= x1; ++x) {
                // Samples lie row by row along x, so x 5, z 10 is at 10 * 177 + 5 = 1775.
                heights[static_cast<std::size_t>(z) * n + static_cast<std::size_t>(x)] = height;
                weights[static_cast<std::size_t>(z) * n + static_cast<std::size_t>(x)] = {
                    0.5f, 0.5f, 0, 0};
            }
        }
        next.terrain.AdvanceRevision();
        HistoryMeta meta = Agent("c");
        // The step carries the id of its transaction, which lets a later undo or redo find the
        // recorded window. With next_id it names itself; any other value names a foreign
        // transaction.
        meta.transaction = id;
        ASSERT_TRUE(doc.Apply(std::move(next), meta));
        history.Observe(doc);
    };
    auto expectWhole = [&](const char* what) {
        SCOPED_TRACE(what);
        // The scene before the latest step, whether that was a change, an undo or a redo.
        // Comparing it in full with the current scene gives the expected answer without using the
        // history.
        const core::Scene* previous = doc.PreviousScene();
        ASSERT_NE(previous, nullptr);
        const SampleWindow whole = Diff(*previous, doc.scene).samples;
        const SampleWindow& got = history.transactions.back().delta.samples;
        EXPECT_EQ(std::vector<int>({got.x0, got.z0, got.x1, got.z1}),
                  std::vector<int>({whole.x0, whole.z0, whole.x1, whole.z1}));
        EXPECT_EQ(got.heights_before, whole.heights_before);
        EXPECT_EQ(got.heights_after, whole.heights_after);
        EXPECT_EQ(got.weights_before, whole.weights_before);
        EXPECT_EQ(got.weights_after, whole.weights_after);
        // Two empty windows would also be equal, so this rules out a match that proves nothing.
        EXPECT_FALSE(got.Empty());
    };
    step(5, 10, 8, 12, 3.0f, history.next_id);
    const std::uint64_t first = history.transactions.back().id;
    step(20, 2, 25, 3, 4.0f, history.next_id);
    // Takes back the second rectangle, x 20 to 25 and z 2 to 3. It shares no sample with the first
    // one, so a window taken from the wrong transaction would show.
    ASSERT_TRUE(doc.Undo());
    history.Observe(doc);
    expectWhole("desfazer");
    ASSERT_TRUE(doc.Redo());
    history.Observe(doc);
    expectWhole("refazer");
    // A step carrying the first step's id: its undo must not take that window.
    step(40, 40, 44, 41, 5.0f, first);
    // The right window is x 40 to 44 and z 40 to 41, far from the first step's 5 to 8 and 10 to
    // 12, so following the borrowed id would fail at the corners.
    ASSERT_TRUE(doc.Undo());
    history.Observe(doc);
    expectWhole("passo com a transacao de outro");
}

}  // namespace
}  // namespace quorin::authoring
