// The hierarchy panel's rows: order, depth, search, collapse and reveal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/documents/search_key.h"
#include "studio/map_editor.h"
#include "studio/viewport/outliner.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Builds the hierarchy's row list from small scenes and checks it, mostly as "id@depth" text.
// BuildOutlinerRows reads the scene, the collapsed set and the search text, and fills
// outlinerRows, rowIds and outlinerTree, whose matched and shown entries follow the order of the
// scene's objects. It is called through the fixture world's context or directly with a scene and a
// name lookup. The build also opens the ancestors of a newly active object and scrolls to it, so
// it changes panel state as well as reading it, and tests set that state before the call.
qc::SceneObject Obj(int id, int parent, const std::string& name = "",
                    const std::string& asset = "caixa") {
    qc::SceneObject o;
    o.id = id;
    o.parent = parent;
    o.name = name;
    o.asset = asset;
    return o;
}

class OutlinerRowsTest : public ::testing::Test {
protected:
    OutlinerRowsTest() : world(test::ScratchPaths(dir)) {
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
    }
    void Scene(std::vector<qc::SceneObject> objects) {
        qc::Scene scene = world.document.scene;
        scene.objects = std::move(objects);
        world.document.Replace(std::move(scene));
    }
    // "id@depth" for every row.
    std::vector<std::string> Rows(float visible = 1000.0f, bool terrainRow = false) {
        editor.BuildOutlinerRows(editor.Context(world), visible, terrainRow);
        std::vector<std::string> out;
        // position is an index into the scene's object list, not an id, so it must be read against
        // the same scene the rows were built from.
        for (const OutlinerRow& r : editor.outlinerRows) {
            out.push_back(
                std::to_string(
                    world.document.scene.objects[static_cast<std::size_t>(r.position)].id) +
                "@" + std::to_string(r.depth));
        }
        return out;
    }
    using V = std::vector<std::string>;

    // Declared ahead of world, whose constructor argument needs it.
    test::TempDir dir;
    qc::World world;
    MapEditor editor;
};

TEST_F(OutlinerRowsTest, PreOrderWithSiblingsInListOrderAndLostParentsAsRoots) {
    // 5 is a child of 2 and so comes before 4, the next child of 1, despite its place in the list.
    // Parent 99 does not exist, which makes 6 a root.
    Scene({Obj(1, 0), Obj(2, 1), Obj(3, 0), Obj(4, 1), Obj(5, 2), Obj(6, 99)});
    EXPECT_EQ(Rows(), (V{"1@0", "2@1", "5@2", "4@1", "3@0", "6@0"}));
    EXPECT_EQ(editor.outliner.rowIds, (std::vector<int>{1, 2, 5, 4, 3, 6}));
    editor.outliner.collapsed = {2};
    EXPECT_EQ(Rows(), (V{"1@0", "2@1", "4@1", "3@0", "6@0"}));
    editor.SetAllCollapsed(world.document.scene, true);
    // The set holds the parent ids that objects name, 0 left out. 99 gets in that way, though no
    // object has it, and does not hide 6 below.
    EXPECT_EQ(editor.outliner.collapsed, (std::set<int>{1, 2, 99}));
    EXPECT_EQ(Rows(), (V{"1@0", "3@0", "6@0"}));
    editor.SetAllCollapsed(world.document.scene, false);
    EXPECT_TRUE(editor.outliner.collapsed.empty());
}

TEST_F(OutlinerRowsTest, CyclesAreNotListedAndDeepChainsStopAtDepthEight) {
    // 1, 2 and 3 are parents of one another in a ring and 4 is its own parent. No root leads to
    // them, so the walk neither lists them nor loops.
    Scene({Obj(1, 3), Obj(2, 1), Obj(3, 2), Obj(4, 4), Obj(5, 0)});
    EXPECT_EQ(Rows(), (V{"5@0"}));

    std::vector<qc::SceneObject> chain;
    // Object n sits at depth n - 1 and object 1 has parent 0, so 9 is the last row at depth 8 and
    // 10 is cut off.
    for (int id = 1; id <= 10; ++id) chain.push_back(Obj(id, id - 1));
    Scene(chain);
    const V rows = Rows();
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows.back(), "9@8");
    // A search for the tenth lists its eight nearest ancestors and itself,
    // but the walk still stops at depth 8.
    editor.outliner.search = "#10";
    Rows();
    EXPECT_EQ(editor.outlinerTree.matches, 1);
    EXPECT_FALSE(editor.outlinerTree.shown[0]);  // object 1 is nine levels up
    // Index 1 is object 2, exactly eight levels above 10 and so the last ancestor marked.
    EXPECT_TRUE(editor.outlinerTree.shown[1]);
    EXPECT_TRUE(Rows().empty());  // its root is not shown, so nothing is reached
}

TEST_F(OutlinerRowsTest, SearchListsMatchesWithTheirAncestorsAndIgnoresCollapse) {
    Scene({Obj(1, 0, "Casa"), Obj(7, 1, "", "porta"), Obj(70, 0, "Poste"), Obj(8, 1, "Janela"),
           Obj(9, 0, "Árvore #7")});
    editor.outliner.collapsed = {1};
    editor.outliner.search = "#7";
    // "#7" finds the object with id 7 but not 70, and also finds the text "#7" in the name of 9.
    // Object 1 is collapsed, yet its child is listed while a search is on.
    EXPECT_EQ(Rows(), (V{"1@0", "7@1", "9@0"}));
    EXPECT_EQ(editor.outlinerTree.matches, 2);
    EXPECT_FALSE(editor.outlinerTree.matched[0]);  // the parent is shown, not matched
    EXPECT_EQ(editor.outliner.collapsed, (std::set<int>{1}));
    struct Case {
        const char* search;
        V rows;
    } cases[] = {
        {"arvore", {"9@0"}},        // accents and case fold
        {"PORTA", {"1@0", "7@1"}},  // the asset id of an unnamed object
        {"#70", {"70@0"}},
        {"nada", {}},
        {"", {"1@0", "70@0", "9@0"}},  // collapsed again without a search
    };
    for (const Case& c : cases) {
        editor.outliner.search = c.search;
        EXPECT_EQ(Rows(), c.rows) << c.search;
    }
}

TEST_F(OutlinerRowsTest, TheBuildMatchesWhatTheSearchRuleSaysWithDenseOrSparseIds) {
    // The row build folds each asset once; every object must still match
    // exactly as the rule for one object says, with ids in a flat table or,
    // when they are sparse, in a map.
    const auto names = [](const std::string& id) -> const std::string* {
        // Static, because the lookup returns pointers that must stay valid after it returns.
        static const std::string crate = "Caixote de Pedra", tree = "Árvore";
        return id == "caixa" ? &crate : id == "arvore" ? &tree : nullptr;
    };
    // Both ids give the same tree; with two billion, a table reaching up to the highest id would
    // be enormous, so the sparse path is taken. far + 1 still fits in a 32-bit int.
    for (const int far : {12, 2000000000}) {
        qc::Scene scene;
        scene.objects = {Obj(1, 0, "", "caixa"),    Obj(far, 1, "Pedra 7"),
                         Obj(3, far, "", "arvore"), Obj(4, 0, "", "poste"),
                         Obj(70, 3, "Lanterna"),    Obj(5, 0, "Árvore #12", "pedra")};
        for (const char* search : {"pedra", "caixote", "ARVORE", "poste", "#12", "#70", "#012", "#",
                                   "#2000000000", "7", "nada"}) {
            editor.outliner.search = search;
            editor.BuildOutlinerRows(scene, names, 1000.0f, false);
            const std::string key = SearchKey(search);
            for (std::size_t i = 0; i < scene.objects.size(); ++i) {
                const qc::SceneObject& o = scene.objects[i];
                // The expected value comes from the rule for one object, applied to the same
                // folded key and label, so this checks that the two agree and not which of them is
                // right.
                EXPECT_EQ(editor.outlinerTree.matched[i] != 0,
                          OutlinerMatches(key, o, OutlinerLabel(o, names)))
                    << search << " " << o.id;
            }
            // Find gives the position in the list, 1 for the second object, and -1 for an absent
            // or negative id.
            EXPECT_EQ(editor.outlinerTree.Find(far), 1) << far;
            EXPECT_EQ(editor.outlinerTree.Find(far + 1), -1) << far;
            EXPECT_EQ(editor.outlinerTree.Find(-3), -1) << far;
        }
        // The child index follows the parents either way: 1 > far > 3 > 70.
        editor.outliner.search.clear();
        editor.BuildOutlinerRows(scene, names, 1000.0f, false);
        EXPECT_EQ(editor.outliner.rowIds, (std::vector<int>{1, far, 3, 70, 4, 5})) << far;
    }
}

TEST_F(OutlinerRowsTest, LabelsComeFromTheNameThenTheAsset) {
    const auto names = [](const std::string& id) -> const std::string* {
        static const std::string crate = "Caixote";
        return id == "caixa" ? &crate : nullptr;
    };
    EXPECT_EQ(OutlinerLabel(Obj(1, 0, "Meu"), names), "Meu");
    EXPECT_EQ(OutlinerLabel(Obj(1, 0, ""), names), "Caixote");
    EXPECT_EQ(OutlinerLabel(Obj(1, 0, "", "pedra"), names), "pedra");
    // An empty lookup is allowed and leaves the asset id as the label.
    EXPECT_EQ(OutlinerLabel(Obj(1, 0, ""), {}), "caixa");
}

TEST_F(OutlinerRowsTest, SelectSearchResultsSelectsEveryMatch) {
    Scene(
        {Obj(1, 0, "Pedra"), Obj(2, 0, "Árvore"), Obj(3, 1, "pedra pequena"), Obj(4, 0, "PEDRA")});
    editor.status = "antes";
    editor.SelectSearchResults(editor.Context(world));
    // With an empty search the command does nothing, so the earlier status survives.
    EXPECT_EQ(editor.status, "antes");
    editor.outliner.search = "pedra";
    editor.terrainMode = true;
    editor.SelectSearchResults(editor.Context(world));
    // Matches come in list order, and 3 is found on its own name although it hangs under another
    // match.
    EXPECT_EQ(editor.selection.ids, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(editor.status, "3 objetos encontrados e selecionados.");
    EXPECT_FALSE(editor.terrainMode);
    editor.outliner.search = "árvore";
    editor.SelectSearchResults(editor.Context(world));
    EXPECT_EQ(editor.status, "1 objeto encontrado e selecionado.");
    editor.outliner.search = "xyz";
    editor.SelectSearchResults(editor.Context(world));
    // A search without matches clears the selection left by the one before.
    EXPECT_TRUE(editor.selection.ids.empty());
    EXPECT_EQ(editor.status, "Nada encontrado para \"xyz\".");
}

TEST_F(OutlinerRowsTest, TheActiveObjectIsRevealedOnce) {
    std::vector<qc::SceneObject> objects;
    for (int id = 1; id <= 40; ++id) objects.push_back(Obj(id, 0));
    objects.push_back(Obj(41, 40));
    objects.push_back(Obj(42, 41));
    Scene(objects);
    // Both ancestors of 42 are closed, so revealing it has to open the two of them before it has a
    // row to scroll to.
    editor.outliner.collapsed = {40, 41};
    editor.selection.ids = {42};
    // 42 is row 41 (0-based): top 984; a 200-unit list scrolls to 1016 - 200.
    Rows(200.0f);
    EXPECT_EQ(editor.outliner.collapsed, std::set<int>{});
    EXPECT_EQ(editor.outliner.revealedId, 42);
    EXPECT_FLOAT_EQ(editor.outliner.scroll, 984.0f + 24.0f + 8.0f - 200.0f);
    // Moved away by hand, as a user would scroll. revealedId already equals 42, so the next build
    // must leave the view where it is.
    editor.outliner.scroll = 0.0f;
    Rows(200.0f);
    EXPECT_FLOAT_EQ(editor.outliner.scroll, 0.0f);  // already revealed
    // Above the view: scrolled up with 8 units to spare; the terrain row counts.
    editor.selection.ids = {3};
    editor.outliner.scroll = 500.0f;
    Rows(200.0f, true);
    // Object 3 is row 2, and the terrain row above pushes it down by 24, so its top is 72. Less
    // the margin of 8, the view goes to 64.
    EXPECT_FLOAT_EQ(editor.outliner.scroll, 2.0f * 24.0f + 24.0f - 8.0f);
}

}  // namespace
}  // namespace quorin::editor
