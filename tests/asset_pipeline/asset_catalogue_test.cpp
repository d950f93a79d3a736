/*
 * Checks the asset catalogue against real folders on disk, in four groups. The fixture tests build
 * a library of some 300 packages and watch what Refresh lists, defers and hides, and when it
 * trusts its index file. The package file tests cover dependency lists and the names allowed for
 * files and folders. The scan tests pin down the order of manifests. The last tests run the
 * catalogue's own walk, ScanPackages, beside ScanLibrary through ExpectSameScan, which demands
 * equal paths, sizes, times and folders even with links, closed folders and overlong paths.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "asset_pipeline/asset_edits.h"
#include "asset_pipeline/asset_index.h"
#include "asset_pipeline/asset_library.h"
#include "asset_pipeline/asset_library_scan.h"
#include "core/gpu_assets/library_scan.h"
#include "tests/support/test_support.h"

namespace {

using namespace quorin::core;
namespace fs = std::filesystem;
using quorin::test::WriteFileBytes;

// Keeps the calls in the order they came, so a test can check both the listing order and how often
// the catalogue announced a change.
struct Recorder : AssetInterpreter {
    std::vector<std::pair<std::string, AssetHandle>> seen;
    int changes = 0;
    void Interpret(AssetDescriptor& d, AssetHandle h) override { seen.emplace_back(d.id, h); }
    void CatalogueChanged() override { ++changes; }
};

// Each test gets its own temporary project, rebuilt by SetUp. Libraries set up through Library()
// share one index file, which is how a later library in the same test can start from what an
// earlier one wrote.
class AssetCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        lib_ = dir_ / "projeto" / "assets" / "biblioteca";
        // Hundreds of packages in nested folders, as a real library has.
        for (int i = 0; i < 300; ++i) {
            // Odd numbers go one folder deeper: pedra_1001 lies in rochas/grandes and pedra_1000
            // in rochas, 150 in each.
            const std::string id = "pedra_" + std::to_string(1000 + i);
            Package("rochas/" + std::string(i % 2 ? "grandes/" : "") + id,
                    "tipo = objeto\nid = " + id + "\nnome = Pedra " + std::to_string(i) + "\n");
        }
        Package("arvores/ipe", "tipo = arvore\nid = ipe\ntronco = t.glb\ncategoria = Flora\n");
        // Two packages claim one id; the tests expect the first in path order, dup_a, to win.
        Package("dup_a", "tipo = objeto\nid = gemeo\nnome = Primeiro\n");
        Package("dup_b", "tipo = objeto\nid = gemeo\nnome = Segundo\n");
        Package("velho", "tipo = objeto\nid = velho\n", "TESKA_ASSET_1");
        Package("quebrado", "tipo = objeto\nid = quebrado\n", "QUORIN_ASSET_2");
        Package("oculto", "tipo = objeto\nid = oculto\npublicar = nao\n");
        Package("rascunhos/esboco", "tipo = objeto\nid = esboco\n");
        Package("textura", "tipo = textura\nid = textura\n");
        // 1e39 is beyond the largest float, about 3.4e38.
        Package("enorme", "tipo = objeto\nid = enorme\ntamanho = 1e39\n");
        Package("fora",
                "tipo = objeto\nid = fora\nmodelo = ../../segredo.glb\n"
                "colisao_malha = /etc/passwd\npersonagem = 1\n");
        // This pattern makes esboco editor-only, although its own manifest says nothing about it.
        ASSERT_TRUE(WriteFileBytes(lib_ / "biblioteca.settings",
                                   "QUORIN_BIBLIOTECA_1\nso_editor rascunhos/*\n"));
        fs::create_directories(lib_ / "vazia" / "dentro");
    }

    void Package(const std::string& folder, const std::string& body,
                 const std::string& header = "QUORIN_ASSET_1") {
        // A fatal assertion leaves only this function, and it needs one that returns void, hence
        // no result here.
        ASSERT_TRUE(WriteFileBytes(lib_ / folder / "asset.quorin", header + "\n" + body));
    }

    // Returns its argument so that a call can be chained. It has to run before Refresh, which
    // reads these settings.
    AssetLibrary& Library(AssetLibrary& library) {
        library.SetFolders(lib_, dir_ / "projeto" / "arvores", dir_ / "projeto");
        library.onDemand = true;
        library.listFromIndex = true;
        library.indexFile = dir_ / "cache" / "indice_teste.txt";
        return library;
    }

    quorin::test::TempDir dir_;
    fs::path lib_;
};

TEST_F(AssetCatalogue, OnDemandRefreshListsEachIdOnceWithCategoriesAndFlags) {
    AssetLibrary library;
    auto recorder = std::make_shared<Recorder>();
    Library(library).interpreter = recorder;
    // Returns 0 although 307 entries appear: on demand, packages are only listed, and their
    // manifests wait in deferred under their ids.
    EXPECT_EQ(library.Refresh(), 0);

    // 300 stones, the tree, one twin, the legacy header, the hidden two,
    // "enorme" and "fora"; no broken header and no texture entry.
    EXPECT_EQ(library.entries.size(), 307u);
    EXPECT_EQ(library.Find("quebrado"), nullptr);
    EXPECT_EQ(library.deferred.count("quebrado"), 0u);
    EXPECT_EQ(library.Find("textura"), nullptr);
    EXPECT_EQ(library.deferred.count("textura"), 1u);  // requestable, just not listed
    EXPECT_EQ(library.Find("gemeo")->name, "Primeiro");
    EXPECT_EQ(library.deferred["gemeo"], lib_ / "dup_a" / "asset.quorin");
    ASSERT_NE(library.Find("velho"), nullptr);

    const SceneAsset& ipe = *library.Find("ipe");
    // A categoria key in the manifest wins over the folder, which would have given "arvores".
    EXPECT_EQ(ipe.category, "Flora");
    EXPECT_EQ(ipe.kind, 1);
    EXPECT_FALSE(ipe.solid);
    // Without that key the category is the path between the library and the package; a package
    // directly under the library gets "Biblioteca".
    EXPECT_EQ(library.Find("pedra_1001")->category, "rochas/grandes");
    EXPECT_EQ(library.Find("pedra_1000")->category, "rochas");
    EXPECT_EQ(library.Find("gemeo")->category, "Biblioteca");
    EXPECT_EQ(library.Find("gemeo")->sourceLabel, "assets/biblioteca/dup_a/asset.quorin");
    // One is hidden by its own publicar key, the other by the pattern in the settings file.
    EXPECT_TRUE(library.Find("oculto")->hidden);
    EXPECT_TRUE(library.Find("esboco")->hidden);
    EXPECT_FALSE(library.Find("gemeo")->hidden);
    EXPECT_TRUE(library.Find("gemeo")->listedOnly);
    EXPECT_EQ(library.Find("enorme")->size, 0.0f);  // too large for a float: its own size

    // A model or collision mesh that would lead out of the package is dropped.
    const SceneAsset& fora = *library.Find("fora");
    EXPECT_TRUE(fora.dependencies.empty());
    EXPECT_TRUE(fora.characterModel.empty());
    // A manifest without a modelo key still depends on the default model name.
    EXPECT_EQ(library.Find("gemeo")->dependencies, std::vector<std::string>{"modelo.glb"});

    // Listed in id order, each shown to the interpreter with the handle it got.
    ASSERT_EQ(recorder->seen.size(), 307u);
    EXPECT_EQ(recorder->seen.front().first, "enorme");
    for (const auto& [id, handle] : recorder->seen) EXPECT_EQ(library.Get(handle)->id, id);
    // One announcement for the whole refresh, not one per entry.
    EXPECT_EQ(recorder->changes, 1);
    // The count includes subfolders, 150 + 150. "roch" gives 0 because whole folder names are
    // compared, not the start of the text.
    EXPECT_EQ(library.PackagesInFolder("rochas"), 300);
    EXPECT_EQ(library.PackagesInFolder("rochas/grandes"), 150);
    EXPECT_EQ(library.PackagesInFolder("roch"), 0);
    EXPECT_TRUE(library.InLibrary(0));
    EXPECT_FALSE(library.InLibrary(-1));
    EXPECT_FALSE(library.indexDirty);
    ASSERT_TRUE(fs::exists(library.indexFile));

    // Nothing changed: nothing listed, nothing written.
    const auto written = fs::last_write_time(library.indexFile);
    EXPECT_EQ(library.Refresh(), 0);
    EXPECT_EQ(library.entries.size(), 307u);
    EXPECT_EQ(recorder->changes, 1);
    EXPECT_EQ(fs::last_write_time(library.indexFile), written);
}

TEST_F(AssetCatalogue, SecondLibraryTrustsTheIndexUntilAManifestChanges) {
    {
        // This library writes the index and is gone before the manifest changes, so the next one
        // can learn the old name only from the file.
        AssetLibrary first;
        Library(first).Refresh();
    }
    // Same size and time, other content: only a library that trusts the index
    // keeps the old name.
    const fs::path manifest = lib_ / "dup_a" / "asset.quorin";
    const auto time = fs::last_write_time(manifest);
    // "Primeir0" is as long as "Primeiro", so the size stays the same and the time is put back by
    // hand below.
    ASSERT_TRUE(
        WriteFileBytes(manifest, "QUORIN_ASSET_1\ntipo = objeto\nid = gemeo\nnome = Primeir0\n"));
    fs::last_write_time(manifest, time);
    AssetLibrary second;
    Library(second).Refresh();
    EXPECT_EQ(second.Find("gemeo")->name, "Primeiro");
    EXPECT_FALSE(second.indexDirty);

    // The longer name changes the size, so the change shows even if both writes fall within the
    // same clock step.
    ASSERT_TRUE(
        WriteFileBytes(manifest, "QUORIN_ASSET_1\ntipo = objeto\nid = gemeo\nnome = Outro nome\n"));
    // The index must also lose packages that no longer exist.
    fs::remove_all(lib_ / "velho");
    AssetLibrary third;
    Library(third).Refresh();
    EXPECT_EQ(third.Find("gemeo")->name, "Outro nome");
    EXPECT_EQ(third.index.count((lib_ / "velho" / "asset.quorin").generic_string()), 0u);

    // Published-only libraries leave out unpublished and editor-only packages.
    AssetLibrary published;
    // Set before Refresh. Such packages are missing from deferred as well as from the list, so
    // they cannot be requested by id either.
    Library(published).publishedOnly = true;
    published.Refresh();
    EXPECT_EQ(published.Find("oculto"), nullptr);
    EXPECT_EQ(published.deferred.count("oculto"), 0u);
    EXPECT_EQ(published.Find("esboco"), nullptr);
    EXPECT_EQ(published.deferred.count("esboco"), 0u);
}

TEST_F(AssetCatalogue, FoldersLabelsCategoriesAndHandles) {
    AssetLibrary library;
    Library(library).ScanFolders();
    // Folders without packages and the ones in between are listed, but folders that are themselves
    // packages, such as dup_a, are not.
    EXPECT_EQ(library.folders,
              (std::vector<std::string>{"arvores", "rascunhos", "rochas", "rochas/grandes", "vazia",
                                        "vazia/dentro"}));
    EXPECT_EQ(AssetLibrary::CategoryOf(lib_ / "a" / "b" / "pkg" / "asset.quorin", lib_), "a/b");
    EXPECT_EQ(AssetLibrary::CategoryOf(lib_ / "pkg" / "asset.quorin", lib_), "Biblioteca");
    EXPECT_EQ(library.SourceLabel(dir_ / "outro" / "x.txt"),
              (dir_ / "outro" / "x.txt").generic_string());
    // A relative path loses its "." step, whereas the table below shows that paths under the
    // project root keep theirs.
    EXPECT_EQ(library.SourceLabel(fs::path("a") / "." / "b.txt"), "a/b.txt");
    // Below the root: the same labels whether or not the names are plain.
    const fs::path root = library.projectRoot;
    ASSERT_TRUE(root.is_absolute());
    const std::pair<fs::path, std::string> labels[] = {
        {root / "p" / "x.txt", "p/x.txt"},
        {root / "a" / "." / "b.txt", "a/./b.txt"},
        {root / "a" / ".." / "b.txt", "a/../b.txt"},
        {root / "..x" / "y.txt", (root / "..x" / "y.txt").generic_string()},
        {root.string() + "x/y.txt", root.generic_string() + "x/y.txt"},
    };
    for (const auto& [path, label] : labels) EXPECT_EQ(library.SourceLabel(path), label) << path;

    // True only when the old first word stands where the new one is expected and the rest agrees.
    // Identical headers give false, so a caller has to test for equality itself.
    EXPECT_TRUE(AssetLibrary::SameFileHeader("TESKA_ASSET_1", "QUORIN_ASSET_1"));
    EXPECT_TRUE(AssetLibrary::SameFileHeader("teska_x", "quorin_x"));
    EXPECT_FALSE(AssetLibrary::SameFileHeader("QUORIN_ASSET_1", "QUORIN_ASSET_1"));
    EXPECT_FALSE(AssetLibrary::SameFileHeader("TESKA_ASSET_2", "QUORIN_ASSET_1"));
    EXPECT_FALSE(AssetLibrary::SameFileHeader("", ""));

    // 0 is the handle that means no asset; an index outside the list gives it too.
    EXPECT_EQ(library.HandleAt(0), 0u);
    library.AddNative("", "Sem nome", "x", Geometry{});
    // An entry with an empty id can be found by Find and by position, but asking for a handle by
    // that id gives none.
    EXPECT_EQ(library.Handle(""), 0u);
    EXPECT_EQ(library.Find(""), &library.entries[0]);
    EXPECT_EQ(library.HandleAt(-1), 0u);
    EXPECT_EQ(library.HandleAt(1), 0u);
    EXPECT_EQ(library.Get(library.HandleAt(0)), &library.entries[0]);
    AssetLibrary other;
    other.AddNative("", "Sem nome", "x", Geometry{});
    // A handle belongs to the library that issued it, even when another holds an equal entry at
    // the same position.
    EXPECT_EQ(other.Get(library.HandleAt(0)), nullptr);
    EXPECT_EQ(library.Get(0), nullptr);

    // Without its folder nothing changes but the folder list.
    library.SetFolders(dir_ / "nada", {}, {});
    // A stale list is planted to show that Refresh clears it, while the native entry stays.
    library.folders = {"x"};
    EXPECT_EQ(library.Refresh(), 0);
    EXPECT_TRUE(library.folders.empty());
    EXPECT_EQ(library.entries.size(), 1u);
}

TEST(AssetPackageFiles, DependenciesAndFolderNames) {
    // Parses the text as a manifest file would be, so these cases cover the reader as well as the
    // dependency list.
    auto deps = [](const std::string& body) {
        Manifest m;
        std::istringstream in("QUORIN_ASSET_1\n" + body);
        EXPECT_TRUE(ReadManifest(in, m)) << body;
        return PackageDependencies(m);
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(deps("tipo = objeto\n"), V{"modelo.glb"});
    EXPECT_EQ(deps("tipo = objeto\nmodelo = m/a.qrnasset\ncolisao_malha = c.glb\n"),
              (V{"m/a.qrnasset", "c.glb"}));
    // Keys present with no value keep their place with an empty name.
    EXPECT_EQ(deps("tipo = objeto\ncolisao_malha =\n"), (V{"modelo.glb", ""}));
    EXPECT_EQ(deps("tipo = objeto\nmodelo =\ncolisao_malha = \"\"\n"), (V{"", ""}));
    // A path that leads out of the package is dropped altogether, while the empty value beside it
    // keeps its place.
    EXPECT_EQ(deps("tipo = objeto\nmodelo = ../fora.glb\ncolisao_malha =\n"), V{""});
    // The empty tronco and toco leave one empty name between them, and folhas is split at the
    // space.
    EXPECT_EQ(deps("tipo = arvore\ntronco =\ntoco =\nfolhas = a.png b.png\n"),
              (V{"", "a.png", "b.png"}));
    EXPECT_EQ(deps("tipo = textura\nmodelo = x.glb\n"), V{});
    for (const std::string& bad :
         std::vector<std::string>{"../x.glb", "a/../../x.glb", "/abs.glb", "C:x.glb",
                                  "\\\\srv\\x.glb", "a\\..\\x.glb", "\xff.glb", ""}) {
        EXPECT_FALSE(SafePackageFile(bad)) << bad;
    }
    // Two dots inside a name are fine; they are refused above as a path step of their own.
    // Accented UTF-8 passes, a stray byte does not.
    EXPECT_TRUE(SafePackageFile("sub/\xC3\xA1rvore..glb"));

    EXPECT_TRUE(ValidLibraryFolderName("Árvores"));
    EXPECT_TRUE(ValidLibraryFolderName("con.old"));
    EXPECT_TRUE(ValidLibraryFolderName("COM5"));
    for (const std::string& bad :
         std::vector<std::string>{"", std::string(121, 'a'), " a", "a ", ".a", "a.", "asset.quorin",
                                  "CON", "Lpt3", "a:b", "a\tb", "a|b"}) {
        EXPECT_FALSE(ValidLibraryFolderName(bad)) << bad;
    }
    quorin::test::TempDir dir;
    // A marker text, to show that success leaves the message untouched.
    std::string error = "intacto";
    EXPECT_TRUE(CreateLibraryFolder(dir.Path(), "Nova", error));
    EXPECT_EQ(error, "intacto");
    EXPECT_TRUE(fs::is_directory(dir / "Nova"));
    ASSERT_TRUE(WriteFileBytes(dir / "arquivo", "x"));
    // A plain file of that name blocks the folder too, and the message is the same as for a
    // folder.
    EXPECT_FALSE(CreateLibraryFolder(dir.Path(), "arquivo", error));
    EXPECT_EQ(error, "Já existe uma pasta chamada arquivo aqui.");
    EXPECT_FALSE(CreateLibraryFolder(dir.Path(), "a/b", error));
    EXPECT_EQ(error, "Nome de pasta inválido: evite / \\ : * ? \" < > | e pontos no início.");
}

}  // namespace

namespace {

using namespace quorin::core;
namespace fs = std::filesystem;

// The scan orders manifests component by component ("a" before "a-b", though
// '-' sorts before '/'), and a caller's probe sees every folder's manifest.
TEST(AssetCatalogueScan, ManifestsComeInPathOrderWithOrWithoutAProbe) {
    quorin::test::TempDir dir;
    for (const char* folder : {"a-b/p1", "a/p2", "a/p2x", "b/sub/p3"}) {
        ASSERT_TRUE(
            quorin::test::WriteFileBytes(dir.Path() / folder / "asset.quorin", "QUORIN_ASSET_1\n"));
    }
    const std::vector<fs::path> expected = {dir.Path() / "a" / "p2" / "asset.quorin",
                                            dir.Path() / "a" / "p2x" / "asset.quorin",
                                            dir.Path() / "a-b" / "p1" / "asset.quorin",
                                            dir.Path() / "b" / "sub" / "p3" / "asset.quorin"};
    EXPECT_EQ(ScanLibrary(dir.Path()).manifests, expected);
    std::vector<fs::path> probed;
    // The probe's return value tells the scan whether a manifest is there, so it has to hand back
    // what ProbeManifest found.
    const LibraryScan scan = ScanLibrary(dir.Path(), [&](const fs::path& manifest) {
        std::uint64_t size = 0;
        std::int64_t time = 0;
        const ManifestProbeResult found = ProbeManifest(manifest, size, time);
        if (found == ManifestProbeResult::Present) {
            probed.push_back(manifest);
            // Fourteen characters of header and the newline.
            EXPECT_EQ(size, 15u);
        }
        return found;
    });
    EXPECT_EQ(scan.manifests, expected);
    EXPECT_EQ(scan.folders, (std::vector<std::string>{"a", "a-b", "b", "b/sub"}));
    EXPECT_EQ(probed.size(), 4u);
}

}  // namespace

namespace {

using namespace quorin::core;
namespace fs = std::filesystem;
using quorin::test::WriteFileBytes;

// ScanLibrary with ProbeManifest as its probe, each manifest's size and time kept.
PackageScan ReferenceScan(const fs::path& root) {
    // Keyed by the native spelling, so the stamps taken during the walk can be matched to the
    // scan's ordered list afterwards.
    std::map<std::string, std::pair<std::uint64_t, std::int64_t>> stamps;
    LibraryScan scan = ScanLibrary(root, [&](const fs::path& manifest) {
        std::uint64_t size = 0;
        std::int64_t time = 0;
        const ManifestProbeResult found = ProbeManifest(manifest, size, time);
        if (found == ManifestProbeResult::Present) stamps[manifest.native()] = {size, time};
        return found;
    });
    PackageScan reference;
    reference.folders = scan.folders;
    for (const fs::path& manifest : scan.manifests) {
        // An unknown key would give size 0 and time 0 here, so a manifest spelled differently in
        // the probe and in the result shows up as a mismatch later.
        const auto& [size, time] = stamps[manifest.native()];
        reference.packages.push_back({manifest, size, time});
    }
    return reference;
}

// The catalogue's own walk finds what ScanLibrary finds, in its order, spelled
// alike, with the same sizes and times; `packages` says the case is not empty.
void ExpectSameScan(const fs::path& root, std::size_t packages) {
    SCOPED_TRACE(root.string());
    const PackageScan fast = ScanPackages(root);
    const PackageScan plain = ReferenceScan(root);
    EXPECT_EQ(plain.packages.size(), packages);
    // Fatal, because the loop below indexes both lists by the same position.
    ASSERT_EQ(fast.packages.size(), plain.packages.size());
    for (std::size_t i = 0; i < fast.packages.size(); ++i) {
        // Native text is compared because path equality works by components and would let a
        // doubled separator pass.
        EXPECT_EQ(fast.packages[i].manifest.native(), plain.packages[i].manifest.native());
        EXPECT_EQ(fast.packages[i].size, plain.packages[i].size);
        EXPECT_EQ(fast.packages[i].time, plain.packages[i].time);
    }
    EXPECT_EQ(fast.folders, plain.folders);
}

// From here on the name means this function and hides the type of the same name used further up.
void Manifest(const fs::path& folder, const std::string& body = "tipo = objeto\n") {
    ASSERT_TRUE(WriteFileBytes(folder / "asset.quorin", "QUORIN_ASSET_1\n" + body));
}

TEST(AssetCatalogueScan, OwnWalkMatchesScanLibrary) {
    quorin::test::TempDir dir;
    // Names whose bytes sort around the separator, nested and empty folders,
    // a package inside a package, a folder named like the manifest, loose
    // files, spaces and accents.
    const fs::path mixed = dir / "mista";
    for (const char* folder : {"a-b/p1", "a/p2", "a/p2x", "a/p2/interno", "b/sub/p3", "b.c/p4",
                               "b c/p5", "\xc3\x81gua/p6", "z/y/x/w/p7", "B/p8"}) {
        // The folder name goes into the body, so sizes differ between most packages and a swapped
        // pair is more likely to be noticed.
        Manifest(mixed / folder, std::string("nota = ") + folder + "\n");
    }
    // A folder with the manifest's name does not make its parent a package.
    fs::create_directories(mixed / "d" / "asset.quorin");
    fs::create_directories(mixed / "vazia" / "dentro");
    ASSERT_TRUE(WriteFileBytes(mixed / "solto.txt", "x"));
    ASSERT_TRUE(WriteFileBytes(mixed / "a" / "nota", "x"));
    // Ten manifests are written but nine count: a/p2/interno lies inside the package a/p2, and the
    // walk does not go below a package.
    ExpectSameScan(mixed, 9);
    // The root's spelling carries over into each path, so a trailing separator and, below,
    // relative roots have to come out alike in both walks.
    ExpectSameScan(mixed.string() + "/", 9);
    {
        quorin::test::WorkingFolder here(dir.Path());
        ExpectSameScan("mista", 9);
        ExpectSameScan("./mista/", 9);
    }

    // The root itself a package; a root that is missing or a file.
    const fs::path single = dir / "unica";
    Manifest(single);
    Manifest(single / "abaixo");
    // The root is the one package; "abaixo" below it is not reached.
    ExpectSameScan(single, 1);
    ExpectSameScan(dir / "nao_existe", 0);
    ExpectSameScan(mixed / "solto.txt", 0);

    // Links: listed but never walked; a manifest that is a link counts by
    // what it points at.
    const fs::path linked = dir / "ligada";
    Manifest(linked / "a" / "p");
    Manifest(dir / "fora" / "q");
    fs::create_directories(dir / "fora" / "r");
    std::error_code ec;
    // Points back at its own ancestor, so a walk that followed links would not end. Creating links
    // may be refused by the system, and then this part is skipped.
    fs::create_directory_symlink(linked, linked / "a" / "volta", ec);
    if (!ec) {
        fs::create_directory_symlink(dir / "fora" / "q", linked / "atalho");
        fs::create_directory_symlink(dir / "fora", linked / "fora");
        fs::create_directory_symlink(dir / "sumiu", linked / "quebrado");
        fs::create_directory_symlink(linked / "laco", linked / "laco");
        fs::create_directories(linked / "por_link");
        fs::create_symlink(dir / "fora" / "q" / "asset.quorin",
                           linked / "por_link" / "asset.quorin");
        fs::create_directories(linked / "link_morto");
        fs::create_symlink(dir / "sumiu.quorin", linked / "link_morto" / "asset.quorin");
        // The three are a/p, atalho, whose target holds a manifest, and por_link, whose manifest
        // is a link to a real file. The dead links and the link to itself add none and must not
        // stop either walk.
        ExpectSameScan(linked, 3);
    }
}

TEST(AssetCatalogueScan, OwnWalkStopsWhereScanLibraryStops) {
    quorin::test::TempDir dir;
    const fs::path root = dir / "biblioteca";
    Manifest(root / "a" / "p");
    Manifest(root / "fechada" / "dentro" / "q");
    fs::permissions(root / "fechada", fs::perms::none);
    std::error_code probe;
    // Some accounts can open a folder whatever its permissions, so the comparison runs only if
    // opening it really fails.
    fs::directory_iterator opened(root / "fechada", probe);
    if (probe) ExpectSameScan(root, ReferenceScan(root).packages.size());
    // Given back so that the temporary folder can be deleted.
    fs::permissions(root / "fechada", fs::perms::owner_all);

    // A path longer than the system accepts: both walks end at the same folder.
    const fs::path deep = dir / "funda";
    fs::create_directories(deep);
    const std::string name(200, 'n');
    constexpr int kDepth = 24;  // 4800 bytes, beyond the path limit
    {
        // Built by stepping in one short name at a time, since the full path soon becomes too long
        // to pass to the system.
        quorin::test::WorkingFolder here(deep);
        for (int i = 0; i < kDepth; ++i) {
            fs::create_directory(name);
            fs::current_path(name);
            // Packages go in at steps 0, 4, 8, 12, 16 and 20, six in all.
            if (i % 4 == 0) {
                fs::create_directory("p");
                ASSERT_TRUE(WriteFileBytes("p/asset.quorin", "QUORIN_ASSET_1\n"));
            }
        }
    }
    const PackageScan reference = ReferenceScan(deep);
    // Fewer than the six that exist, which proves that the path limit was really met and the
    // comparison is not an ordinary one.
    EXPECT_LT(reference.packages.size(), static_cast<std::size_t>(kDepth / 4));
    ExpectSameScan(deep, reference.packages.size());
    // Removed from the inside: its full paths are too long to name.
    quorin::test::WorkingFolder here(deep);
    // Goes down 23 of the 24 levels, so the innermost folder can be removed by its short name. The
    // loop after it climbs one level at a time and removes the folder just left, together with any
    // package in it.
    for (int i = 0; i < kDepth - 1; ++i) fs::current_path(name);
    fs::remove_all(name);
    for (int i = 0; i < kDepth - 1; ++i) {
        fs::current_path("..");
        fs::remove_all(name);
    }
}

}  // namespace
