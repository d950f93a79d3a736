// The favourite and recent assets kept per project: strict files, a refused
// file never rewritten during the run, the 256 and 16 limits and every notice
// about them on the status line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "studio/documents/item_list.h"
#include "tests/studio/library_fixture.h"
#include "tests/support/fifo_files.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
using test_library::LibraryWorld;

// Binary mode keeps each "\n" as one byte on every platform, so the later comparisons are byte for
// byte. The stream closes on return, before the editor opens the file.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds a list file: the tag line, then one quoted id per line. Items(tag, 2) gives the tag, "a0"
// and "a1"; `first` shifts the numbers. The ids are distinct, so only the count can decide whether
// the file is accepted.
std::string Items(const char* tag, int count, int first = 0) {
    std::string text = std::string(tag) + "\n";
    for (int i = 0; i < count; ++i) text += "\"a" + std::to_string(first + i) + "\"\n";
    return text;
}

// Begins with a space because it is joined straight after a file name.
const char* const kRefused =
    " não pôde ser lido; o arquivo ficou como estava e nada será gravado nele nesta sessão.";

// One bad item refuses the whole file: a repeated id, an empty id or a 257th id leaves no
// favourites at all, not the good ones before it. The accepted first case also has a blank line
// and an escaped quote. No recents file is written here, and its absence does not count as a
// failure, so the result depends on the favourites alone.
TEST(AssetLists, RefusedFavouriteFilesAreLeftAloneAndNeverWritten) {
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"earlier product word", "TESKA_FAVORITES_1\n\"pedra\"\n\n\"ar\\\"vore\"\n", true},
        {"other header", "QUORIN_RECENT_1\n\"pedra\"\n", false},
        {"257 ids", Items("QUORIN_FAVORITES_1", 257), false},
        {"256 ids", Items("QUORIN_FAVORITES_1", 256), true},
        {"repeated id", "QUORIN_FAVORITES_1\n\"a\"\n\"a\"\n", false},
        {"empty item", "QUORIN_FAVORITES_1\n\"\"\n", false},
    };
    for (const Case& c : cases) {
        LibraryWorld w;
        const fs::path maps = w.dir / "maps";
        fs::create_directories(maps);
        const fs::path file = maps / "assets-favoritos.settings";
        WriteFile(file, c.text);
        // Text already on the status line must survive: the notice is appended to it, and a good
        // file adds nothing.
        w.editor.status = "Pronto.";
        EXPECT_EQ(w.editor.LoadAssetLists(maps), c.accepted) << c.what;
        EXPECT_EQ(w.editor.library.favouritesReadable, c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_FALSE(w.editor.library.favourites.empty()) << c.what;
            EXPECT_EQ(w.editor.status, "Pronto.") << c.what;
            continue;
        }
        EXPECT_TRUE(w.editor.library.favourites.empty()) << c.what;
        EXPECT_EQ(w.editor.status, std::string("Pronto. assets-favoritos.settings") + kRefused)
            << c.what;
        // Starring works in memory; the file keeps its bytes.
        w.editor.ToggleFavorite("pedra");
        EXPECT_EQ(w.editor.status,
                  "Nos favoritos: a pasta Favoritos da biblioteca o mostra. Vale só nesta sessão: "
                  "o arquivo assets-favoritos.settings não pôde ser lido.");
        EXPECT_EQ(w.editor.library.favourites, std::vector<std::string>{"pedra"});
        EXPECT_EQ(ReadFile(file), c.text) << c.what;
    }
}

// Each refused file appends its own sentence, so neither hides the other. Every notice brings its
// own leading space, which is why the text starts with one even when the status was empty.
TEST(AssetLists, BothRefusedFilesAreNamedFavouritesFirst) {
    LibraryWorld w;
    const fs::path maps = w.dir / "maps";
    fs::create_directories(maps);
    WriteFile(maps / "assets-favoritos.settings", "lixo\n");
    WriteFile(maps / "assets-recentes.settings", "lixo\n");
    w.editor.status = "";
    EXPECT_FALSE(w.editor.LoadAssetLists(maps));
    EXPECT_EQ(w.editor.status, std::string(" assets-favoritos.settings") + kRefused +
                                   " assets-recentes.settings" + kRefused);
}

#ifndef _WIN32
// Read at start: a FIFO in a list's place does not hold the editor, is named
// on the status line and is never written over, however the lists change.
TEST(AssetLists, AFifoInAListsPlaceIsNamedAndNeverWritten) {
    LibraryWorld w;
    const fs::path maps = w.dir / "maps";
    const fs::path file = maps / "assets-favoritos.settings";
    ASSERT_TRUE(quorin::test::MakeFifo(file));
    w.editor.status = "Pronto.";
    // Starts as true, so the check below passes only if the call really returned false.
    bool loaded = true;
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang here. The helper is given the call as a lambda to see that it returns.
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        file, [&] { return w.editor.LoadAssetLists(maps); }, loaded))
        << "the start waited on the FIFO";
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(w.editor.library.favouritesReadable);
    // The two lists are judged apart: the recents file is merely absent, so it stays usable
    // although the favourites were refused.
    EXPECT_TRUE(w.editor.library.recentReadable);
    EXPECT_EQ(w.editor.status, std::string("Pronto. assets-favoritos.settings") + kRefused +
                                   " O assets-favoritos.settings não é um arquivo comum (é uma "
                                   "pasta, um canal ou um dispositivo) e não foi lido.");
    w.editor.ToggleFavorite("pedra");
    EXPECT_EQ(w.editor.library.favourites, std::vector<std::string>{"pedra"});
    // Asks for the type without opening the path. A write that replaced the FIFO with a regular
    // file would show here.
    EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::fifo);
}
#endif

TEST(AssetLists, FavouritesToggleFillAndStore) {
    LibraryWorld w;
    const fs::path maps = w.dir / "maps";
    fs::create_directories(maps);
    // Loading also tells the editor where to store the lists, so it has to come before the toggles
    // for anything to reach the disk. It creates no file by itself.
    EXPECT_TRUE(w.editor.LoadAssetLists(maps));  // both absent: empty and writable
    const fs::path file = maps / "assets-favoritos.settings";
    EXPECT_FALSE(fs::exists(file));

    // Holds a quote and a backslash, the characters that must be escaped on writing and restored
    // on reading.
    const std::string odd = "aspas\"e\\barra";
    w.editor.ToggleFavorite(odd);
    EXPECT_EQ(w.editor.status, "Nos favoritos: a pasta Favoritos da biblioteca o mostra.");
    // A reload reads back the same id.
    MapEditor again;
    EXPECT_TRUE(again.LoadAssetLists(maps));
    EXPECT_EQ(again.library.favourites, std::vector<std::string>{odd});

    w.editor.ToggleFavorite(odd);
    EXPECT_EQ(w.editor.status, "Tirado dos favoritos.");
    // Taking out the last favourite leaves a file with only its header, which loads again as an
    // empty list.
    EXPECT_EQ(ReadFile(file), "QUORIN_FAVORITES_1\n");

    // Full at 256: refused and nothing stored.
    for (int i = 0; i < 256; ++i) w.editor.library.favourites.push_back("f" + std::to_string(i));
    // The 256 ids went straight into memory, so the file still holds only the header. Any store
    // made by the refused toggle would change it.
    const std::string before = ReadFile(file);
    w.editor.ToggleFavorite("outro");
    EXPECT_EQ(w.editor.status, "Favoritos cheios: tire um antes de pôr outro.");
    EXPECT_EQ(w.editor.library.favourites.size(), 256u);
    EXPECT_EQ(ReadFile(file), before);
    w.editor.ToggleFavorite("f3");  // removing one makes room
    // Removing "f3" left 255, so this id fits as the 256th and goes to the end of the list.
    w.editor.ToggleFavorite("outro");
    EXPECT_EQ(w.editor.library.favourites.back(), "outro");
}

// With 254 held, only n1 and n2 of the five fit, so the notice counts 2 and adds that the list is
// full. Ids that are already favourites are neither added again nor counted: {a0, a1} gives 0 and
// {a0, novo} gives 1, with the singular text.
TEST(AssetLists, MovingTheSelectionToFavourites) {
    struct Case {
        int held;
        std::vector<std::string> selection;
        std::string status;
        std::size_t after;
    };
    const Case cases[] = {
        {254,
         {"n1", "n2", "n3", "n4", "n5"},
         "2 assets nos favoritos. Os favoritos encheram: tire algum antes de pôr outros.",
         256},
        {2, {"a0", "a1"}, "0 assets nos favoritos.", 2},
        {2, {"a0", "novo"}, "1 asset nos favoritos.", 3},
    };
    for (const Case& c : cases) {
        LibraryWorld w;
        const fs::path maps = w.dir / "maps";
        fs::create_directories(maps);
        // Sets the path that the store uses; without it the file read at the end would not exist.
        w.editor.LoadAssetLists(maps);
        for (int i = 0; i < c.held; ++i)
            w.editor.library.favourites.push_back("a" + std::to_string(i));
        w.editor.library.selected = c.selection;
        w.editor.FavoriteSelectedAssets(w.context());
        EXPECT_EQ(w.editor.status, c.status);
        EXPECT_EQ(w.editor.library.favourites.size(), c.after);
        // Stored even when nothing was added.
        EXPECT_EQ(ReadFile(maps / "assets-favoritos.settings"),
                  WriteItemList(kFavoritesTag, w.editor.library.favourites));
    }
}

TEST(AssetLists, WithoutLoadingNothingIsWrittenOrSaid) {
    // The automation modes never load the lists: the paths stay empty.
    LibraryWorld w;
    w.Add({.id = "pedra"});
    w.editor.ToggleFavorite("pedra");
    // The plain notice, without the words about this session only: those belong to a refused file,
    // not to a list that was never loaded.
    EXPECT_EQ(w.editor.status, "Nos favoritos: a pasta Favoritos da biblioteca o mostra.");
    // A pick changes the recents, the other list that could be stored; the "maps" folder must not
    // appear for it either.
    w.editor.PickAsset(w.context(), 0);
    EXPECT_EQ(w.editor.library.recent, std::vector<std::string>{"pedra"});
    EXPECT_FALSE(fs::exists(w.dir / "maps"));
}

}  // namespace
}  // namespace quorin::editor
