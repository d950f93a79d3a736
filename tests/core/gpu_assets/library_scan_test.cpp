/*
 * Checks the rules that pick out library folders and the walk that finds the packages among them.
 * Patterns are tried first on bare strings, then loaded from a settings file into two lists, and
 * those lists are asked about folder keys. Keys are folder paths relative to the library root,
 * derived from manifest paths. The scan tests build trees in a temporary folder and compare what
 * the walk returns, also for links, closed folders and overlong paths.
 */
#include "core/gpu_assets/library_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

// Callers do not create the folder first, so the write has to make the missing parents. A failed
// ASSERT_TRUE leaves only this helper, not the calling test.
void Package(const fs::path& folder) {
    ASSERT_TRUE(WriteFileBytes(folder / kPackageManifestName, "QUORIN_ASSET_1\n"));
}

// One star stops at a slash and two stars cross it. A name with neither star nor slash also
// matches as the last component of a longer key. Letter case is ignored, and a question mark is no
// wildcard.
TEST(LibraryPattern, GlobAndPlainNames) {
    struct Case {
        const char* pattern;
        const char* key;
        bool matches;
    };
    const Case cases[] = {
        {"*", "pedras", true},
        {"*", "pedras/grandes", false},
        {"pedras/*", "pedras/grandes", true},
        {"pedras/*", "pedras/grandes/x", false},
        {"**/teste", "teste", true},
        {"**/teste", "a/b/teste", true},
        // "**/" stands for nothing or whole leading components, never part of a name.
        {"**/teste", "velhoteste", false},
        {"**/teste", "a/velhoteste", false},
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "a/xb", false},
        {"arvores/**", "arvores/pinheiro/alto", true},
        {"**", "a/b", true},
        {"a**z", "a/b/z", true},
        {"*/*", "a/b", true},
        {"*/*", "a", false},
        {"rascunho", "arvores/rascunho", true},
        {"rascunho", "rascunhos", false},
        {"rascunho", "rascunho", true},
        {"Arvores/*", "arvores/pinheiro", true},
        {"RASCUNHO", "x/rascunho", true},
        {"?", "a", false},
        {"a*", "a", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LibraryPatternMatches(c.pattern, c.key), c.matches)
            << c.pattern << " against " << c.key;
    }
}

// A matcher that tried every way of splitting the key among 200 stars would not finish. The first
// key has no b and must fail; the second fits once the stars absorb the 3,800 spare letters.
TEST(LibraryPattern, ManyStarsStayFast) {
    const std::string key(4000, 'a');
    std::string pattern;
    for (int i = 0; i < 200; ++i) pattern += "**a";
    pattern += "b";
    EXPECT_FALSE(LibraryPatternMatches(pattern, key));
    EXPECT_TRUE(LibraryPatternMatches(pattern, key + "b"));
}

// One settings text and its expected result. On failure both lists are expected empty, even when
// earlier lines held valid rules.
struct LoadCase {
    const char* name;
    std::string text;
    bool ok;
    std::string errorSuffix;  // after the path
    std::vector<std::string> ignored;
    std::vector<std::string> editorOnly;
};

// Messages count lines from the header as 1, comments and blanks included, so a bad rule after
// both is reported as :4:. Comments are cut before words are counted, which is why "ignorar x#y z"
// gives the pattern x and no complaint about three words.
TEST(LibraryRulesLoad, FilesAndMessages) {
    TempDir dir;
    const fs::path path = dir / "biblioteca.settings";
    const std::string where = path.string();
    const std::vector<LoadCase> cases = {
        {"header only", "QUORIN_BIBLIOTECA_1\n", true, "", {}, {}},
        {"header without newline", "QUORIN_BIBLIOTECA_1", true, "", {}, {}},
        {"comments and blanks",
         "QUORIN_BIBLIOTECA_1\n\n   # so um comentario\nignorar rascunho # velho\n",
         true,
         "",
         {"rascunho"},
         {}},
        {"both rules in order, CR LF",
         "QUORIN_BIBLIOTECA_1\r\nso_editor Ferramentas/*\r\nignorar b\r\n\tignorar\ta\r\n",
         true,
         "",
         {"b", "a"},
         {"Ferramentas/*"}},
        {"hash glued to the pattern", "QUORIN_BIBLIOTECA_1\nignorar x#y z\n", true, "", {"x"}, {}},
        {"empty file", "", false, " nao abre", {}, {}},
        {"trailing blank in header",
         "QUORIN_BIBLIOTECA_1 \nignorar x\n",
         false,
         " nao comeca com QUORIN_BIBLIOTECA_1",
         {},
         {}},
        {"older header",
         "QUORIN_BIBLIOTECA\nignorar x\n",
         false,
         " nao comeca com QUORIN_BIBLIOTECA_1",
         {},
         {}},
        {"rule word alone",
         "QUORIN_BIBLIOTECA_1\nignorar a\nignorar\n",
         false,
         ":3: uma regra e um padrao por linha",
         {},
         {}},
        {"three words",
         "QUORIN_BIBLIOTECA_1\n# x\n\nso_editor a b\n",
         false,
         ":4: uma regra e um padrao por linha",
         {},
         {}},
        {"unknown word",
         "QUORIN_BIBLIOTECA_1\nIGNORAR x\n",
         false,
         ":2: regra desconhecida IGNORAR (use ignorar ou so_editor)",
         {},
         {}},
    };
    for (const LoadCase& c : cases) {
        ASSERT_TRUE(WriteFileBytes(path, c.text));
        // Stale entries go in first, so the comparisons below prove that Load replaces the lists,
        // and empties them when it fails.
        LibraryRules rules;
        rules.ignored = {"antigo"};
        rules.editorOnly = {"antigo"};
        std::string error = "intocado";
        EXPECT_EQ(rules.Load(path, error), c.ok) << c.name;
        EXPECT_EQ(error, c.ok ? std::string("intocado") : where + c.errorSuffix) << c.name;
        EXPECT_EQ(rules.ignored, c.ignored) << c.name;
        EXPECT_EQ(rules.editorOnly, c.editorOnly) << c.name;
    }

    LibraryRules rules;
    std::string error;
    EXPECT_FALSE(rules.Load(dir / "nao_existe.settings", error));
    EXPECT_EQ(error, (dir / "nao_existe.settings").string() + " nao abre");
    EXPECT_FALSE(rules.Ignored("rascunho"));
}

TEST(LibraryRulesLoad, RulesTestFolderKeys) {
    TempDir dir;
    const fs::path path = dir / "biblioteca.settings";
    ASSERT_TRUE(WriteFileBytes(path,
                               "QUORIN_BIBLIOTECA_1\nignorar rascunho\nignorar **/teste\n"
                               "so_editor Ferramentas/*\n"));
    LibraryRules rules;
    std::string error;
    ASSERT_TRUE(rules.Load(path, error)) << error;
    EXPECT_TRUE(rules.Ignored("arvores/rascunho"));
    EXPECT_TRUE(rules.Ignored("a/b/teste"));
    EXPECT_FALSE(rules.Ignored("velhoteste"));
    EXPECT_FALSE(rules.Ignored("ferramentas/regua"));
    EXPECT_TRUE(rules.EditorOnly("ferramentas/regua"));
    EXPECT_FALSE(rules.EditorOnly("ferramentas/regua/x"));
    EXPECT_FALSE(rules.EditorOnly("rascunho"));
}

// The key is the manifest's parent folder relative to the root, and the root itself gives a dot.
// The accented capital in Água is not lowered, unlike the ASCII ones. The first three checks run
// before these folders exist, so they must work from the paths alone.
TEST(LibraryRulesFolder, KeysFromManifestPaths) {
    TempDir dir;
    const fs::path root = dir / "Biblioteca";
    EXPECT_EQ(LibraryRules::Folder(root / "Arvores" / "Pinheiro" / "asset.quorin", root),
              "arvores/pinheiro");
    EXPECT_EQ(LibraryRules::Folder(root / "asset.quorin", root), ".");
    EXPECT_EQ(LibraryRules::Folder(root / "Água" / "asset.quorin", root), "Água");
    // A relative manifest against an absolute root is resolved by the file system.
    Package(root / "Pedras");
    quorin::test::WorkingFolder here(dir.Path());
    EXPECT_EQ(LibraryRules::Folder(fs::path("Biblioteca/Pedras/asset.quorin"), root), "pedras");
}

TEST(ScanLibraryTree, PackagesFoldersAndOrder) {
    TempDir dir;
    const fs::path root = dir / "biblioteca";
    // b is made before a, so creation order differs from the sorted order expected below.
    Package(root / "b" / "x");
    Package(root / "a" / "y");
    Package(root / "a" / "y" / "interno");  // packages never nest
    ASSERT_TRUE(WriteFileBytes(root / "a" / "y" / "z" / "nota.txt", "x"));
    ASSERT_TRUE(WriteFileBytes(root / "solto.txt", "x"));
    fs::create_directories(root / "c" / "vazio");
    // A folder holding a folder named like the manifest is not a package.
    fs::create_directories(root / "d" / "asset.quorin");

    const LibraryScan scan = ScanLibrary(root);
    const std::vector<fs::path> manifests = {root / "a" / "y" / "asset.quorin",
                                             root / "b" / "x" / "asset.quorin"};
    EXPECT_EQ(scan.manifests, manifests);
    // Packages are left out, and so is all that lies under them: a/y and a/y/z are absent, while a
    // stays because it only contains a package. Empty folders such as c/vazio still count.
    const std::vector<std::string> folders = {"a", "b", "c", "c/vazio", "d", "d/asset.quorin"};
    EXPECT_EQ(scan.folders, folders);
}

// A root that is itself a package ends the walk at once, so nothing below it is reported. A
// missing root gives two empty lists.
TEST(ScanLibraryTree, RootPackageAndMissingRoot) {
    TempDir dir;
    Package(dir.Path());
    Package(dir / "abaixo");
    fs::create_directories(dir / "outra");
    const LibraryScan scan = ScanLibrary(dir.Path());
    ASSERT_EQ(scan.manifests.size(), 1u);
    EXPECT_EQ(scan.manifests[0], dir.Path() / "asset.quorin");
    EXPECT_TRUE(scan.folders.empty());

    const LibraryScan none = ScanLibrary(dir / "nao_existe");
    EXPECT_TRUE(none.manifests.empty());
    EXPECT_TRUE(none.folders.empty());
}

// A link is judged by its target but not entered. One to a package counts as a package under the
// link's own path; one to a plain folder is listed without its contents, so fora/q and fora/r stay
// out. Links that lead nowhere appear in neither list. Entering a/volta would start the root over
// again.
TEST(ScanLibraryTree, LinksAreListedButNeverWalked) {
    TempDir dir;
    const fs::path root = dir / "biblioteca";
    Package(root / "a" / "p");
    Package(dir / "fora" / "q");
    fs::create_directories(dir / "fora" / "r");
    std::error_code ec;
    // A loop back to the root, a link to an outside package, a link to an
    // outside plain folder, a dangling link and a link to itself.
    fs::create_directory_symlink(root, root / "a" / "volta", ec);
    if (ec) GTEST_SKIP() << "no directory links here: " << ec.message();
    fs::create_directory_symlink(dir / "fora" / "q", root / "atalho", ec);
    ASSERT_FALSE(ec);
    fs::create_directory_symlink(dir / "fora", root / "fora", ec);
    ASSERT_FALSE(ec);
    fs::create_directory_symlink(dir / "sumiu", root / "quebrado", ec);
    ASSERT_FALSE(ec);
    fs::create_directory_symlink(root / "laco", root / "laco", ec);
    ASSERT_FALSE(ec);

    const LibraryScan scan = ScanLibrary(root);
    const std::vector<fs::path> manifests = {root / "a" / "p" / "asset.quorin",
                                             root / "atalho" / "asset.quorin"};
    EXPECT_EQ(scan.manifests, manifests);
    const std::vector<std::string> folders = {"a", "a/volta", "fora"};
    EXPECT_EQ(scan.folders, folders);
}

TEST(ScanLibraryTree, StopsAtAnUnreadableFolder) {
    TempDir dir;
    const fs::path root = dir / "biblioteca";
    Package(root / "a" / "p");
    fs::create_directories(root / "fechada" / "dentro");
    fs::permissions(root / "fechada", fs::perms::none);
    std::error_code probe;
    // Shows whether the permissions bind this user at all; a refusal sets probe instead of
    // throwing.
    fs::directory_iterator opened(root / "fechada", probe);
    const bool readable = !probe;
    const LibraryScan scan = ScanLibrary(root);
    // Access comes back before the skip below, which leaves the test at once; the temporary tree
    // must be readable to be deleted.
    fs::permissions(root / "fechada", fs::perms::owner_all);
    if (readable) GTEST_SKIP() << "this user reads folders whatever their permissions";
    for (const std::string& folder : scan.folders) EXPECT_NE(folder, "fechada/dentro");
    EXPECT_LE(scan.manifests.size(), 1u);
}

// A path longer than the system accepts cannot be listed, whoever runs the
// test: the walk ends there and keeps the folders met on the way down.
TEST(ScanLibraryTree, StopsWhereAPathGrowsTooLong) {
    TempDir dir;
    const fs::path root = dir / "biblioteca";
    fs::create_directories(root);
    const std::string name(200, 'n');
    // Each level adds 201 bytes with its slash, so under Linux's usual limit of 4096 bytes full
    // paths stop working after about 20 of the 40 levels.
    constexpr int kDepth = 40;  // 8000 bytes, beyond any path limit here
    {
        quorin::test::WorkingFolder here(root);
        for (int i = 0; i < kDepth; ++i) {
            fs::create_directory(name);
            fs::current_path(name);
        }
        ASSERT_TRUE(WriteFileBytes(kPackageManifestName, "QUORIN_ASSET_1\n"));
    }
    const LibraryScan scan = ScanLibrary(root);
    EXPECT_TRUE(scan.manifests.empty());
    ASSERT_FALSE(scan.folders.empty());
    EXPECT_LT(scan.folders.size(), static_cast<std::size_t>(kDepth));
    std::string expected;
    for (const std::string& folder : scan.folders) {
        expected += (expected.empty() ? "" : "/") + name;
        EXPECT_EQ(folder, expected);
    }
    // The tree is removed from the inside: its full paths are too long to name.
    quorin::test::WorkingFolder here(root);
    // Goes down to level 39 so that the deepest folder can be removed by name from its parent.
    // Each round below climbs one level and removes the folder just left; the last one ends in
    // root.
    for (int i = 0; i < kDepth - 1; ++i) fs::current_path(name);
    fs::remove_all(name);
    for (int i = 0; i < kDepth - 1; ++i) {
        fs::current_path("..");
        fs::remove_all(name);
    }
}

}  // namespace
}  // namespace quorin::core
