// Picking library assets: a loaded one places at once, a listed one waits for
// its model and places by itself when it arrives, Esc gives up, a failed load
// is said, characters get their clips; and the asset menu's targets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/studio/library_fixture.h"

namespace quorin::editor {
namespace {

using test_library::LibraryWorld;

// The library finished loading the entry's model.
void Arrive(core::SceneAsset& entry) {
    // Changes only the entry. The editor notices at its next FollowLibraryLoads, so the tests call
    // that afterwards.
    entry.listedOnly = false;
    entry.loaded = true;
}

// The pick starts from terrain mode with objects selected; it drops the selection, returns to
// object mode and puts one object in the preview. Picking "pedra" again moves it to the front of
// the recents instead of listing it twice.
TEST(AssetPicking, LoadedAssetPlacesAtOnceAndLeadsTheRecents) {
    LibraryWorld w;
    w.Add({.id = "pedra", .name = "Pedra"});
    w.Add({.id = "banco", .name = "Banco"});
    w.editor.selection.ids = {4, 5};
    w.editor.terrainMode = true;
    w.editor.PickAsset(w.context(), 0);
    ASSERT_EQ(w.editor.gesture.placing.size(), 1u);
    EXPECT_EQ(w.editor.gesture.placing[0].asset, "pedra");
    EXPECT_FALSE(w.editor.gesture.placing[0].character);
    EXPECT_TRUE(w.editor.selection.ids.empty());
    EXPECT_EQ(w.editor.CurrentMode(), MapEditor::Mode::Objects);
    EXPECT_EQ(w.editor.status, "Clique no terreno para colocar. Q/E giram, +/- alteram o tamanho.");
    w.editor.PickAsset(w.context(), 1);
    w.editor.PickAsset(w.context(), 0);
    EXPECT_EQ(w.editor.library.recent, (std::vector<std::string>{"pedra", "banco"}));
}

// The limit is 16, newest first: after a0 to a16 the list runs from a16 down to a1, and a0 has
// fallen out.
TEST(AssetPicking, SeventeenthDistinctPickDropsTheOldest) {
    LibraryWorld w;
    for (int i = 0; i < 17; ++i) w.Add({.id = "a" + std::to_string(i)});
    for (int i = 0; i < 17; ++i) w.editor.PickAsset(w.context(), i);
    ASSERT_EQ(w.editor.library.recent.size(), 16u);
    EXPECT_EQ(w.editor.library.recent.front(), "a16");
    EXPECT_EQ(w.editor.library.recent.back(), "a1");
}

TEST(AssetPicking, ListedAssetWaitsAndPlacesWhenItsModelArrives) {
    LibraryWorld w;
    w.Add({.id = "caixa", .name = "Caixa", .loaded = false, .listed = true});
    w.editor.physicsMode = true;
    w.editor.selection.ids = {3};
    // An open viewer, so that its closing by the pick (-1) can be seen.
    w.editor.viewer.viewerIndex = 0;
    w.editor.PickAsset(w.context(), 0);
    EXPECT_EQ(w.editor.status,
              "Carregando Caixa… a colocação começa quando o modelo chegar (Esc desiste).");
    EXPECT_EQ(w.editor.library.awaitedAsset, "caixa");
    EXPECT_EQ(w.editor.viewer.viewerIndex, -1);
    EXPECT_EQ(w.editor.CurrentMode(), MapEditor::Mode::Objects);
    EXPECT_TRUE(w.editor.selection.ids.empty());
    EXPECT_TRUE(w.editor.gesture.placing.empty());
    // Recorded at the pick, before the model has arrived.
    EXPECT_EQ(w.editor.library.recent, std::vector<std::string>{"caixa"});
    // The editor keeps the awaited asset among those in use.
    EXPECT_EQ(w.editor.NeededAssets(w.context()).count("caixa"), 1u);

    w.editor.FollowLibraryLoads(w.context());  // still listed: the wait goes on
    EXPECT_TRUE(w.editor.gesture.placing.empty());
    EXPECT_EQ(w.editor.library.awaitedAsset, "caixa");

    Arrive(w.assets().entries[0]);
    w.editor.FollowLibraryLoads(w.context());
    ASSERT_EQ(w.editor.gesture.placing.size(), 1u);
    EXPECT_EQ(w.editor.gesture.placing[0].asset, "caixa");
    EXPECT_TRUE(w.editor.library.awaitedAsset.empty());
}

// Cancel ends the wait itself. The model still arrives, but FollowLibraryLoads no longer has an
// asset to place.
TEST(AssetPicking, EscWhileWaitingLeavesNoPreview) {
    LibraryWorld w;
    w.Add({.id = "caixa", .loaded = false, .listed = true});
    w.editor.PickAsset(w.context(), 0);
    w.editor.Cancel();
    Arrive(w.assets().entries[0]);
    w.editor.FollowLibraryLoads(w.context());
    EXPECT_TRUE(w.editor.gesture.placing.empty());
}

// There is one awaited asset at a time. When "um" arrives after being replaced nothing is placed,
// and the wait for "dois" goes on until its own model comes.
TEST(AssetPicking, ASecondPickReplacesTheAwaitedAsset) {
    LibraryWorld w;
    w.Add({.id = "um", .loaded = false, .listed = true});
    w.Add({.id = "dois", .loaded = false, .listed = true});
    w.editor.PickAsset(w.context(), 0);
    w.editor.PickAsset(w.context(), 1);
    EXPECT_EQ(w.editor.library.awaitedAsset, "dois");
    Arrive(w.assets().entries[0]);
    w.editor.FollowLibraryLoads(w.context());
    EXPECT_TRUE(w.editor.gesture.placing.empty());
    Arrive(w.assets().entries[1]);
    w.editor.FollowLibraryLoads(w.context());
    ASSERT_EQ(w.editor.gesture.placing.size(), 1u);
    EXPECT_EQ(w.editor.gesture.placing[0].asset, "dois");
}

TEST(AssetPicking, FailedLoadIsSaidAndUnavailableAssetsAreNotRecorded) {
    LibraryWorld w;
    w.Add({.id = "torto", .name = "Torto", .loaded = false, .listed = true});
    w.editor.PickAsset(w.context(), 0);
    // The load ended without a model: neither loaded nor listed any more.
    w.assets().entries[0].listedOnly = false;
    w.editor.FollowLibraryLoads(w.context());
    EXPECT_EQ(w.editor.status, "Torto não carregou: o pacote pode estar com defeito (veja o log).");
    EXPECT_TRUE(w.editor.library.awaitedAsset.empty());
    EXPECT_TRUE(w.editor.gesture.placing.empty());

    // The first pick had recorded the asset while it was still listed. The list is emptied so that
    // a new record by the second, refused pick would show.
    w.editor.library.recent.clear();
    w.editor.PickAsset(w.context(), 0);
    EXPECT_EQ(w.editor.status, "Asset indisponível. Verifique a pasta assets/models/objetos.");
    EXPECT_TRUE(w.editor.library.recent.empty());
}

// With its id cleared, the entry can no longer be found by the awaited name. The wait ends, and
// the status keeps the text set here, unlike the failed load, which is announced.
TEST(AssetPicking, VanishedAwaitedEntryEndsTheWaitSilently) {
    LibraryWorld w;
    w.Add({.id = "some", .loaded = false, .listed = true});
    w.editor.PickAsset(w.context(), 0);
    w.assets().entries[0].retired = true;
    w.assets().entries[0].id.clear();
    w.editor.status = "antes";
    w.editor.FollowLibraryLoads(w.context());
    EXPECT_TRUE(w.editor.library.awaitedAsset.empty());
    EXPECT_EQ(w.editor.status, "antes");
}

// The first clip becomes the idle animation and the second the walk; a third is not used, and a
// missing one leaves its field empty. The `true` passed to BeginAssetPlacement asks for a
// character, and the editor stays in character mode, where a plain pick goes to object mode.
TEST(AssetPicking, CharactersGetTheirClipsAndKeepTheMode) {
    struct Case {
        std::vector<std::string> clips;
        std::string idle, walk;
    };
    const Case cases[] = {{{}, "", ""},
                          {{"parado"}, "parado", ""},
                          {{"parado", "andando", "correndo"}, "parado", "andando"}};
    for (const Case& c : cases) {
        LibraryWorld w;
        core::SceneAsset& entry = w.Add({.id = "heroi", .name = "Herói"});
        entry.clipNames = c.clips;
        w.editor.charactersMode = true;
        w.editor.BeginAssetPlacement(w.context(), 0, true);
        ASSERT_EQ(w.editor.gesture.placing.size(), 1u);
        const core::SceneObject& o = w.editor.gesture.placing[0];
        EXPECT_TRUE(o.character);
        EXPECT_EQ(o.initialAnimation, c.idle);
        EXPECT_EQ(o.walkAnimation, c.walk);
        EXPECT_EQ(w.editor.CurrentMode(), MapEditor::Mode::Characters);
        EXPECT_EQ(w.editor.status,
                  "Clique no terreno para colocar Herói e selecione-o para configurar.");
    }
}

// The menu acts on the whole selection only when multi-selection is on and the menu's asset
// belongs to it. Otherwise it acts on that asset alone, even if others are selected, and an empty
// menu asset gives no targets.
TEST(AssetMenu, TargetsFollowTheMultiSelection) {
    struct Case {
        bool multi;
        std::vector<std::string> selection;
        std::string menu;
        std::vector<std::string> targets;
    };
    const Case cases[] = {
        {true, {"a", "b", "c"}, "b", {"a", "b", "c"}},
        {true, {"a", "b", "c"}, "z", {"z"}},
        {true, {"a"}, "a", {"a"}},
        {false, {"a", "b", "c"}, "b", {"b"}},
        {true, {"a", "b"}, "", {}},
    };
    for (const Case& c : cases) {
        MapEditor editor;
        editor.librarySelecting = c.multi;
        editor.library.selected = c.selection;
        editor.libraryContextAsset = c.menu;
        EXPECT_EQ(editor.AssetMenuTargets(), c.targets) << c.menu;
    }
}

}  // namespace
}  // namespace quorin::editor

namespace quorin::editor {
namespace {

struct TileCase {
    const char* what;
    std::vector<std::pair<int, int>> clicks;  // position, 0 plain / 1 ctrl / 2 shift
    // The time in seconds of the click at the same position in `clicks`; the two lists must be
    // equally long, because one index reads both.
    std::vector<double> times;
    std::vector<std::string> selection;
    bool multi;
    int viewer;  // -1 closed
};

// The first two cases sit on either side of the double-click limit: 0.39 s opens the viewer on
// entry 1, while 0.41 s is two separate picks. A ctrl click after a plain pick starts from
// nothing, so "a" is not kept. A shift click from position 3 back to 1 gives b, c, d, in list
// order and not in click order.
TEST(AssetTiles, ClicksPickToggleRangeAndDoubleClick) {
    const TileCase cases[] = {
        {"double click 0.39 s", {{1, 0}, {1, 0}}, {10.0, 10.39}, {"b"}, false, 1},
        {"two picks 0.41 s", {{1, 0}, {1, 0}}, {10.0, 10.41}, {"b"}, false, -1},
        {"ctrl after a plain pick starts a new set", {{0, 0}, {2, 1}}, {1.0, 2.0}, {"c"}, true, -1},
        {"ctrl removes and keeps order",
         {{0, 1}, {1, 1}, {2, 1}, {1, 1}},
         {1.0, 2.0, 3.0, 4.0},
         {"a", "c"},
         true,
         -1},
        {"shift takes the range from the current asset",
         {{3, 0}, {1, 2}},
         {1.0, 2.0},
         {"b", "c", "d"},
         true,
         -1},
    };
    for (const TileCase& c : cases) {
        LibraryWorld w;
        for (const char* id : {"a", "b", "c", "d"}) w.Add({.id = id});
        // Maps a tile's position to its entry index. The two are equal here, so the clicked
        // positions can be read as entries.
        const std::vector<int> filtered = {0, 1, 2, 3};
        for (std::size_t k = 0; k < c.clicks.size(); ++k) {
            w.editor.ClickAssetTile(w.context(), filtered, c.clicks[k].first,
                                    c.clicks[k].second == 1, c.clicks[k].second == 2, false,
                                    c.times[k]);
        }
        EXPECT_EQ(w.editor.library.selected, c.selection) << c.what;
        EXPECT_EQ(w.editor.librarySelecting, c.multi) << c.what;
        EXPECT_EQ(w.editor.viewer.viewerIndex, c.viewer) << c.what;
    }
}

// The clicks are 0.1 s apart, well inside the limit shown above, but the `true` before the time
// marks them as injected, so the viewer stays closed. Each one still picks, and the second
// replaces the preview instead of adding another object.
TEST(AssetTiles, InjectedClicksNeverMakeADoubleClick) {
    LibraryWorld w;
    w.Add({.id = "a"});
    const std::vector<int> filtered = {0};
    w.editor.ClickAssetTile(w.context(), filtered, 0, false, false, true, 1.0);
    w.editor.ClickAssetTile(w.context(), filtered, 0, false, false, true, 1.1);
    EXPECT_EQ(w.editor.viewer.viewerIndex, -1);
    EXPECT_EQ(w.editor.gesture.placing.size(), 1u);
}

}  // namespace
}  // namespace quorin::editor
