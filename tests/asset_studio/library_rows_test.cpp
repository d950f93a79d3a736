// The library list without a window: which rows the catalogue, the loose
// packages, the search and the collapsed groups give, in which order and at
// which heights; the key that skips the work and the listing counter in it;
// the working folder's filtered files, size texts and the loading header.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_studio/asset_editor.h"
#include "tests/asset_studio/studio_fixtures.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;

struct Package {
    const char* id;
    const char* name;
    const char* folder;
};

// A row as text: kind, then the index or the header text and count, then y.
std::string Describe(const AssetEditor::LibraryRow& r) {
    std::string s = std::to_string(r.kind);
    if (r.kind == 1 || r.kind == 3) s += ":" + r.text + "(" + std::to_string(r.count) + ")";
    if (r.kind == 2 || r.kind == 4) s += ":" + std::to_string(r.index);
    return s + "@" + std::to_string(static_cast<int>(r.y));
}

class LibraryRowsTest : public ::testing::Test {
protected:
    AssetEditor editor;

    void Catalogue(const std::vector<Package>& packages) {
        for (const Package& p : packages) {
            core::SceneAsset e;
            e.id = p.id;
            e.name = p.name;
            e.category = p.folder;
            e.manifestPath = fs::path("biblioteca") / p.id / "asset.quorin";
            editor.library.entries.push_back(std::move(e));
        }
        ++editor.library.revision;
    }

    void Loose(const std::vector<std::string>& names) {
        std::vector<core::LibraryPackage> found;
        for (const std::string& n : names) {
            core::LibraryPackage p;
            p.folder = fs::path("/biblioteca/soltos") / n;
            p.name = n;
            p.library_folder = "fora";
            p.has_manifest = true;
            found.push_back(std::move(p));
        }
        editor.controller.KeepLoose(std::move(found));
    }

    std::vector<std::string> Rows(const std::string& search) {
        editor.librarySearch = search;
        editor.RebuildLibraryRows();
        std::vector<std::string> out;
        for (const auto& r : editor.libraryRows) out.push_back(Describe(r));
        return out;
    }
};

using Texts = std::vector<std::string>;

TEST_F(LibraryRowsTest, EmptyListsGiveOneRowOfTheirHeight) {
    EXPECT_EQ(Rows(""), (Texts{"6@0"}));
    EXPECT_EQ(editor.libraryRows[0].height, 64.0f);
    EXPECT_EQ(editor.libraryContentHeight, 72.0f);
    // An open source with an empty catalogue: the source row alone.
    editor.session.sources = {"caixa.obj"};
    EXPECT_EQ(Rows(""), (Texts{"0@0"}));
    EXPECT_EQ(editor.libraryRows[0].height, 44.0f);
    EXPECT_EQ(editor.libraryContentHeight, 52.0f);
    // A search that finds nothing still shows the source, and no empty row.
    EXPECT_EQ(Rows("xyz"), (Texts{"0@0"}));
}

TEST_F(LibraryRowsTest, SearchFoldsAsciiOnlyAndLeavesIdsAsStored) {
    Catalogue({{"arvore_grande", "Árvore grande", "Plantas"},
               {"CasaAzul", "Telhado", "obras"},
               {"poste", "Poste", "Rua/Luzes"}});
    const std::vector<std::pair<std::string, Texts>> cases = {
        {"", {"1:obras(1)@0", "2:1@26", "1:Plantas(1)@70", "2:0@96", "1:Rua/Luzes(1)@140",
              "2:2@166"}},
        // The capital accent keeps its bytes: neither "á" nor "a" finds "Á".
        {"árvore", {"6@0"}},
        {"arvore grande", {"6@0"}},
        {"rvore", {"1:Plantas(1)@0", "2:0@26"}},
        {"RVORE", {"1:Plantas(1)@0", "2:0@26"}},
        // The id as stored: the search is folded, the id is not.
        {"arvore_g", {"1:Plantas(1)@0", "2:0@26"}},
        {"CasaAzul", {"6@0"}},
        {"casaazul", {"6@0"}},
        {"TELHADO", {"1:obras(1)@0", "2:1@26"}},
        // The folder, folded.
        {"luzes", {"1:Rua/Luzes(1)@0", "2:2@26"}},
    };
    for (const auto& [search, rows] : cases) EXPECT_EQ(Rows(search), rows) << search;
}

TEST_F(LibraryRowsTest, FoldersDifferingInCaseSortTogetherAndHeadTheirOwnRuns) {
    Catalogue({{"c", "c", "Casas"},
               {"b", "b", "casas"},
               {"a", "a", "Casas"},
               {"raiz", "Raiz", ""},
               {"a2", "A", "Casas"},
               {"velha", "Velha", "Casas"}});
    editor.library.entries[5].retired = true;
    editor.library.entries.push_back(core::SceneAsset{});  // no package on disk
    // Names fold too: "a" and "A" tie and keep their catalogue order.
    EXPECT_EQ(Rows(""), (Texts{"1:(1)@0", "2:3@26", "1:Casas(2)@70", "2:2@96", "2:4@140",
                              "1:casas(1)@184", "2:1@210", "1:Casas(1)@254", "2:0@280"}));
    EXPECT_EQ(editor.libraryContentHeight, 332.0f);
}

TEST_F(LibraryRowsTest, PackageRowsFollowTheLibraryOrder) {
    // Folders and names that differ in case, share prefixes and repeat.
    const char* folders[] = {"Obras", "obras", "obras/Bloco", "", "Ob", "ÁRVORES", "árvores"};
    const char* names[] = {"Casa", "casa", "Ca", "Casas", "Árvore", "árvore", "b", "B"};
    std::uint32_t seed = 7;
    LibraryOrder order;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1664525u + 1013904223u;
        core::SceneAsset e;
        e.id = "p" + std::to_string(i);
        e.category = folders[(seed >> 8) % 7];
        e.name = names[(seed >> 16) % 8];
        e.manifestPath = "biblioteca/" + e.id + "/asset.quorin";
        order.folders.push_back(Lower(e.category));
        order.names.push_back(Lower(e.name));
        editor.library.entries.push_back(std::move(e));
    }
    std::vector<int> expected(300);
    for (int i = 0; i < 300; ++i) expected[static_cast<std::size_t>(i)] = i;
    std::sort(expected.begin(), expected.end(), order);
    editor.RebuildLibraryRows();
    std::vector<int> shown;
    for (const auto& r : editor.libraryRows) {
        if (r.kind == 2) shown.push_back(r.index);
    }
    EXPECT_EQ(shown, expected);
}

TEST_F(LibraryRowsTest, CollapsedGroupsOpenWhileSearchingAndOutsideKeepsItsOrder) {
    Catalogue({{"casa", "Casa", "obras"}, {"ponte", "Ponte", "obras"}});
    Loose({"Zeta", "alfa", "Beta"});
    EXPECT_EQ(Rows(""), (Texts{"1:obras(2)@0", "2:0@26", "2:1@70", "3:Fora do catálogo(3)@114",
                              "4:0@140", "4:1@184", "4:2@228"}));
    editor.collapsedFolders = {"obras", "Fora do catálogo"};
    EXPECT_EQ(Rows(""), (Texts{"1:obras(2)@0", "3:Fora do catálogo(3)@26"}));
    EXPECT_EQ(editor.libraryContentHeight, 60.0f);
    // Any search opens every group without touching the set.
    EXPECT_EQ(Rows("e"), (Texts{"1:obras(1)@0", "2:1@26", "3:Fora do catálogo(2)@70", "4:0@96",
                               "4:2@140"}));
    EXPECT_EQ(editor.collapsedFolders.size(), 2u);
    EXPECT_EQ(Rows(""), (Texts{"1:obras(2)@0", "3:Fora do catálogo(3)@26"}));
    // The loose search reads name and folder text.
    EXPECT_EQ(Rows("FORA"), (Texts{"3:Fora do catálogo(3)@0", "4:0@26", "4:1@70", "4:2@114"}));
}

TEST_F(LibraryRowsTest, TheKeySkipsUnchangedListsAndTheListingCounterRebuilds) {
    Catalogue({{"casa", "Casa", ""}});
    Loose({"Um", "Dois"});
    const Texts first = Rows("");
    const std::string key = editor.libraryRowsKey;
    // Unchanged key: nothing is rebuilt.
    editor.libraryRows.clear();
    editor.RebuildLibraryRows();
    EXPECT_TRUE(editor.libraryRows.empty());
    // Letter case alone rebuilds, to the same rows.
    EXPECT_EQ(Rows("CASA"), Rows("casa"));
    EXPECT_NE(editor.libraryRowsKey, key);
    // A rescan that swaps the loose packages for as many others shows the new ones.
    EXPECT_EQ(Rows("um"), (Texts{"3:Fora do catálogo(1)@0", "4:0@26"}));
    Loose({"Tres", "Quatro"});
    EXPECT_EQ(Rows("um"), (Texts{"6@0"}));
    EXPECT_EQ(Rows("tres"), (Texts{"3:Fora do catálogo(1)@0", "4:0@26"}));
    // A collapsed group is part of the key.
    editor.collapsedFolders.insert("");
    EXPECT_NE(Rows(""), first);
}

TEST_F(LibraryRowsTest, DownAndUpWalkThePackageRowsInRowOrder) {
    Catalogue({{"z", "Zebra", "b"}, {"a", "Abelha", "b"}, {"m", "Mesa", "a"}});
    editor.dock.Add("biblioteca", "Biblioteca", 42, tk::Region::Left, true);
    UI ui;
    const auto key = [&](int code) {
        AssetEditor::Input input;
        input.pressed = {code};
        editor.Update(ui, &input);
    };
    constexpr int kDown = 264, kUp = 265;
    key(kDown);
    EXPECT_EQ(editor.selected, 2);  // folder "a" first
    key(kDown);
    EXPECT_EQ(editor.selected, 1);
    key(kDown);
    key(kDown);
    EXPECT_EQ(editor.selected, 0);  // clamped at the end
    key(kUp);
    EXPECT_EQ(editor.selected, 1);
    EXPECT_TRUE(editor.userChose);
}

TEST(LibraryPanelTexts, SizesAndTheLoadingHeader) {
    const std::vector<std::pair<std::uint64_t, std::string>> sizes = {
        {0, "0 KB"},           {1, "1 KB"},           {1024, "1 KB"},
        {1025, "2 KB"},        {1048575, "1024 KB"},  {1048576, "1,00 MB"},
        {1572864, "1,50 MB"},  {5767168000ULL, "5500,00 MB"},
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(FileSizeText(bytes), text) << bytes;

    struct Case {
        int r, t;
        bool photos;
        const char* label;
        float fraction;
    };
    const Case cases[] = {
        {3, 10, false, "Carregando a biblioteca: 7 de 10", 0.7f},
        // Requests joined after the count was taken: clamped, never negative.
        {15, 10, false, "Carregando a biblioteca: 0 de 10", 0.0f},
        {0, 0, false, "Carregando a biblioteca: 1 de 1", 1.0f},
        {1, 5, true, "Carregando 1 modelo", -1.0f},
        {4, 5, true, "Carregando 4 modelos", -1.0f},
    };
    for (const Case& c : cases) {
        const LoadingHeader h = LibraryLoadingHeader(c.r, c.t, c.photos);
        EXPECT_EQ(h.label, c.label);
        EXPECT_FLOAT_EQ(h.fraction, c.fraction) << c.label;
    }
    EXPECT_EQ(Lower("Árvore CASA ç"), "Árvore casa ç");
}

TEST(SourcesFilter, MatchesRelativeNamesFoldedAndFollowsEveryListing) {
    test::TempDir dir;
    const fs::path folder = dir.Path() / "trabalho";
    test::WriteFileBytes(folder / "Modelos" / "Casa.glb", "x");
    test::WriteFileBytes(folder / "pedra.PNG", "x");
    test::WriteFileBytes(folder / "b.obj", "x");
    AssetEditor editor;
    editor.controller.source_folder = folder;
    editor.controller.RefreshFolder();
    ASSERT_EQ(editor.controller.source_files.size(), 3u);
    // Sorted by relative text: "Modelos/Casa.glb", "b.obj", "pedra.PNG".
    const std::vector<std::pair<std::string, std::vector<int>>> cases = {
        {"", {0, 1, 2}}, {"casa", {0}}, {"MODELOS/", {0}}, {"png", {2}}, {".", {0, 1, 2}},
        {"ç", {}},
    };
    for (const auto& [filter, rows] : cases) {
        editor.sourcesSearch = filter;
        editor.RefilterSources();
        EXPECT_EQ(editor.sourceRows, rows) << filter;
    }
    // Files swapped for as many others: the next listing shows the new names.
    editor.sourcesSearch = "b.obj";
    editor.RefilterSources();
    EXPECT_EQ(editor.sourceRows, (std::vector<int>{1}));
    fs::remove(folder / "b.obj");
    test::WriteFileBytes(folder / "c.obj", "x");
    editor.controller.RefreshFolder();
    ASSERT_EQ(editor.controller.source_files.size(), 3u);
    editor.RefilterSources();
    EXPECT_TRUE(editor.sourceRows.empty());
}

}  // namespace
}  // namespace quorin::editor
