// The partitioned-world session: opening with an earlier session's recovery
// copies, attaching, dividing edits into cells, the window history, saving,
// checkpoints, memory relief and the per-frame step.

#include "authoring/service/inspection/world_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "core/partition/shell_files.h"
#include "core/partition/world_files.h"
#include "tests/authoring/service/inspection/world_session_fixture.h"

namespace quorin::authoring::test {
namespace {

namespace fs = std::filesystem;
using core::partition::CellData;
using core::partition::CellKey;
using quorin::test::ReadFileBytes;
using quorin::test::WriteFileBytes;

// A level cell at height 0 that takes its shell and height limits from the world the session has
// open, so a world must be open before this is called. Tests use it to fill `edited` without going
// through a document edit.
CellData Flat(const WorldSession& session, CellKey key) {
    const auto& store = session.streamer.Store();
    return core::partition::FlatCell(key, store.features.shell, 0.0f, store.manifest.minHeight,
                                     store.manifest.maxHeight, 1);
}

// A missing folder gives an empty set, not an exception, because the error_code forms are used.
// The set also removes the dependence on directory order, which the system leaves open.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.insert(it->path().filename().string());
    }
    return names;
}

// Turns keys into pairs that gtest can compare and print. The order is kept, as some tests check
// the order in which the cells come.
std::vector<std::pair<int, int>> Keys(const std::vector<CellKey>& keys) {
    std::vector<std::pair<int, int>> out;
    for (const CellKey k : keys) out.emplace_back(k.x, k.z);
    return out;
}

// Recovery holds one stale copy, one base without a copy, one good copy and four files that do not
// count as cells of this world. Opening must drop the first two, take the third as unsaved and
// leave the rest where they lie.
TEST_F(SessionTest, OpenKeepsOnlyUnsavedCopiesOfCellsInsideTheWorld) {
    folder = dir.Path() / "mundo.qrnworld";
    MakeWorld(folder, 4);
    {
        // A saved cell (1, 1) at revision 1 whose older copy a stop left behind.
        core::partition::WorldStore store;
        core::partition::RecoveryReport report;
        ASSERT_TRUE(core::partition::OpenWorld(folder, store, report).Ok());
        const CellData saved =
            core::partition::FlatCell({1, 1}, store.features.shell, 3.0f, store.manifest.minHeight,
                                      store.manifest.maxHeight, 1);
        // This save takes the world from revision 0 to 1. The copy written below says it was based
        // on 0, so the saved cell is the newer one and the copy loses.
        ASSERT_TRUE(core::partition::SaveWorld(store, {&saved}, false, 1, 1).Ok());
        const fs::path rec = folder / "recovery";
        const std::string copy = core::partition::CellText(saved);
        ASSERT_TRUE(WriteFileBytes(rec / "1_1.scene", copy));
        ASSERT_TRUE(WriteFileBytes(rec / "1_1.base", "0\n"));
        ASSERT_TRUE(WriteFileBytes(rec / "2_2.base", "1\n"));  // no copy beside it
        // The same content under another key, with no base file. Cell (3, -2) was never saved, so
        // nothing on disk can be newer and the copy stays unsaved work.
        CellData unsaved = saved;
        unsaved.key = {3, -2};
        ASSERT_TRUE(WriteFileBytes(rec / "3_-2.scene", core::partition::CellText(unsaved)));
        // The world runs from -4 to 4, so the name is well formed but 9 is no column of it.
        ASSERT_TRUE(WriteFileBytes(rec / "9_0.scene", copy));   // outside the extent
        ASSERT_TRUE(WriteFileBytes(rec / "x_1.scene", copy));   // no cell name
        ASSERT_TRUE(WriteFileBytes(rec / "world.scene", "?"));  // no features beside it
        ASSERT_TRUE(WriteFileBytes(rec / "notas.txt", "-"));
    }
    // The old text must be gone afterwards: Open replaces the notes, it does not add to them.
    std::string notes = "antes";
    ASSERT_TRUE(session.Open(folder, notes).Ok());
    EXPECT_EQ(Keys({session.in_recovery.begin(), session.in_recovery.end()}),
              (std::vector<std::pair<int, int>>{{3, -2}}));
    EXPECT_EQ(notes,
              "1 celulas nao salvas de uma sessao anterior (recovery/) continuam sujas ate "
              "salvar.\n");
    EXPECT_FALSE(session.features_dirty);
    // 1_1.scene, 1_1.base and 2_2.base are gone. Files that Open does not recognise are ignored
    // but not deleted.
    EXPECT_EQ(Names(folder / "recovery"),
              (std::set<std::string>{"3_-2.scene", "9_0.scene", "x_1.scene", "world.scene",
                                     "notas.txt"}));
    EXPECT_FALSE(session.attached);
}

// The stamp world.base carries the revision the copies were based on along with the shell and
// feature texts. The cases vary the stamp, the loose shell and the saved revision to show which of
// them decides whether the copies come back.
TEST_F(SessionTest, OpenRestoresFeatureCopiesOnlyWhenTheirStampHolds) {
    folder = dir.Path() / "mundo.qrnworld";
    MakeWorld(folder, 2);
    core::partition::WorldStore store;
    core::partition::RecoveryReport report;
    ASSERT_TRUE(core::partition::OpenWorld(folder, store, report).Ok());
    // This first world only supplies the texts; each case below writes them into a new world of
    // its own.
    core::partition::WorldFeatures changed = store.features;
    changed.shell.name = "Recuperado";
    const std::string shell = core::partition::ShellText(changed.shell);
    const std::string features = core::partition::FeaturesText(changed);
    std::string damaged = FeaturesStampText(0, shell, features);
    // One changed character at the end is enough for the stamp to be taken as incomplete.
    damaged.back() = '#';
    // The saved world is at revision 0; a save moves it to 1 below.
    struct Case {
        const char* what;
        bool save_first;
        std::string loose_shell, stamp;
        std::string note;  // empty: restored
        bool kept;         // the loose copies stay in recovery/
    };
    const Case cases[] = {
        {"restaurada", false, shell, FeaturesStampText(0, shell, features), "", true},
        // A later checkpoint rewrote the loose shell and was cut off before
        // its stamp: the pair in the stamp still comes back.
        {"copia cortada", false, "mais nova", FeaturesStampText(0, shell, features), "", true},
        {"anterior a gravacao", true, shell, FeaturesStampText(0, shell, features),
         "As features de recovery/ sao de antes da ultima gravacao do mundo e foram descartadas; "
         "valem as gravadas.\n",
         false},
        {"carimbo danificado", false, shell, damaged,
         "As features de recovery/ ficaram incompletas (a copia foi interrompida); valem as "
         "gravadas.\n",
         true},
        {"ilegivel", false, shell, FeaturesStampText(0, shell, "lixo"),
         "As features de recovery/ nao puderam ser lidas (", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder per case keeps recovery files apart, while the one session opens them in turn.
        // So a restored name or a set features_dirty from one case must not survive the next Open.
        const fs::path world = dir.Path() / (std::string(c.what) + ".qrnworld");
        MakeWorld(world, 2);
        // Saving the features moves this world to revision 1, which makes the stamp's revision 0
        // older than what is on disk.
        if (c.save_first) {
            core::partition::WorldStore s;
            ASSERT_TRUE(core::partition::OpenWorld(world, s, report).Ok());
            ASSERT_TRUE(core::partition::SaveWorld(s, {}, true, 1, 1).Ok());
        }
        ASSERT_TRUE(WriteFileBytes(world / "recovery" / "world.scene", c.loose_shell));
        ASSERT_TRUE(WriteFileBytes(world / "recovery" / "world.features", features));
        ASSERT_TRUE(WriteFileBytes(world / "recovery" / "world.base", c.stamp));
        std::string notes;
        ASSERT_TRUE(session.Open(world, notes).Ok());
        if (c.note.empty()) {
            EXPECT_EQ(notes,
                      "As features do mundo nao salvas de uma sessao anterior voltaram "
                      "(recovery/).\n");
            EXPECT_TRUE(session.features_dirty);
            EXPECT_EQ(session.streamer.Store().features.shell.name, "Recuperado");
        } else {
            // Matched as a prefix, because the note for unreadable features goes on with the
            // reader's own reason after the bracket.
            EXPECT_EQ(notes.rfind(c.note, 0), 0u) << notes;
            EXPECT_FALSE(session.features_dirty);
            EXPECT_NE(session.streamer.Store().features.shell.name, "Recuperado");
        }
        // Copies older than the save are deleted. Restored ones stay until the next save, and
        // damaged or unreadable ones stay as well.
        EXPECT_EQ(fs::exists(world / "recovery" / "world.scene"), c.kept);
    }
    // Features without a shell copy say nothing.
    const fs::path lone = dir.Path() / "sozinha.qrnworld";
    MakeWorld(lone, 2);
    ASSERT_TRUE(WriteFileBytes(lone / "recovery" / "world.features", features));
    std::string notes = "x";
    ASSERT_TRUE(session.Open(lone, notes).Ok());
    EXPECT_EQ(notes, "");
}

// A failed Attach must leave the document as it was, so its history limit is read before and
// after. Attaching then moves undo into the session, and Detach has to give back the hooks and the
// limit of 64 while unsaved cells stay with the session.
TEST_F(SessionTest, AttachInstallsTheHooksAndDetachTakesThemAway) {
    std::string error;
    EXPECT_FALSE(session.Attach(doc, 0, 0, error));
    EXPECT_EQ(error, "nenhum mundo aberto");
    EXPECT_EQ(doc.historyLimit, 64u);

    OpenWorld(4);
    EXPECT_TRUE(session.attached);
    // The session keeps its own window history, so the document holds next to none and its Undo
    // goes through the hook instead.
    EXPECT_EQ(doc.historyLimit, 1u);
    EXPECT_TRUE(doc.undoScenes.empty());
    // Three cells per side starting at -1, so cell (0, 0) is in the middle. With 256 steps per
    // cell and shared borders that makes 3 * 256 + 1 = 769 samples.
    EXPECT_EQ(session.window, (core::partition::WindowSpec{-1, -1, 3}));
    EXPECT_TRUE(doc.scene.terrain.samples == 769);
    EXPECT_FALSE(doc.Dirty());
    // An unobserved change already counts as unsaved.
    core::Scene copy = doc.scene;
    copy.objects.push_back(Box(5, 5));
    copy.objects.back().id = copy.nextId++;
    ASSERT_TRUE(doc.Apply(copy));
    EXPECT_TRUE(doc.Dirty());
    // Observe is what divides the change into cells; (5, 5) falls in cell (0, 0), which spans -128
    // to 128 on both axes.
    session.Observe(doc);
    EXPECT_EQ(Keys(session.DirtyCells()), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_TRUE(doc.Dirty());

    session.Detach(doc);
    EXPECT_FALSE(doc.hooks.has_value());
    EXPECT_EQ(doc.historyLimit, 64u);
    EXPECT_FALSE(session.attached);
    EXPECT_EQ(session.document, nullptr);
    EXPECT_EQ(session.edited.size(), 1u);  // still unsaved
}

// Divide and Check work on a candidate scene without applying it. The root moves from x 10 to 517,
// and cell 2 spans 384 to 640 around its middle at 512, so the root lands there at local x 5.
TEST_F(SessionTest, AnObjectMovedOutOfTheWindowGoesIntoItsCell) {
    OpenWorld(4);
    const int root = Add(10, 12);
    int child = 0;
    Edit([&](core::Scene& s) {
        core::SceneObject o = Box(1, 2, root);
        o.id = child = s.nextId++;
        s.objects.push_back(o);
    });
    // The document keeps roots on the window's terrain, so a move out of the
    // window reaches the session as a candidate the service asks about.
    core::Scene moved = doc.scene;
    Find(moved, root)->x = 2 * 256 + 5;
    const WorldSession::Division d = session.Divide(moved);
    ASSERT_EQ(d.error, "");
    // `neighbours` holds cells outside the window that the candidate would change; the window ends
    // at cell 1.
    ASSERT_EQ(d.neighbours.count(CellKey{2, 0}), 1u);
    const core::Scene& cell = d.neighbours.at(CellKey{2, 0}).scene;
    ASSERT_EQ(cell.objects.size(), 2u);
    EXPECT_EQ(cell.objects[0].id, root);
    EXPECT_FLOAT_EQ(cell.objects[0].x, 5.0f);
    EXPECT_FLOAT_EQ(cell.objects[0].z, 12.0f);
    // The child goes along with its root. Its position is relative to the parent, so 1 stays 1
    // while the root's x is rebased.
    EXPECT_EQ(cell.objects[1].id, child);
    EXPECT_FLOAT_EQ(cell.objects[1].x, 1.0f);
    EXPECT_EQ(cell.terrain.samples, 257);  // a flat cell: no file, no copy
    EXPECT_EQ(session.Check(doc, moved), "");

    // A cell that already holds 600 objects takes no more.
    CellData full = Flat(session, {2, 0});
    // 599 boxes plus the moved root and its child make 601, one over the limit. Ids start at 5000
    // to stay clear of those the document has given out.
    for (int i = 0; i < 599; ++i) {
        core::SceneObject o = Box(static_cast<float>(i % 20) - 10, static_cast<float>(i / 20));
        o.id = 5000 + i;
        full.scene.objects.push_back(o);
    }
    // Placed straight into `edited`, which the session uses as the cell's current content in place
    // of a file, so the next Check counts these boxes.
    session.edited[CellKey{2, 0}] = std::make_shared<const CellData>(std::move(full));
    EXPECT_EQ(session.Check(doc, moved), "a celula 2_0 passaria de 600 objetos");
}

TEST_F(SessionTest, AnEdgeEditReachesTheNeighbourCellOutsideTheWindow) {
    OpenWorld(4);  // window -1 .. 1; its west edge is shared with cells (-2, z)
    // Row 384, column 0 is the middle of the window's west edge, at world x -384, z 0.
    // Neighbouring cells both store their common edge, so changing it in one alone would leave a
    // crack in the terrain.
    EXPECT_EQ(Edit([](core::Scene& s) {
                  auto& h = s.terrain.heights.Edit();
                  h[static_cast<std::size_t>(384) * 769 + 0] = 7.0f;
                  s.terrain.AdvanceRevision();
              }),
              "");
    ASSERT_EQ(session.edited.count(CellKey{-2, 0}), 1u);
    const core::Scene& west = session.edited.at(CellKey{-2, 0})->scene;
    // The same point seen from cell (-2, 0): its last column, 256, in its middle row, 128.
    EXPECT_FLOAT_EQ(west.terrain.heights[static_cast<std::size_t>(128) * 257 + 256], 7.0f);
    EXPECT_EQ(Keys(session.DirtyCells()), (std::vector<std::pair<int, int>>{{-2, 0}, {-1, 0}}));
}

// The heights of `terrain` over the rectangle, rows then columns.
core::WindowVector<float> HeightsOver(const core::Terrain& terrain, int x0, int z0, int x1,
                                      int z1) {
    core::WindowVector<float> out;
    // Both ends are included, so a rectangle with x0 equal to x1 and z0 equal to z1 gives one
    // value, not none. This matches how the history's sample window counts.
    for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x) {
            out.push_back(terrain.heights[static_cast<std::size_t>(z) * terrain.samples + x]);
        }
    }
    return out;
}

// The history step of a relief edit holds every sample the edit changed and
// the window cells holding one are rebuilt, wherever the samples lie: inside
// one cell, on a border two cells share, on a corner four share, on the
// window's outer corners, or far apart in two cells.
TEST_F(SessionTest, AReliefStepHoldsEveryChangedSampleAndRebuildsEveryCellHoldingOne) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> samples;  // window columns and rows, 0 .. 768
        std::vector<std::pair<int, int>> cells;    // the window cells they lie in
    };
    // Columns 0 to 256 belong to cell -1, 256 to 512 to cell 0 and 512 to 768 to cell 1, and rows
    // divide alike. So 600 lies in one cell, while 256 and 512 each lie in two.
    const std::vector<Case> cases = {
        {"inside one cell", {{600, 300}}, {{1, 0}}},
        {"on the border of two cells", {{512, 300}}, {{0, 0}, {1, 0}}},
        {"on the corner of four cells", {{256, 512}}, {{-1, 0}, {0, 0}, {-1, 1}, {0, 1}}},
        {"on the window's last corner", {{768, 768}}, {{1, 1}}},
        {"on the window's first corner", {{0, 0}}, {{-1, -1}}},
        {"in two cells far apart", {{700, 20}, {300, 740}}, {{1, -1}, {0, 1}}},
    };
    OpenWorld(4);  // window -1 .. 1, 769 samples per side
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::Scene before = doc.scene;
        // Copying the shared pointers keeps the old cells alive, so a rebuilt cell cannot turn up
        // at a freed address and pass for the same one.
        std::map<CellKey, WorldSession::CellPtr, WorldSession::KeyOrder> was(session.edited.begin(),
                                                                             session.edited.end());
        ASSERT_EQ(Edit([&](core::Scene& s) {
                      auto& h = s.terrain.heights.Edit();
                      for (const auto& [x, z] : c.samples) {
                          // Added, not set, because the cases run on one document and pile up; a
                          // fixed height could equal what is there and change nothing.
                          h[static_cast<std::size_t>(z) * 769 + x] += 1.5f;
                      }
                      s.terrain.AdvanceRevision();
                  }),
                  "");
        ASSERT_FALSE(session.undo.empty());
        const SampleWindow& w = session.undo.back().delta.samples;
        // The ends start crossed over so that the first sample sets both. The last case gives
        // columns 300 to 700 and rows 20 to 740: two changed samples, yet a rectangle of 401 by
        // 721.
        int x0 = 768, z0 = 768, x1 = 0, z1 = 0;
        for (const auto& [x, z] : c.samples) {
            x0 = std::min(x0, x);
            z0 = std::min(z0, z);
            x1 = std::max(x1, x);
            z1 = std::max(z1, z);
        }
        EXPECT_EQ(std::vector<int>({w.x0, w.z0, w.x1, w.z1}), std::vector<int>({x0, z0, x1, z1}));
        EXPECT_EQ(w.heights_before, HeightsOver(before.terrain, x0, z0, x1, z1));
        EXPECT_EQ(w.heights_after, HeightsOver(doc.scene.terrain, x0, z0, x1, z1));

        std::set<std::pair<int, int>> rebuilt;
        // Scans the window's nine cells. Samples on the outer edge also touch cells beyond it,
        // which this test leaves aside.
        for (int z = -1; z <= 1; ++z) {
            for (int x = -1; x <= 1; ++x) {
                const auto now = session.edited.find(CellKey{x, z});
                const auto then = was.find(CellKey{x, z});
                // Rebuilt means either new in `edited` or replaced by another object. A cell
                // edited in an earlier case but left alone now keeps its pointer and is not
                // counted.
                if (now != session.edited.end() &&
                    (then == was.end() || then->second != now->second)) {
                    rebuilt.emplace(x, z);
                }
            }
        }
        const std::set<std::pair<int, int>> expected(c.cells.begin(), c.cells.end());
        EXPECT_EQ(rebuilt, expected);
    }
}

// Cells are written by position and read back by name, so an edit that gives
// two species one name is undone: the next opening would give back only one.
// A world made with such a pair (by an earlier version) still opens and edits;
// there the split pairs the species by name and the history by position, so a
// density change the split does not see is still a step of the history.
TEST_F(SessionTest, SpeciesSharingANameAreRefusedAsAnEditAndKeptFromTheWorld) {
    core::TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    {
        OpenWorld(4);
        const std::size_t steps = session.undo.size();
        // The session lets the document take the change and then undoes it while observing, so the
        // refusal comes back as text and no cell or history entry remains.
        const std::string said = Edit([&](core::Scene& s) { s.terrain.species = {grass, grass}; });
        EXPECT_EQ(said,
                  "A mudanca foi desfeita: duas especies de planta se chamam \"capim\"; num mundo "
                  "em celulas cada especie precisa de um nome proprio.");
        EXPECT_TRUE(doc.scene.terrain.species.empty());
        EXPECT_EQ(session.undo.size(), steps);
        EXPECT_TRUE(session.edited.empty());
    }

    folder = dir.Path() / "gemeas.qrnworld";
    MakeWorld(folder, 4);
    {
        core::partition::WorldStore store;
        core::partition::RecoveryReport report;
        ASSERT_TRUE(core::partition::OpenWorld(folder, store, report).Ok());
        // The pair is written through the store, beneath the session's own check, since the
        // session would refuse it as an edit.
        store.features.shell.terrain.species = {grass, grass};
        ASSERT_TRUE(core::partition::SaveWorld(store, {}, true, store.manifest.nextId, 1).Ok());
    }
    core::SceneDocument twinDoc;  // outlives the session, as the fixture's does
    WorldSession twins{scheduler};
    std::string notes, error;
    ASSERT_TRUE(twins.Open(folder, notes).Ok());
    ASSERT_TRUE(twins.Attach(twinDoc, 0.0f, 0.0f, error)) << error;
    ASSERT_EQ(twinDoc.scene.terrain.species.size(), 2u);
    // The fixture's Edit works on its own document and session, so this pair needs one of its own.
    auto edit = [&](const std::function<void(core::Scene&)>& change) {
        core::Scene copy = twinDoc.scene;
        change(copy);
        EXPECT_TRUE(twinDoc.Apply(std::move(copy), core::HistoryMeta{}));
        return twins.Observe(twinDoc);
    };
    // Row 100, column 200 of the window's 769 samples per side.
    constexpr std::size_t at = static_cast<std::size_t>(100) * 769 + 200;
    ASSERT_EQ(edit([](core::Scene& s) {
                  // The grid is first given its full size with zeros, then one sample is set. The
                  // edit after this puts the sample back to 0, and that must count as a step too.
                  s.terrain.species[1].coverage =
                      core::SharedGrid<float>(static_cast<std::size_t>(769) * 769, 0.0f);
                  s.terrain.species[1].coverage.Edit()[at] = 0.5f;
                  s.terrain.AdvanceRevision();
              }),
              "");
    const std::size_t steps = twins.undo.size();
    ASSERT_EQ(edit([](core::Scene& s) {
                  s.terrain.species[1].coverage.Edit()[at] = 0.0f;
                  s.terrain.AdvanceRevision();
              }),
              "");
    ASSERT_EQ(twins.undo.size(), steps + 1);
    const SampleWindow& w = twins.undo.back().delta.samples;
    EXPECT_EQ(std::vector<int>({w.x0, w.z0, w.x1, w.z1}), std::vector<int>({200, 100, 200, 100}));
    // The densities are listed by species position, so the unchanged twin has its entry at 0 and
    // the edited one is found at 1.
    ASSERT_EQ(w.density_after.size(), 2u);
    EXPECT_EQ(w.density_before[1], core::WindowVector<float>{0.5f});
    EXPECT_EQ(w.density_after[1], core::WindowVector<float>{0.0f});
}

TEST_F(SessionTest, TheWorldRefusesA601stObjectInACellWithAVisibleStep) {
    OpenWorld(4);
    const std::uint64_t entries = session.undo.size();
    // Rows of 25 boxes, 4 m apart, from -50 to 46 on both axes; the 601st stands alone in the 25th
    // row. They all lie in cell (0, 0), so the object count is the one limit reached.
    auto crowd = [](core::Scene& s) {
        for (int i = 0; i < 601; ++i) {
            core::SceneObject o =
                Box(static_cast<float>(i % 25) * 4 - 50, static_cast<float>(i / 25) * 4 - 50);
            o.id = s.nextId++;
            s.objects.push_back(o);
        }
    };
    const std::string said = Edit(crowd);
    ASSERT_EQ(said.rfind("A mudanca foi desfeita: ", 0), 0u) << said;
    // Cuts off the 24 characters of "A mudanca foi desfeita: " and the closing full stop, leaving
    // the bare reason that the label and Check also use.
    const std::string refusal = said.substr(24, said.size() - 25);
    EXPECT_NE(refusal.find("0_0"), std::string::npos) << refusal;
    // The undoing is a document step with its own label, so the user can see why the boxes
    // vanished.
    EXPECT_EQ(doc.meta.label, "Recusado pelo mundo: " + refusal);
    EXPECT_TRUE(doc.scene.objects.empty());
    EXPECT_EQ(session.message, said);
    EXPECT_TRUE(session.edited.empty());
    EXPECT_EQ(session.undo.size(), entries);

    // Asked beforehand, with a refused change still unobserved in the document.
    core::Scene crowded = doc.scene;
    crowd(crowded);
    // Applied without Observe, so the session learns of it inside Check. It first settles that
    // pending change, undoes it, and answers about that instead of judging the candidate against a
    // document it has not accepted.
    ASSERT_TRUE(doc.Apply(crowded));
    EXPECT_EQ(session.Check(doc, doc.scene),
              "o documento mudou antes desta alteracao (" + said + ")");
    EXPECT_EQ(doc.meta.label, "Recusado pelo mundo: " + refusal);
    // Nothing is pending any more, so the answer is the reason alone and the document is not
    // touched.
    EXPECT_EQ(session.Check(doc, crowded), refusal);
    // Copied after the undoing, so the candidate holds one box and not the crowd.
    core::Scene fine = doc.scene;
    fine.objects.push_back(Box(30, 30));
    fine.objects.back().id = fine.nextId++;
    EXPECT_EQ(session.Check(doc, fine), "");
}

// Undo and redo asked of the document go through the session's hook and move entries between its
// two lists. StepMeta(true) looks at the next undo and StepMeta(false) at the next redo, null when
// there is none.
TEST_F(SessionTest, UndoAndRedoWalkTheWindowHistory) {
    OpenWorld(4);
    const int id = Add(4, 4);
    Edit([&](core::Scene& s) { Find(s, id)->x = 40; }, "Mover");
    ASSERT_EQ(session.undo.size(), 2u);
    ASSERT_NE(session.StepMeta(true), nullptr);
    EXPECT_EQ(session.StepMeta(true)->label, "Mover");
    EXPECT_EQ(session.StepMeta(false), nullptr);

    // Takes back the move alone: x returns from 40 to 4, and the entry goes over to `redo`.
    EXPECT_TRUE(doc.Undo());  // through the hook
    EXPECT_FLOAT_EQ(doc.Find(id)->x, 4.0f);
    EXPECT_EQ(doc.meta.label, "Desfazer: Mover");
    EXPECT_EQ(session.undo.size(), 1u);
    EXPECT_EQ(session.redo.size(), 1u);
    EXPECT_TRUE(doc.Redo());
    EXPECT_FLOAT_EQ(doc.Find(id)->x, 40.0f);
    EXPECT_EQ(doc.meta.label, "Refazer: Mover");
    EXPECT_EQ(session.undo.size(), 2u);
    EXPECT_TRUE(session.redo.empty());

    // Undo after the object was changed outside the history is refused.
    EXPECT_TRUE(doc.Undo());
    // This leaves z at 9, while the entry that added the box recorded z 4. With the entry for
    // "Outra" removed, the added box no longer matches its record, and undoing it would throw away
    // a change the history does not know of.
    Edit([&](core::Scene& s) { Find(s, id)->z = 9; }, "Outra");
    session.undo.pop_back();  // as if trimmed away
    EXPECT_FALSE(doc.Undo());
    EXPECT_EQ(session.message, "\"Editar\" nao pode ser desfeito: objeto " + std::to_string(id) +
                                   " mudou depois ou esta fora da janela.");

    // A new change ends the redo chain; the queue keeps the newest 256.
    session.redo.push_back(WorldSession::Entry{});
    // 300 entries go past the limit of 256, so the oldest are dropped. The first Record already
    // clears the redo entry, as redoing after a new change could overwrite it.
    for (int i = 0; i < 300; ++i) session.Record(WorldSession::Entry{});
    EXPECT_EQ(session.undo.size(), WorldSession::MaxEntries);
    EXPECT_TRUE(session.redo.empty());
}

TEST_F(SessionTest, UndoOfReliefInAnotherWindowWaitsUntilTheWindowIsThere) {
    OpenWorld(4);
    // The window's south-west corner is (-384, -384): sample 384 is world 0.
    Edit(
        [](core::Scene& s) {
            // Nine samples around the window's middle, rows and columns 383 to 385, so the step's
            // relief lies near world (0, 0).
            auto& h = s.terrain.heights.Edit();
            for (int r = 383; r <= 385; ++r) {
                for (int c = 383; c <= 385; ++c) h[static_cast<std::size_t>(r) * 769 + c] = 5.0f;
            }
            s.terrain.AdvanceRevision();
        },
        "Relevo");
    ASSERT_EQ(session.undo.size(), 1u);
    const std::uint64_t before = doc.revision;
    // x 768 is the middle of cell 3, so the window becomes columns 2 to 4 and the raised samples
    // are no longer in it.
    ASSERT_TRUE(session.FocusNow(doc, 3 * 256, 0));
    EXPECT_EQ(session.window.x, 2);
    EXPECT_GT(doc.revision, before);
    EXPECT_TRUE(doc.undoScenes.empty());  // moving the window is no undo step

    // The step stays in the history after the refusal. The samples cannot be put back into a
    // window that does not hold them, so the message says where to go.
    EXPECT_FALSE(doc.Undo());
    EXPECT_EQ(session.message,
              "\"Relevo\" mexeu no relevo em outra parte do mundo (perto de x 0, z 0): leve a "
              "camera ate la para desfazer.");
    ASSERT_TRUE(session.FocusNow(doc, 0, 0));
    // Back in the first window the same entry works, and the message from the refusal is cleared.
    EXPECT_TRUE(doc.Undo());
    EXPECT_EQ(session.message, "");
    EXPECT_FLOAT_EQ(doc.scene.terrain.Height(0, 0), 0.0f);
}

TEST_F(SessionTest, DirtyCellsJoinMemoryAndRecoveryInKeyOrder) {
    OpenWorld(4);
    session.edited[CellKey{1, 0}] = std::make_shared<const CellData>(Flat(session, {1, 0}));
    session.edited[CellKey{0, 1}] = std::make_shared<const CellData>(Flat(session, {0, 1}));
    session.in_recovery.insert(CellKey{3, 0});
    session.in_recovery.insert(CellKey{1, 0});
    // Cell (1, 0) is both in memory and in recovery but is listed once. The order goes by z first
    // and then x, so (3, 0) comes before (0, 1).
    EXPECT_EQ(Keys(session.DirtyCells()),
              (std::vector<std::pair<int, int>>{{1, 0}, {3, 0}, {0, 1}}));
}

TEST_F(SessionTest, SaveWritesTheCellsAndLeavesTheWorldClean) {
    // Without an open world, saving is an error, but a checkpoint has nothing to keep and
    // succeeds.
    core::Error none = session.Save(doc);
    EXPECT_EQ(none.code, 8);
    EXPECT_EQ(none.subject, "mundo");
    EXPECT_EQ(none.message, "nenhum mundo aberto");
    EXPECT_EQ(session.Checkpoint(doc).code, 0);

    OpenWorld(4);
    const int id = Add(4, 4);
    // Moving from x 4 to 259 crosses the border at 128, so two cells become dirty: the one that
    // loses the box and the one that gains it, at local x 3.
    Edit([&](core::Scene& s) { Find(s, id)->x = 256 + 3; });
    Edit([](core::Scene& s) { s.name = "Vale"; });
    session.in_recovery.insert(CellKey{-3, 3});  // its copy is gone
    ASSERT_EQ(session.Checkpoint(doc).code, 0);
    // Two files per edited cell and three for the features. Cell -3_3 has no content in memory, so
    // there is nothing to write for it.
    EXPECT_EQ(Names(folder / "recovery"),
              (std::set<std::string>{"0_0.scene", "0_0.base", "1_0.scene", "1_0.base",
                                     "world.scene", "world.features", "world.base"}));

    const core::Error saved = session.Save(doc);
    ASSERT_TRUE(saved.Ok()) << saved.message;
    // The lost cell leaves the dirty list as well. It is named in the message below, and it does
    // not hold up the save of the others.
    EXPECT_TRUE(session.DirtyCells().empty());
    EXPECT_FALSE(session.features_dirty);
    EXPECT_FALSE(doc.Dirty());
    EXPECT_TRUE(Names(folder / "recovery").empty());
    EXPECT_EQ(session.message,
              "O mundo foi salvo sem as celulas -3_3: as copias delas em recovery/ sumiram ou nao "
              "puderam ser lidas.");
    EXPECT_EQ(session.streamer.Store().manifest.revision, 1u);

    // A second session reads what is really on disk; empty notes show that the save left no
    // recovery copies behind.
    WorldSession again(scheduler);
    std::string notes;
    ASSERT_TRUE(again.Open(folder, notes).Ok());
    EXPECT_EQ(notes, "");
    EXPECT_EQ(again.streamer.Store().features.shell.name, "Vale");
    const auto cell = again.streamer.LoadNow(CellKey{1, 0}, nullptr);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->scene.objects.size(), 1u);
    EXPECT_FLOAT_EQ(cell->scene.objects[0].x, 3.0f);
}

TEST_F(SessionTest, AFailedSaveKeepsEveryUnsavedCell) {
    OpenWorld(4);
    Add(4, 4);
    // Puts a copy in recovery first, so the test can see that a failed save does not clean it up.
    // Copies may be removed after the commit has succeeded, not before.
    ASSERT_EQ(session.Checkpoint(doc).code, 0);
    // A file where the cells folder should be: the commit cannot write a cell.
    ASSERT_TRUE(WriteFileBytes(folder / "cells", "x"));
    const core::Error e = session.Save(doc);
    EXPECT_FALSE(e.Ok());
    EXPECT_FALSE(e.message.empty());
    EXPECT_EQ(Keys(session.DirtyCells()), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_TRUE(fs::exists(folder / "recovery" / "0_0.scene"));
    EXPECT_TRUE(doc.Dirty());
    // The revision in memory must not run ahead of the disk, or later copies would be stamped with
    // a save that did not happen.
    EXPECT_EQ(session.streamer.Store().manifest.revision, 0u);
}

TEST_F(SessionTest, CheckpointOfChangedFeaturesAloneWritesTheStampedPair) {
    OpenWorld(4);
    Edit([](core::Scene& s) { s.name = "Serra"; });
    // The map's name belongs to the shell, so the features become dirty while no cell does. The
    // checkpoint must not depend on there being edited cells.
    ASSERT_TRUE(session.features_dirty);
    ASSERT_TRUE(session.edited.empty());
    ASSERT_EQ(session.Checkpoint(doc).code, 0);
    EXPECT_EQ(Names(folder / "recovery"),
              (std::set<std::string>{"world.scene", "world.features", "world.base"}));
    EXPECT_TRUE(session.features_dirty);  // a checkpoint saves nothing

    WorldSession again(scheduler);
    std::string notes;
    // Opens the folder as a restart would. The name comes from the stamped copies and is still
    // unsaved, since the world's own files were not changed.
    ASSERT_TRUE(again.Open(folder, notes).Ok());
    EXPECT_TRUE(again.features_dirty);
    EXPECT_EQ(again.streamer.Store().features.shell.name, "Serra");
}

TEST_F(SessionTest, ReliefMovesTheFarthestCellsOutsideTheWindowToRecovery) {
    OpenWorld(4);  // window -1 .. 1
    struct Case {
        std::vector<CellKey> cells;
        int budget;
        std::vector<std::pair<int, int>> moved;
    };
    // In the first case five cells with a budget of 3 mean two must go: (-3, -3) and (3, 0) are
    // farther out than (2, 0). In the second, two cells of the window remain although the budget
    // is 1.
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {-3, -3}}, 3, {{-3, -3}, {3, 0}}},
        {{{0, 0}, {1, 1}, {4, 4}}, 1, {{4, 4}}},  // the window's cells never leave
    };
    for (const Case& c : cases) {
        // The cases share one session, so cells left from the first would count towards the second
        // one's budget.
        session.edited.clear();
        session.in_recovery.clear();
        for (const CellKey key : c.cells) {
            session.edited[key] = std::make_shared<const CellData>(Flat(session, key));
        }
        session.dirty_budget = c.budget;
        session.RelieveMemory();
        std::vector<std::pair<int, int>> moved =
            Keys({session.in_recovery.begin(), session.in_recovery.end()});
        // The session orders keys by z first and pairs compare by x first, so both lists are
        // sorted before they are compared.
        std::sort(moved.begin(), moved.end());
        std::vector<std::pair<int, int>> expected = c.moved;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(moved, expected);
        // Relief moves cells from memory to disk but saves nothing: they still count as unsaved.
        EXPECT_EQ(session.DirtyCells().size(), c.cells.size());
        for (const auto& [x, z] : c.moved) {
            EXPECT_TRUE(
                fs::exists(folder / "recovery" / (core::partition::CellName({x, z}) + ".scene")));
        }
    }
}

TEST_F(SessionTest, FrameWaitsForTheGestureAndDropsAStaleWindow) {
    OpenWorld(4);
    // Wait, busy, until the window around cell (1, 0) has been composed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const std::uint64_t start = doc.revision;
    // The last argument of Frame says a gesture is under way. The next window may be composed
    // meanwhile but not published, so the scene does not change under the user's hand. The
    // deadline keeps a stuck composition from hanging the test.
    while (!session.streamer.HasPendingWindow() && std::chrono::steady_clock::now() < deadline) {
        EXPECT_FALSE(session.Frame(doc, 256, 0, true));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(session.streamer.HasPendingWindow());
    EXPECT_EQ(doc.revision, start);

    // A window whose packages are not ready waits for a later frame.
    bool ready = false;
    session.window_ready = [&](const core::Scene&) { return ready; };
    // The gesture is over, but `window_ready` still says no. The composed window is kept for
    // another try, not thrown away.
    EXPECT_FALSE(session.Frame(doc, 256, 0, false));
    EXPECT_TRUE(session.streamer.HasPendingWindow());
    ready = true;

    // An accepted edit makes that window stale: it is dropped and composed again.
    const int id = Add(20, 20);
    // The waiting window was composed before the box was added, and publishing it would lose the
    // box, so this frame drops it and returns false.
    EXPECT_FALSE(session.Frame(doc, 256, 0, false));
    bool published = false;
    while (!published && std::chrono::steady_clock::now() < deadline) {
        published = session.Frame(doc, 256, 0, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(published);
    // Focus at x 256 is cell (1, 0), so the window starts one cell before it, at column 0.
    EXPECT_EQ(session.window, (core::partition::WindowSpec{0, -1, 3}));
    // Cell (0, 0) is in the old window and the new one, so the box must come through; this shows
    // the window was composed again with the edit in it.
    EXPECT_NE(doc.Find(id), nullptr);
    EXPECT_EQ(doc.lastChange, core::DocumentChange::Replace);
}

TEST_F(SessionTest, CreateAndConvertOpenTheNewWorldDetached) {
    core::partition::NewWorld spec;
    spec.minX = spec.minZ = -1;
    spec.maxX = spec.maxZ = 1;
    const fs::path made = dir.Path() / "novo.qrnworld";
    // Create leaves the new world open but attached to no document; that takes a separate Attach,
    // as at the end of this test.
    ASSERT_TRUE(session.Create(made, spec).Ok());
    EXPECT_TRUE(session.streamer.IsOpen());
    EXPECT_FALSE(session.attached);
    EXPECT_EQ(session.streamer.Store().paths.root, made);
    // A folder that is not empty is refused and the open world stays.
    const core::Error refused = session.Create(made, spec);
    EXPECT_FALSE(refused.Ok());
    EXPECT_EQ(session.streamer.Store().paths.root, made);

    core::Scene map;
    core::SceneObject o = Box(3, 4);
    o.id = map.nextId++;
    map.objects.push_back(o);
    core::partition::ConvertReport report;
    const fs::path converted = dir.Path() / "mapa.qrnworld";
    // Convert divides a plain map into cells and opens the result. The box at (3, 4) falls in cell
    // (0, 0), and its x is the same again when a window around the origin is attached.
    ASSERT_TRUE(session.Convert(map, converted, "Mapa", report).Ok());
    EXPECT_EQ(report.objects, 1);
    EXPECT_EQ(session.streamer.Store().paths.root, converted);
    std::string error;
    ASSERT_TRUE(session.Attach(doc, 0, 0, error)) << error;
    ASSERT_EQ(doc.scene.objects.size(), 1u);
    EXPECT_FLOAT_EQ(doc.scene.objects[0].x, 3.0f);
}

TEST_F(SessionTest, FocusNowKeepsTheWindowNearItsMiddleCell) {
    OpenWorld(4);
    const std::uint64_t revision = doc.revision;
    // 160 is 32 m past the middle cell's border at 128, yet the window stays. This slack keeps a
    // camera near a border from swapping windows back and forth.
    EXPECT_TRUE(session.FocusNow(doc, 160, -160));
    EXPECT_EQ(doc.revision, revision);
    EXPECT_EQ(session.window, (core::partition::WindowSpec{-1, -1, 3}));
    // z 768 is the middle of cell 3, so the rows become 2 to 4 while the columns stay at -1 to 1.
    EXPECT_TRUE(session.FocusNow(doc, 0, 3 * 256));
    EXPECT_NE(doc.revision, revision);
    EXPECT_EQ(session.window, (core::partition::WindowSpec{-1, 2, 3}));
    EXPECT_EQ(doc.lastChange, core::DocumentChange::Replace);
    WorldSession closed(scheduler);
    EXPECT_FALSE(closed.FocusNow(doc, 0, 0));
}

// Two editors on one world: the second save would commit a manifest made
// before the first, and the cell the first saved would drop out of the world.
TEST_F(SessionTest, ASaveOverAManifestAnotherEditorWroteAsksAndReplacesOnlyItsOwnCells) {
    OpenWorld(4);
    core::SceneDocument otherDoc;
    WorldSession other(scheduler);
    std::string notes;
    // Both sessions now hold the manifest of revision 0, which is what the first save will make
    // out of date for the other.
    ASSERT_TRUE(other.Open(folder, notes).Ok());
    std::string error;
    ASSERT_TRUE(other.Attach(otherDoc, 0, 0, error)) << error;

    Add(4, 4);  // cell 0_0, saved by this session
    ASSERT_TRUE(session.Save(doc).Ok());
    AddToWorld(otherDoc, other, Box(256 + 4, 4));  // cell 1_0, by the other one

    const std::string manifest = ReadFileBytes(folder / "world.qrnworld");
    // Save compares the manifest on disk with the one it knows before it writes anything. So the
    // manifest's bytes are the same, no cell file appears, and the edit is still unsaved.
    const core::Error refused = other.Save(otherDoc);
    EXPECT_EQ(refused.code, 8);
    EXPECT_EQ(refused.message,
              "o mundo mudou no disco depois que este editor o abriu ou salvou (outro editor ou "
              "programa o salvou); nada foi gravado");
    EXPECT_TRUE(other.changed_on_disk);
    EXPECT_EQ(ReadFileBytes(folder / "world.qrnworld"), manifest);
    EXPECT_FALSE(fs::exists(folder / "cells" / "1_0.scene"));
    EXPECT_EQ(Keys(other.DirtyCells()), (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_TRUE(otherDoc.Dirty());

    // Its own commit is not another editor's: this session saves again unasked.
    Edit([](core::Scene& s) { s.objects.back().x = 8; });
    // The session takes note of its own commit, so the disk, now at revision 2, matches what it
    // expects.
    ASSERT_TRUE(session.Save(doc).Ok());
    EXPECT_FALSE(session.changed_on_disk);

    // The second argument is the user's consent to save over the other editor's work. It adds this
    // session's cell to the world now on disk, not to the one it opened.
    const core::Error replaced = other.Save(otherDoc, true);
    ASSERT_TRUE(replaced.Ok()) << replaced.message;
    EXPECT_FALSE(other.changed_on_disk);
    EXPECT_TRUE(other.DirtyCells().empty());
    // Revisions 1 and 2 came from the first session, so 3 shows the count went on from the disk
    // and not from this session's own 0.
    EXPECT_EQ(other.streamer.Store().manifest.revision, 3u);
    // The roles are now swapped: the first session is the one whose manifest is out of date.
    EXPECT_TRUE(session.ManifestChangedOnDisk());

    WorldSession again(scheduler);
    ASSERT_TRUE(again.Open(folder, notes).Ok());
    EXPECT_EQ(notes, "");
    // The first session's cell must hold x 8 from its second save, and the other's cell must be
    // there too: replacing one did not drop or turn back the other.
    const auto mine = again.streamer.LoadNow(CellKey{0, 0}, nullptr);
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->scene.objects.size(), 1u);
    EXPECT_FLOAT_EQ(mine->scene.objects[0].x, 8.0f);
    const auto theirs = again.streamer.LoadNow(CellKey{1, 0}, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->scene.objects.size(), 1u);
}

}  // namespace
}  // namespace quorin::authoring::test
