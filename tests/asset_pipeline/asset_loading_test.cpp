/*
 * Exercises package loading with real bundles on disk: 120 small packages are listed from their
 * folders, prepared, partly on worker threads, and registered in the catalogue. Preparing reads a
 * package into a standalone result and registering turns that result into an entry, so the tests
 * drive the two steps one by one, in a batch, and through the queue that Pump advances. The
 * fixture starts in on-demand mode with an index file; tests of immediate loading switch both
 * flags off before they load anything.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/asset_bundle_storage.h"
#include "tests/support/test_support.h"

namespace {

using namespace quorin::core;
namespace fs = std::filesystem;
using quorin::test::WriteFileBytes;

// One triangle of the given height, written by the foundation's bundle writer.
AssetBundle Triangle(float height) {
    AssetBundle bundle;
    BundleMesh mesh;
    // Three floats per vertex. Only the third corner has a y other than 0, so the mesh's extent in
    // y equals height, and packages can be told apart by it.
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, height, 0};
    mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    mesh.indices = {0, 1, 2};
    bundle.meshes.push_back(mesh);
    return bundle;
}

class AssetLoading : public ::testing::Test {
protected:
    void SetUp() override {
        lib_ = dir_ / "projeto" / "assets" / "biblioteca";
        // Gives pacote_100 to pacote_219 with heights 1 to 120, so pacote_150 is 51 high.
        // Three-digit numbers keep path order and numeric order the same, which puts pacote_150 at
        // index 50.
        for (int i = 0; i < 120; ++i) Bundle("pacote_" + std::to_string(100 + i), 1.0f + i);
        library_.SetFolders(lib_, dir_ / "projeto" / "arvores", dir_ / "projeto");
        library_.onDemand = true;
        library_.listFromIndex = true;
        library_.indexFile = dir_ / "cache" / "indice.txt";
    }

    void Bundle(const std::string& id, float height, const std::string& extra = "") {
        const fs::path folder = lib_ / "objetos" / id;
        std::string problem;
        ASSERT_TRUE(SaveAssetBundle(folder / "modelo.qrnasset", Triangle(height), problem))
            << problem;
        ASSERT_TRUE(WriteFileBytes(
            folder / "asset.quorin",
            "QUORIN_ASSET_1\ntipo = objeto\nid = " + id + "\nmodelo = modelo.qrnasset\n" + extra));
    }

    void Broken(const std::string& folder, const std::string& body) {
        ASSERT_TRUE(WriteFileBytes(lib_ / "quebrados" / folder / "asset.quorin",
                                   "QUORIN_ASSET_1\n" + body));
    }

    // Frames of the editor: pump until nothing is queued or in flight (20 s at most).
    int PumpAll() {
        int registered = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Both must be empty: a package being prepared has left requests and is counted in
        // inFlight. Reaching the deadline only ends the loop, so the caller has to check the state
        // afterwards.
        while ((!library_.requests.empty() || !library_.inFlight.empty()) &&
               std::chrono::steady_clock::now() < end) {
            registered += library_.Pump(6.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return registered;
    }

    quorin::test::TempDir dir_;
    fs::path lib_;
    AssetLibrary library_;
};

TEST_F(AssetLoading, RequestedPackagesArePreparedOnWorkersAndFillTheirListedEntries) {
    library_.Refresh();
    ASSERT_EQ(library_.entries.size(), 120u);
    // Taken before loading, so the later lookup through it shows that loading fills the entry
    // instead of replacing it.
    const AssetHandle handle = library_.Handle("pacote_150");
    library_.RequestAll();
    EXPECT_TRUE(library_.deferred.empty());
    EXPECT_EQ(library_.inFlight.size(), 0u);
    library_.Pump(0.0);
    EXPECT_LE(library_.inFlight.size(), 8u);  // never more than 8 preparations at once
    // A package is in exactly one of three groups, queued, in flight or loaded, so the sum stays
    // 120 however far the workers have got, for example 112 + 8 + 0.
    EXPECT_EQ(
        library_.requests.size() + library_.inFlight.size() + library_.MeasureResidency().loaded,
        120u);
    PumpAll();
    EXPECT_TRUE(library_.inFlight.empty());
    ASSERT_EQ(library_.entries.size(), 120u);  // filled in place, none added
    for (const SceneAsset& entry : library_.entries) {
        EXPECT_TRUE(entry.loaded) << entry.id;
        EXPECT_FALSE(entry.listedOnly) << entry.id;
        EXPECT_GT(entry.residentBytes, 0u);
        EXPECT_EQ(entry.bundleVersion, 4u);
    }
    const SceneAsset& tall = *library_.Get(handle);
    EXPECT_EQ(tall.id, "pacote_150");
    EXPECT_FLOAT_EQ(tall.bounds.max.y - tall.bounds.min.y, 51.0f);
    EXPECT_TRUE(library_.Request("pacote_150"));  // loaded: nothing queued
    EXPECT_TRUE(library_.requests.empty());
    EXPECT_FALSE(library_.Request("nenhum"));

    // Unloaded, it is listed again and a request brings it back.
    library_.UnloadPackage(50);
    EXPECT_TRUE(library_.Request("pacote_150"));
    EXPECT_TRUE(library_.Request("pacote_150"));
    EXPECT_EQ(library_.requests.size(), 1u);
    // The repeated id counts once, and a package that is already loaded counts 0. The call
    // finishes the work itself, so no Pump is needed before checking the entry.
    EXPECT_EQ(library_.LoadPackages({"pacote_150", "pacote_150"}), 1);
    EXPECT_TRUE(library_.Get(handle)->loaded);
    EXPECT_EQ(library_.LoadPackages({"pacote_150"}), 0);
}

TEST_F(AssetLoading, RegistrationRefusalsSayWhy) {
    Broken("Maiusculo", "tipo = objeto\n");
    Broken("repetido", "tipo = objeto\nid = pacote_100\nmodelo = modelo.qrnasset\n");
    Broken("textura", "tipo = textura\nid = textura\n");
    Broken("estranho", "tipo = som\nid = estranho\n");
    Broken("sem_modelo", "tipo = objeto\nid = sem_modelo\n");
    // The path leads to a file that exists, so the refusal can only come from its place outside
    // the package folder.
    Broken("fora", "tipo = objeto\nid = fora\nmodelo = ../../objetos/pacote_100/modelo.qrnasset\n");
    Broken("lixo", "tipo = objeto\nid = lixo\nmodelo = lixo.qrnasset\n");
    ASSERT_TRUE(WriteFileBytes(lib_ / "quebrados" / "lixo" / "lixo.qrnasset", "não é um pacote"));
    library_.onDemand = false;
    library_.listFromIndex = false;
    const std::string base = "assets/biblioteca/quebrados/";
    struct Case {
        std::string folder;
        std::string message;
    };
    // Paths in the messages are relative to the project folder, the third argument of SetFolders.
    // sem_modelo has no modelo key, and its message shows the name used in that case, modelo.glb.
    const Case cases[] = {
        {"Maiusculo", "Id inválido em " + base + "Maiusculo/asset.quorin: use só a-z, 0-9 e _."},
        {"repetido",
         "O id pacote_100 já está no catálogo; " + base + "repetido/asset.quorin ficou de fora."},
        {"textura",
         "Pacote de textura (" + base + "textura/asset.quorin); não entra no catálogo do mapa."},
        {"estranho",
         "Tipo desconhecido em " + base + "estranho/asset.quorin: som (use arvore ou objeto)."},
        {"sem_modelo", "O modelo modelo.glb de sem_modelo não existe."},
        {"fora", "O modelo de fora não é um arquivo dentro da pasta do pacote."},
    };
    // Has to come before the loop: repetido is refused only because pacote_100 is already
    // registered.
    ASSERT_EQ(library_.LoadPrepared({lib_ / "objetos" / "pacote_100" / "asset.quorin"}, {}), 1);
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(
            library_.AddPackage(lib_ / "quebrados" / c.folder / "asset.quorin", error, nullptr),
            -1);
        EXPECT_EQ(error, c.message);
    }
    std::string error;
    EXPECT_EQ(library_.AddPackage(lib_ / "quebrados" / "lixo" / "asset.quorin", error, nullptr),
              -1);
    EXPECT_EQ(error.rfind("O asset compilado de lixo não carregou: ", 0), 0u) << error;

    // A prepared package that points outside its folder never reads that file.
    const auto prepared = PreparePackage(lib_ / "quebrados" / "fora" / "asset.quorin", false);
    // The manifest's .qrnasset name is enough to set isBundle, so it is true although no byte of
    // the bundle was read.
    EXPECT_TRUE(prepared->isBundle);
    EXPECT_FALSE(prepared->bundleLoaded);
    EXPECT_EQ(prepared->bundleBytes, 0u);
    EXPECT_FALSE(library_.Register(lib_ / "quebrados" / "fora" / "asset.quorin", *prepared, false));
    EXPECT_EQ(library_.entries.size(), 1u);

    // The entry stays in its place when its reload fails, and revision moves.
    const std::uint64_t revision = library_.revision;
    ASSERT_TRUE(WriteFileBytes(lib_ / "objetos" / "pacote_100" / "modelo.qrnasset", "x"));
    EXPECT_FALSE(library_.ReloadPackage(0, error, nullptr, false));
    EXPECT_EQ(library_.entries[0].id, "pacote_100");
    EXPECT_FALSE(library_.entries[0].loaded);
    EXPECT_EQ(library_.revision, revision + 1);
    EXPECT_FALSE(library_.ReloadPackage(5, error, nullptr, false));
    EXPECT_EQ(error, "Entrada inválida.");
}

TEST_F(AssetLoading, LoadAtOnceRegistersEveryPackageAndHidesEditorOnlyOnes) {
    // Patterns are matched against the path below the library folder. pacote_10* covers 100 to
    // 109, which are registered but hidden; pacote_11* covers 110 to 119, which are left out: 120
    // - 10 = 110 entries.
    ASSERT_TRUE(WriteFileBytes(
        lib_ / "biblioteca.settings",
        "QUORIN_BIBLIOTECA_1\nso_editor objetos/pacote_10*\nignorar objetos/pacote_11*\n"));
    library_.onDemand = false;
    library_.listFromIndex = false;
    EXPECT_EQ(library_.Refresh(), 110);
    EXPECT_EQ(library_.entries.size(), 110u);
    EXPECT_TRUE(library_.Find("pacote_105")->hidden);
    EXPECT_FALSE(library_.Find("pacote_125")->hidden);
    EXPECT_EQ(library_.Find("pacote_115"), nullptr);
    EXPECT_TRUE(library_.deferred.empty());
    EXPECT_EQ(library_.Refresh(), 0);  // nothing new
    EXPECT_EQ(library_.entries.size(), 110u);
}

// Whoever prepares a package (a worker, or the calling thread while it waits),
// LoadPrepared registers the list in its order with what preparing and
// registering one after another gives.
TEST_F(AssetLoading, LoadPreparedRegistersInListOrderAsOneAfterAnotherDoes) {
    Broken("ruim", "tipo = objeto\nid = ruim\nmodelo = falta.qrnasset\n");
    std::vector<fs::path> paths;
    // Counts 119, 112 and so on down to 0: 18 packages, in descending order, so list order differs
    // from path order.
    for (int i = 119; i >= 0; i -= 7) {
        paths.push_back(lib_ / "objetos" / ("pacote_" + std::to_string(100 + i)) / "asset.quorin");
    }
    // Inserted at index 3, so paths[1] and paths[2] used below are still pacote_212 and
    // pacote_205.
    paths.insert(paths.begin() + 3, lib_ / "quebrados" / "ruim" / "asset.quorin");
    paths.push_back(lib_ / "nada" / "asset.quorin");  // no manifest
    paths.push_back(paths[1]);                        // its id is taken by then
    const std::set<std::string> editorOnly = {paths[2].generic_string()};

    AssetLibrary parallel;
    parallel.SetFolders(lib_, dir_ / "projeto" / "arvores", dir_ / "projeto");
    const int registered = parallel.LoadPrepared(paths, editorOnly);
    AssetLibrary serial;
    serial.SetFolders(lib_, dir_ / "projeto" / "arvores", dir_ / "projeto");
    int expected = 0;
    for (const fs::path& path : paths) {
        const auto package = PreparePackage(path, false);
        if (serial.Register(path, *package, editorOnly.count(path.generic_string()) != 0)) {
            ++expected;
        }
    }
    // 21 paths were given; the missing model, the missing manifest and the repeated id drop out,
    // which leaves 18.
    EXPECT_EQ(registered, 18);
    EXPECT_EQ(registered, expected);
    ASSERT_EQ(parallel.entries.size(), serial.entries.size());
    // Comparing by index checks the order as well. Heights differ between packages, so geometry
    // filed under the wrong id would show in max.y.
    for (std::size_t i = 0; i < parallel.entries.size(); ++i) {
        const SceneAsset& a = parallel.entries[i];
        const SceneAsset& b = serial.entries[i];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.loaded, b.loaded);
        EXPECT_EQ(a.hidden, b.hidden);
        EXPECT_EQ(a.bounds.max.y, b.bounds.max.y);
        EXPECT_EQ(a.residentBytes, b.residentBytes);
    }
    EXPECT_EQ(parallel.entries[0].id, "pacote_219");
    EXPECT_TRUE(parallel.entries[2].hidden);
    EXPECT_EQ(parallel.Find("ruim"), nullptr);
}

TEST_F(AssetLoading, PublishedOnlyPreparationStopsAtTheManifest) {
    Bundle("rascunho", 2.0f, "publicar = nao\n");
    const fs::path manifest = lib_ / "objetos" / "rascunho" / "asset.quorin";
    // With true, an unpublished package is given up once its manifest is read, so isBundle is
    // still false.
    const auto stopped = PreparePackage(manifest, true);
    EXPECT_TRUE(stopped->manifestRead);
    EXPECT_TRUE(stopped->unpublished);
    EXPECT_FALSE(stopped->isBundle);
    const auto full = PreparePackage(manifest, false);
    EXPECT_TRUE(full->bundleLoaded);
    EXPECT_TRUE(full->textures.images.empty());  // no window: decoded at registration
    library_.publishedOnly = true;
    EXPECT_FALSE(library_.Register(manifest, *stopped, false));
    library_.publishedOnly = false;
    ASSERT_TRUE(library_.Register(manifest, *full, false));
    // The editor-only argument was false, so hidden comes from publicar = nao in the manifest.
    EXPECT_TRUE(library_.Find("rascunho")->hidden);
}

}  // namespace
