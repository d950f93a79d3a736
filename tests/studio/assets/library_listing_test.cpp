// What the content panel lists: categories in their fixed and byte order,
// the ready, type and size filters, the ASCII-only search, favourites and
// recents, type labels, the tile places and the small text and colour helpers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "studio/assets/library.h"
#include "tests/studio/library_fixture.h"

namespace quorin::editor {
namespace {

using test_library::EntrySpec;
using test_library::LibraryWorld;

// Turns the indices that FilteredAssets returns into ids, keeping their order, so a comparison
// with a list of ids checks both which entries pass and how they are sorted. The indices point
// into `entries`, not into the filtered list.
std::vector<std::string> Ids(LibraryWorld& w) {
    std::vector<std::string> ids;
    for (int index : w.editor.FilteredAssets(w.context())) {
        ids.push_back(w.assets().entries[static_cast<std::size_t>(index)].id);
    }
    return ids;
}

// The three fixed rows come first. "Natureza" then stands before "Armas" although N sorts after A,
// so byte order alone does not place it. "Armas" is no entry's own folder: it is listed as the
// parent of "Armas/Facas". The tail shows plain byte order: "B" (0x42), "Vazia" (0x56), "b"
// (0x62), and "á" last, because its UTF-8 form starts with 0xC3.
TEST(LibraryCategories, PreferredFoldersFirstThenTheRestInByteOrder) {
    LibraryWorld w;
    w.Add({.id = "faca", .folder = "Armas/Facas"});
    w.Add({.id = "pinho", .folder = "Natureza"});
    w.Add({.id = "um", .folder = "b"});
    w.Add({.id = "dois", .folder = "á"});
    w.Add({.id = "tres", .folder = "B"});
    // A folder that holds no entry still gets its row, through this separate list.
    w.assets().folders = {"Vazia"};
    const std::vector<std::string> expected = {
        "Todos",       "Favoritos", "Recentes", "Natureza", "Armas",
        "Armas/Facas", "B",         "Vazia",    "b",        "á"};
    EXPECT_EQ(w.editor.CategoryList(w.context()), expected);
}

// Both entries are retired. "Casas" keeps its row, while "Velhos/Coisas" adds neither itself nor
// its parent "Velhos".
TEST(LibraryCategories, RetiredEntriesKeepAPreferredFolderButAddNoOther) {
    LibraryWorld w;
    core::SceneAsset& gone = w.Add({.id = "casa", .folder = "Casas"});
    gone.retired = true;
    core::SceneAsset& other = w.Add({.id = "x", .folder = "Velhos/Coisas"});
    other.retired = true;
    const std::vector<std::string> expected = {"Todos", "Favoritos", "Recentes", "Casas"};
    EXPECT_EQ(w.editor.CategoryList(w.context()), expected);
    // Yet the retired entry is listed nowhere.
    w.editor.SelectCategory(w.context(), "Casas");
    // The fixed rows take indices 0 to 2, so the first folder row is 3.
    EXPECT_EQ(w.editor.library.category, 3);
    EXPECT_TRUE(Ids(w).empty());
    w.editor.library.category = 0;
    EXPECT_TRUE(Ids(w).empty());
}

// "Casas" is selected although no entry lies directly in it. "Casas/Modernas" counts as inside;
// "Casasbaixas" only shares the first letters, with no slash after them, and stays out.
TEST(LibraryCategories, AFolderShowsItsSubfoldersAndAnUnknownNameSelectsTodos) {
    LibraryWorld w;
    w.Add({.id = "vidro", .folder = "Casas/Modernas"});
    w.Add({.id = "pedra", .folder = "Natureza"});
    w.Add({.id = "casinha", .folder = "Casasbaixas"});
    // Starts away from zero so that the reset made by SelectCategory can be seen.
    w.editor.library.contentScroll = 300.0f;
    w.editor.SelectCategory(w.context(), "Casas");
    EXPECT_EQ(
        w.editor.CategoryList(w.context())[static_cast<std::size_t>(w.editor.library.category)],
        "Casas");
    EXPECT_EQ(w.editor.library.contentScroll, 0.0f);
    EXPECT_EQ(Ids(w), std::vector<std::string>{"vidro"});
    w.editor.SelectCategory(w.context(), "Inexistente");
    EXPECT_EQ(w.editor.library.category, 0);
    // All three entries show again, which proves that index 0 filters by no folder.
    EXPECT_EQ(Ids(w).size(), 3u);
    // A category index past the list behaves like "Todos".
    w.editor.library.category = 99;
    EXPECT_EQ(Ids(w).size(), 3u);
}

// Filter 0 lets every case through. Among loaded entries, 1 takes extents up to 2, 2 takes 3 to 8
// and 3 takes 9; the cases sit on both sides of each border. A loaded entry of extent 0 counts as
// small, but one that is only listed passes all four filters with the same 0.
TEST(LibraryFilters, SizeAndReadinessFilters) {
    struct Case {
        EntrySpec entry;
        // The position in the array is the value given to `libraryFilters.size`.
        bool passes[4];  // size filters 0..3
    };
    const Case cases[] = {
        {{.id = "vazio_carregado", .extent = 0.0f}, {true, true, false, false}},
        {{.id = "vazio_listado", .loaded = false, .listed = true, .extent = 0.0f},
         {true, true, true, true}},
        {{.id = "dois", .extent = 2.0f}, {true, true, false, false}},
        {{.id = "tres", .extent = 3.0f}, {true, false, true, false}},
        {{.id = "oito", .extent = 8.0f}, {true, false, true, false}},
        {{.id = "nove", .extent = 9.0f}, {true, false, false, true}},
    };
    for (const Case& c : cases) {
        LibraryWorld w;
        const core::SceneAsset& entry = w.Add(c.entry);
        for (int size = 0; size < 4; ++size) {
            w.editor.libraryFilters.size = size;
            EXPECT_EQ(w.editor.PassesAssetFilters(entry), c.passes[size])
                << c.entry.id << " size filter " << size;
        }
    }
    LibraryWorld w;
    const core::SceneAsset& broken = w.Add({.id = "quebrado", .loaded = false});
    const core::SceneAsset& listed = w.Add({.id = "listado", .loaded = false, .listed = true});
    // The ready filter refuses an entry that is neither loaded nor listed. A listed one passes
    // although its model is not there yet, so "ready" here also covers what can still be loaded.
    w.editor.libraryFilters.readyOnly = true;
    EXPECT_FALSE(w.editor.PassesAssetFilters(broken));
    EXPECT_TRUE(w.editor.PassesAssetFilters(listed));
}

// Each row of `expected` belongs to the filter value equal to its index: 0 everything, 1 the entry
// with kind 1, 2 the game-controlled one, 3 those with a behaviour, 4 the one with none of these.
// "guarda" is in rows 2 and 3, so the types overlap and are not a partition.
TEST(LibraryFilters, TypeFilters) {
    LibraryWorld w;
    core::SceneAsset& tree = w.Add({.id = "arvore"});
    tree.kind = 1;
    core::SceneAsset& door = w.Add({.id = "porta"});
    door.behaviour = "porta";
    core::SceneAsset& npc = w.Add({.id = "guarda"});
    npc.behaviour = "guarda";
    npc.gameControlled = true;
    w.Add({.id = "banco"});
    const std::vector<std::vector<std::string>> expected = {
        {"arvore", "porta", "guarda", "banco"},
        {"arvore"},
        {"guarda"},
        {"porta", "guarda"},
        {"banco"},
    };
    for (int kind = 0; kind < 5; ++kind) {
        w.editor.libraryFilters.kind = kind;
        EXPECT_EQ(Ids(w), expected[static_cast<std::size_t>(kind)]) << "type filter " << kind;
    }
}

// The search reads the id as well as the name: "mesa_02" is called "Outra" and is found by its id
// alone.
TEST(LibrarySearch, OnlyAsciiLettersAreFolded) {
    LibraryWorld w;
    w.Add({.id = "mesa_grande", .name = "Mesa Grande"});
    w.Add({.id = "mesa_02", .name = "Outra"});
    w.Add({.id = "outra_coisa", .name = "MÉSA"});
    w.Add({.id = "cadeira", .name = "Cadeira"});
    for (const char* query : {"Mesa", "mesa", "MESA"}) {
        w.editor.library.librarySearch = query;
        EXPECT_EQ(Ids(w), (std::vector<std::string>{"mesa_grande", "mesa_02"})) << query;
    }
    // M, S and A would fold, but "é" and "É" are different UTF-8 bytes and are compared as they
    // stand. The accented name is therefore found only when the accent is typed in the same case,
    // as the next query does.
    w.editor.library.librarySearch = "mésa";
    EXPECT_TRUE(Ids(w).empty());
    w.editor.library.librarySearch = "MÉSA";
    EXPECT_EQ(Ids(w), std::vector<std::string>{"outra_coisa"});
}

// "sumiu" is in both lists but has no entry, and it is skipped without disturbing the rest.
// Favourites stored as d, a come out as a, d, in the order of `entries`; recents keep their stored
// order c, a, d.
TEST(LibraryLists, FavouritesInCatalogueOrderRecentsNewestFirst) {
    LibraryWorld w;
    for (const char* id : {"a", "b", "c", "d"}) w.Add({.id = id});
    w.editor.library.favourites = {"d", "a", "sumiu"};
    w.editor.library.recent = {"c", "sumiu", "a", "d"};
    w.editor.library.category = 1;
    EXPECT_EQ(Ids(w), (std::vector<std::string>{"a", "d"}));
    w.editor.library.category = 2;
    EXPECT_EQ(Ids(w), (std::vector<std::string>{"c", "a", "d"}));
    // The filters apply to the recents too.
    w.editor.library.librarySearch = "d";
    EXPECT_EQ(Ids(w), std::vector<std::string>{"d"});
}

// A behaviour with a profile shows the profile's label, one without shows its raw name, and only
// an empty behaviour falls back to the text chosen by `package`. A tree index of 0 or more puts
// the tree text in front; -1 means no tree, so index 0 must not be read as "none".
TEST(LibraryLabels, TypeLabelByBehaviourPackageAndTree) {
    LibraryWorld w;
    core::AssetBehaviour profile;
    profile.name = "porta";
    profile.label = "Porta que abre";
    w.assets().behaviours.push_back(profile);
    struct Case {
        std::string behaviour;
        bool package;
        int tree;
        std::string label;
    };
    const Case cases[] = {
        {"porta", true, -1, "Porta que abre"},
        {"sem_perfil", true, -1, "sem_perfil"},
        {"", true, -1, "Objeto da biblioteca"},
        {"", false, -1, "Objeto do cenário"},
        {"", true, 0, "Árvore montada · Objeto da biblioteca"},
        {"porta", false, 2, "Árvore montada · Porta que abre"},
    };
    for (const Case& c : cases) {
        core::SceneAsset& entry = w.Add({.id = "x", .package = c.package});
        entry.behaviour = c.behaviour;
        entry.treeIndex = c.tree;
        EXPECT_EQ(AssetTypeLabel(w.context(), entry), c.label);
    }
}

// DrawnTile answers with a zero-width rectangle when the position is not to be drawn, so callers
// check the width before using the place.
TEST(LibraryTiles, GridAndListPlaces) {
    LibraryState state;
    EXPECT_EQ(DrawnTile(state, 0).width, 0.0f);  // no view yet
    state.contentViewRect = {10.0f, 20.0f, 400.0f, 600.0f};
    state.tileSize = 96.0f;
    // (400 - 16) / 104 = 3 columns; position 4: second row, second column.
    const Rectangle tile = DrawnTile(state, 4);
    // One step is the 96 tile plus a gap of 8, which gives 104; the first 8 is the margin inside
    // the view.
    EXPECT_FLOAT_EQ(tile.x, 10.0f + 8.0f + 104.0f);
    EXPECT_FLOAT_EQ(tile.y, 20.0f + 8.0f + 98.0f + 8.0f);
    EXPECT_FLOAT_EQ(tile.width, 96.0f);
    EXPECT_FLOAT_EQ(tile.height, 98.0f);  // 26 + round(72)
    // Scrolled so that the first row's centre is above the view: hidden.
    state.contentScroll = 58.0f;
    EXPECT_EQ(DrawnTile(state, 0).width, 0.0f);
    EXPECT_GT(DrawnTile(state, 3).width, 0.0f);
    // Far below the view.
    EXPECT_EQ(DrawnTile(state, 30).width, 0.0f);

    // In list view a position is a row: a header of 24, then rows of 28, so row 2 starts at 24 + 2
    // * 28. The width is the view's 400 less 8, and the tile size plays no part.
    state.listView = true;
    state.contentScroll = 0.0f;
    const Rectangle row = DrawnTile(state, 2);
    EXPECT_FLOAT_EQ(row.x, 10.0f);
    EXPECT_FLOAT_EQ(row.y, 20.0f + 24.0f + 56.0f);
    EXPECT_FLOAT_EQ(row.width, 392.0f);
    EXPECT_FLOAT_EQ(row.height, 28.0f);
    // Row 0's centre is 24 + 14 = 38 below the view's top, less the scroll of 20 gives 18, which
    // is under the header's 24.
    state.contentScroll = 20.0f;  // row 0's centre at view y + 18: above the header
    EXPECT_EQ(DrawnTile(state, 0).width, 0.0f);
}

// A path is inside a folder when it is equal to it or goes on with a slash, so "ab" is not in "a",
// and a parent is not in its child.
TEST(LibraryHelpers, FoldersLeavesAndBlends) {
    struct FolderCase {
        const char* path;
        const char* folder;
        bool inside;
    };
    const FolderCase folders[] = {{"a", "a", true},    {"a/b", "a", true}, {"ab", "a", false},
                                  {"a", "a/b", false}, {"", "", true},     {"x/a", "a", false}};
    for (const FolderCase& c : folders) {
        EXPECT_EQ(InFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    }
    EXPECT_EQ(FolderLeaf("Casas/Modernas/Vidro"), "Vidro");
    EXPECT_EQ(FolderLeaf("Casas"), "Casas");
    // With a trailing slash nothing follows the last separator, so the leaf is empty.
    EXPECT_EQ(FolderLeaf("Casas/"), "");
    // The channels rise in some places and fall in others, and their halves end in .5, so
    // truncation would show up as 127 or 10. Alpha is blended like the rest.
    const Color a{0, 10, 255, 255}, b{255, 11, 0, 0};
    const Color half = Blend(a, b, 0.5f);
    EXPECT_EQ(half.r, 128);  // 127.5 rounds away from zero
    EXPECT_EQ(half.g, 11);   // 10.5
    EXPECT_EQ(half.b, 128);  // 127.5
    EXPECT_EQ(half.a, 128);
    const Color same = Blend(a, b, 0.0f);
    EXPECT_EQ(same.r, 0);
    EXPECT_EQ(same.b, 255);
}

}  // namespace
}  // namespace quorin::editor
