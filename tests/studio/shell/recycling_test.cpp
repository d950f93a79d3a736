// Library content to the trash: folders only once no package is left in them
// (a folder that cannot be read whole is refused too), the selected assets'
// package folders with the favourites and recents pruned, and the four-part
// report. The trash is a private freedesktop trash under XDG_DATA_HOME.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "asset_pipeline/asset_library.h"
#include "core/scene/scene.h"
#include "studio/map_editor.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;
namespace fs = std::filesystem;

#ifdef _WIN32
// The status messages name the platform's trash, so the expected texts below are built around this
// string and the same checks run on both platforms.
const std::string kTrash = "Lixeira do Windows";
#else
const std::string kTrash = "Lixeira do Linux";
#endif

// Returns the whole file untranslated, which the exact comparisons with "\n" below need. A file
// that cannot be opened gives an empty string, so a missing file shows up as a failed comparison.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RecyclingTest : public ::testing::Test {
protected:
    RecyclingTest() : data("XDG_DATA_HOME", (dir / "dados").string()) {
        root = dir / "projeto";
        library = root / "assets" / "biblioteca";
        fs::create_directories(library);
        assets.SetFolders(library, root / "assets" / "arvores", root);
    }
    // A package folder with its manifest; its catalogue entry when `listed`.
    fs::path Package(const std::string& folder, const std::string& id, bool listed = true) {
        // The id serves both as the last folder name and as the manifest's id, and the folder may
        // be nested, as in "A/B". With `listed` false the package exists on disk alone and
        // `assets.entries` is left as it was.
        const fs::path path = library / folder / id;
        fs::create_directories(path);
        std::ofstream(path / "asset.quorin") << "id=" << id << "\n";
        if (listed) Entry(id, path / "asset.quorin");
        return path;
    }
    // Appends without touching the disk, so the manifest may name a file that does not exist.
    // Tests index `entries` by position, so the order of these calls matters.
    void Entry(const std::string& id, const fs::path& manifest) {
        qc::SceneAsset entry;
        entry.id = id;
        entry.name = "Pacote " + id;
        entry.manifestPath = manifest;
        assets.entries.push_back(std::move(entry));
    }
    // In the freedesktop layout the trashed item lies under "files" and the record of its origin
    // under "info".
    fs::path TrashFiles() const { return dir / "dados" / "Trash" / "files"; }
    fs::path TrashInfo() const { return dir / "dados" / "Trash" / "info"; }

    // The constructor builds `data` from `dir`, so `dir` has to be declared first. Destruction
    // runs in reverse, so the directory outlives everything declared after it.
    quorin::test::TempDir dir;
    quorin::test::ScopedEnv data;
    fs::path root, library;
    qc::AssetLibrary assets;
    MapEditor editor;
};

TEST_F(RecyclingTest, FolderWithPackagesIsRefused) {
    // Both packages sit two levels below A, so the 2 in the message shows that the count reaches
    // into sub-folders.
    Package("A/B", "um", false);
    Package("A/B", "dois", false);
    assets.ScanFolders();
    editor.RecycleFolder(assets, "A");
    EXPECT_EQ(editor.status, "A pasta A tem 2 pacotes: mova ou mande para a Lixeira antes.");
    EXPECT_TRUE(fs::exists(library / "A" / "B" / "um" / "asset.quorin"));
    // A marker text: if it survives the next call, an empty folder name was ignored without any
    // message.
    editor.status = "x";
    editor.RecycleFolder(assets, "");
    EXPECT_EQ(editor.status, "x");
}

TEST_F(RecyclingTest, EmptyFolderGoesAndTheCategoryFollows) {
    struct Case {
        std::string selected;  // category selected before; "#1" for the favourites
        std::string after;     // category selected after, by name
    };
    const Case cases[] = {
        {"A/B", "Todos"},
        {"C", "C"},
        {"A2", "A2"},
        {"#1", "Favoritos"},
    };
    for (const Case& c : cases) {
        // Runs every round because the round before moved A away.
        for (const char* f : {"A/B", "A2", "C", "D"}) fs::create_directories(library / f);
        // A plain file does not count as a package, so A still qualifies although it is not empty
        // on disk.
        std::ofstream(library / "A" / "B" / "nota.txt") << "sem pacote";
        assets.ScanFolders();
        std::vector<std::string> list = editor.CategoryList(assets);
        if (c.selected == "#1") {
            editor.library.category = 1;
        } else {
            editor.SelectCategory(assets, c.selected);
        }
        // Confirms the starting selection by name; otherwise the check after recycling could pass
        // without the intended case having been set up.
        ASSERT_EQ(list[static_cast<std::size_t>(editor.library.category)],
                  c.selected == "#1" ? "Favoritos" : c.selected);
        // A non-zero start makes the reset visible when the selected category disappears.
        editor.libraryFilters.scroll = 120.0f;
        editor.RecycleFolder(assets, "A");
        EXPECT_EQ(editor.status, "Pasta A enviada para a " + kTrash + ".") << c.selected;
        EXPECT_FALSE(fs::exists(library / "A"));
        // `category` is an index into this list, which changes with the folders, so the list is
        // fetched again and the bound checked before indexing.
        list = editor.CategoryList(assets);
        ASSERT_LT(editor.library.category, static_cast<int>(list.size()));
        EXPECT_EQ(list[static_cast<std::size_t>(editor.library.category)], c.after) << c.selected;
        if (c.selected == "A/B") {
            EXPECT_EQ(editor.libraryFilters.scroll, 0.0f);
        }
        // Empties the trash so that the next round's A does not meet the earlier one under the
        // same name.
        fs::remove_all(TrashFiles());
        fs::remove_all(TrashInfo());
    }
}

TEST_F(RecyclingTest, FolderGoesToTheFreedesktopTrashAndComesBack) {
    fs::create_directories(library / "Pedras" / "vazia");
    std::ofstream(library / "Pedras" / "leia.txt") << "pedras";
    assets.ScanFolders();
    editor.RecycleFolder(assets, "Pedras");
    ASSERT_EQ(editor.status, "Pasta Pedras enviada para a " + kTrash + ".");
#ifndef _WIN32
    const fs::path info = TrashInfo() / "Pedras.trashinfo";
    ASSERT_TRUE(fs::exists(info));
    const std::string record = Read(info);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(record.rfind("[Trash Info]\nPath=", 0), 0u);
    // The 5 skips "Path=" itself; the value runs up to the next line break.
    const std::size_t start = record.find("Path=") + 5;
    const std::string recorded = record.substr(start, record.find('\n', start) - start);
    EXPECT_EQ(recorded, (library / "Pedras").string());
    EXPECT_NE(record.find("DeletionDate="), std::string::npos);
    // Restoring: the item moves back to where the record says it came from.
    fs::rename(TrashFiles() / "Pedras", recorded);
    fs::remove(info);
    EXPECT_EQ(Read(library / "Pedras" / "leia.txt"), "pedras");
#endif
}

#ifndef _WIN32
// A folder whose walk fails part way (here no descriptor is left to open its
// sub-folders) could hide packages: it is refused and nothing moves.
TEST_F(RecyclingTest, FolderThatCannotBeWalkedIsRefused) {
    Package("Fundo/mais/embaixo", "escondido", false);
    assets.ScanFolders();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // `dup` returns the lowest free descriptor number, and closing it at once frees that number
    // again.
    const int lowest = dup(0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    // Room for the folder itself and nothing below it.
    rlimit tight = saved;
    // The limit is one above the highest number allowed: if `lowest` is 7, a limit of 8 leaves
    // descriptor 7 and no other. Only the soft limit drops, so it can be raised again.
    tight.rlim_cur = static_cast<rlim_t>(lowest) + 1;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    editor.RecycleFolder(assets, "Fundo");
    // The limit holds for the whole process, so it is put back before the results are checked.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(editor.status, "Não foi possível ler toda a pasta Fundo: uma parte dela não pôde "
                             "ser aberta, então ela não foi para a " + kTrash + ".");
    EXPECT_TRUE(fs::exists(library / "Fundo" / "mais" / "embaixo" / "escondido" / "asset.quorin"));
    EXPECT_FALSE(fs::exists(TrashFiles() / "Fundo"));
}
#endif

TEST_F(RecyclingTest, SelectedAssetsGoAndListsArePruned) {
    for (const char* id : {"pedra", "arvore", "banco"}) Package("Natureza", id);
    // A package outside the library (it comes with the game) is kept.
    const fs::path game = root / "jogo" / "tocha";
    fs::create_directories(game);
    std::ofstream(game / "asset.quorin") << "id=tocha\n";
    Entry("tocha", game / "asset.quorin");
    editor.library.favouritesPath = root / "maps" / "assets-favoritos.settings";
    editor.library.recentPath = root / "maps" / "assets-recentes.settings";
    fs::create_directories(root / "maps");
    // "x\"y" has no catalogue entry and must survive the pruning; its quote also exercises the
    // escaping in the saved file.
    editor.library.favourites = {"tocha", "pedra", "x\"y"};
    editor.library.recent = {"outro"};
    // "sumiu" has no entry and appears in no part of the report: of five ids, three are moved and
    // one is kept as the game's.
    editor.library.selected = {"pedra", "arvore", "banco", "tocha", "sumiu"};
    editor.librarySelecting = true;
    qc::Scene scene;
    for (int id : {1, 2}) {
        qc::SceneObject o;
        o.id = id;
        o.asset = "pedra";
        scene.objects.push_back(o);
    }
    editor.RecycleSelectedAssets(assets, scene);
    EXPECT_EQ(editor.status, "3 assets foram para a " + kTrash +
                                 ". 2 colocações neste mapa ficaram como marcador de asset "
                                 "ausente. 1 é do jogo e ficou.");
    for (const char* id : {"pedra", "arvore", "banco"}) {
        EXPECT_FALSE(fs::exists(library / "Natureza" / id)) << id;
#ifndef _WIN32
        EXPECT_TRUE(fs::exists(TrashFiles() / id)) << id;
#endif
    }
    EXPECT_TRUE(fs::exists(game));
    // Entries follow the order of creation: pedra is 0 and tocha, added last, is 3.
    EXPECT_TRUE(assets.entries[0].retired);
    EXPECT_FALSE(assets.entries[3].retired);
    EXPECT_EQ(editor.library.favourites, (std::vector<std::string>{"tocha", "x\"y"}));
    EXPECT_EQ(Read(editor.library.favouritesPath), "QUORIN_FAVORITES_1\n\"tocha\"\n\"x\\\"y\"\n");
    EXPECT_FALSE(fs::exists(editor.library.recentPath)) << "the recents did not change";
    EXPECT_TRUE(editor.library.selected.empty());
    EXPECT_FALSE(editor.librarySelecting);
    EXPECT_TRUE(editor.syncRequested);
    // The placements stay in the scene; only the report mentions them.
    EXPECT_EQ(scene.objects.size(), 2u);
}

TEST_F(RecyclingTest, FailuresAndGameAssetsAreReported) {
    for (const char* id : {"a", "b", "c", "d", "e"}) Package("P", id);
    // Two packages whose folders are already gone cannot be moved.
    fs::remove_all(library / "P" / "b");
    fs::remove_all(library / "P" / "d");
    editor.library.recent = {"a", "b", "c"};
    // With the file marked unreadable, the recents are still pruned in memory, and the report says
    // that this holds for the session only.
    editor.library.recentReadable = false;
    editor.library.recentPath = root / "assets-recentes.settings";
    editor.library.selected = {"a", "b", "c", "d", "e"};
    editor.RecycleSelectedAssets(assets, qc::Scene{});
    const std::string& status = editor.status;
    // Only the first failure, b, is named, and d is covered by "(e mais 1)". The reason after
    // "Pacote b: " is not fixed here, so the text is matched on either side of it.
    EXPECT_EQ(status.rfind("3 assets foram para a " + kTrash + ". Não foram: Pacote b: ", 0), 0u)
        << status;
    EXPECT_NE(status.find(" (e mais 1) Vale só nesta sessão: o arquivo assets-recentes.settings "
                          "não pôde ser lido."),
              std::string::npos)
        << status;
    // a and c were moved and leave the list; b failed, so it stays and its entry is not retired.
    EXPECT_EQ(editor.library.recent, (std::vector<std::string>{"b"}));
    EXPECT_FALSE(assets.entries[1].retired);
    EXPECT_TRUE(assets.entries[4].retired);

    // Only game assets: nothing recycled, nothing deleted.
    const fs::path game = root / "jogo" / "g";
    fs::create_directories(game);
    Entry("g1", game / "asset.quorin");
    Entry("g2", game / "asset.quorin");
    editor.library.selected = {"g1", "g2"};
    // Cleared so that the check below reflects the second call alone.
    editor.syncRequested = false;
    editor.RecycleSelectedAssets(assets, qc::Scene{});
    EXPECT_EQ(editor.status, "0 assets foram para a " + kTrash + ". 2 são do jogo e ficaram.");
    EXPECT_FALSE(editor.syncRequested);
    EXPECT_TRUE(fs::exists(game));
}

}  // namespace
}  // namespace quorin::editor
