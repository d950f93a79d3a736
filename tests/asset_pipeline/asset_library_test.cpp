/*
 * Checks the asset catalogue from the outside: entries added from code are looked up by id and
 * handle, and package folders written to a temporary directory are scanned, listed, requested and
 * loaded. A fake reader takes the place of real model loading, so what counts is which folders it
 * is asked for, in which order, and what the catalogue does with its answer. The folders and the
 * reader must be set before LoadLibrary runs. Results are read straight from the library's public
 * lists, such as entries, deferred, requests and problems.
 */
#include "asset_pipeline/asset_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ordinary_user.h"
#include "tests/support/test_support.h"

namespace {

using namespace quorin::core;
namespace fs = std::filesystem;
using quorin::test::WriteFileBytes;

// A reader that records what it was asked for and gives every package the
// collision kind its manifest folder is named after.
struct FakeReader {
    std::vector<std::string> read;
    std::string refuse;  // folder name to refuse

    // The returned closure keeps a pointer to this object, so the FakeReader must stay where it is
    // for as long as the library may call it. A change to refuse takes effect on the next read.
    AssetPackageReader Reader() {
        return [this](const fs::path& manifest, const std::vector<AssetBehaviour>&,
                      SceneAsset& entry, std::string& error) {
            const std::string folder = manifest.parent_path().filename().string();
            // Records the folder and not the id, which is why banco shows up as cadeira in the
            // expected lists. Refused folders are recorded too.
            read.push_back(folder);
            if (folder == refuse) {
                error = "recusado: " + folder;
                return false;
            }
            entry.collision = kCollisionMesh;
            entry.id = "renamed_by_reader";  // the catalogue keeps the listed id
            return true;
        };
    }
};

// Adds the header line, so body holds only the key lines. A failing ASSERT leaves only this
// helper, not the test that called it.
void WritePackage(const fs::path& folder, const std::string& body) {
    ASSERT_TRUE(WriteFileBytes(folder / "asset.quorin", "QUORIN_ASSET_1\n" + body));
}

Geometry Triangle(Vector3 a, Vector3 b, Vector3 c) {
    Geometry g;
    for (Vector3 p : {a, b, c}) {
        Vertex v;
        v.position = p;
        g.vertices.push_back(v);
    }
    return g;
}

TEST(AssetLibraryTest, HandlesNameAnEntryOnlyUnderTheirOwnGeneration) {
    AssetLibrary library;
    library.AddNative("mesa", "Mesa", "moveis", Triangle({0, 0, 0}, {1, 0, 0}, {0, 2, 0}));
    library.AddNative("cadeira", "Cadeira", "moveis", Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 3}));
    AssetLibrary other;

    const AssetHandle cadeira = library.Handle("cadeira");
    // The upper half is the entry's index plus one: cadeira is at index 1, so it reads 2. That
    // leaves 0 free to mean no entry.
    EXPECT_EQ(cadeira >> 32, 2u);
    EXPECT_EQ(static_cast<std::uint32_t>(cadeira), library.generation);
    EXPECT_NE(library.generation, other.generation);
    EXPECT_EQ(library.Get(cadeira), &library.entries[1]);
    EXPECT_EQ(library.Handle(""), 0u);
    EXPECT_EQ(library.Handle("sofa"), 0u);

    // With two entries the valid upper halves are 1 and 2. The last row pairs a valid 1 with the
    // other library's generation, so only the generation can turn it down.
    const struct {
        AssetHandle handle;
        const char* why;
    } refused[] = {
        {0, "no entry"},
        {library.generation, "upper half 0"},
        {(AssetHandle{2} << 32) | (library.generation + 1), "another generation"},
        {(AssetHandle{3} << 32) | library.generation, "past the end"},
        {(AssetHandle{1} << 32) | other.generation, "other library"},
    };
    for (const auto& c : refused) EXPECT_EQ(library.Get(c.handle), nullptr) << c.why;
}

TEST(AssetLibraryTest, NativeEntryTakesBoundsAndTrianglesFromItsGeometry) {
    AssetLibrary library;
    // The extremes are spread over the corners, so bounds taken from one vertex would fail: min x
    // comes from the first, max x from the second, max y and min z from the third.
    Geometry geometry = Triangle({-1, 0, 2}, {3, 0.5f, 2}, {0, 4, -1});
    geometry.vertices.push_back(geometry.vertices[0]);  // a partial triple adds no triangle
    const std::uint64_t before = library.revision;
    library.AddNative("rocha", "Rocha", "natureza", geometry);

    const SceneAsset* rocha = library.Find("rocha");
    ASSERT_NE(rocha, nullptr);
    EXPECT_EQ(rocha->name, "Rocha");
    EXPECT_EQ(rocha->category, "natureza");
    // Counts corners, not triangles: four vertices hold one full triple, which gives 3.
    EXPECT_EQ(rocha->compoundTriangles.size(), 3u);
    EXPECT_EQ(rocha->bounds.min.x, -1.0f);
    EXPECT_EQ(rocha->bounds.min.z, -1.0f);
    EXPECT_EQ(rocha->bounds.max.x, 3.0f);
    EXPECT_EQ(rocha->bounds.max.y, 4.0f);
    EXPECT_FALSE(rocha->loaded);
    EXPECT_GT(library.revision, before);
    // Two entries with one id: the first answers.
    library.AddNative("rocha", "Outra", "natureza", geometry);
    EXPECT_EQ(library.Find("rocha"), &library.entries[0]);
}

TEST(AssetLibraryTest, BehaviourOfTheSameNameIsReplaced) {
    AssetLibrary library;
    library.RegisterBehaviour({"porta", "", {}, false, ""});
    library.RegisterBehaviour({"bau", "", {}, false, ""});
    library.RegisterBehaviour({"porta", "Porta", {{"forca", "2"}}, true, ""});
    ASSERT_EQ(library.behaviours.size(), 2u);
    EXPECT_EQ(library.behaviours[0].label, "Porta");
    EXPECT_TRUE(library.behaviours[0].gameControlled);
}

class AssetLibraryFolder : public testing::Test {
protected:
    // Four manifests with different fates: mesa takes its id from its folder, cadeira is listed
    // under the id banco, lixo is left out by the ignorar rule, and Mau-Id fails because capitals
    // and hyphens are not allowed in an id. Two packages and one problem remain.
    void SetUp() override {
        WritePackage(root_ / "moveis/mesa", "tipo = objeto\n");
        WritePackage(root_ / "moveis/cadeira", "tipo = objeto\nid = banco\n");
        WritePackage(root_ / "velho/lixo", "tipo = objeto\n");
        WritePackage(root_ / "ruim/Mau-Id", "tipo = objeto\n");
        ASSERT_TRUE(WriteFileBytes(root_ / "biblioteca.settings",
                                   "QUORIN_BIBLIOTECA_1\nignorar velho/*\n"));
        library_.SetFolders(root_.Path(), root_ / "arvores", root_.Path());
        library_.reader = reader_.Reader();
    }

    quorin::test::TempDir root_;
    AssetLibrary library_;
    FakeReader reader_;
};

TEST_F(AssetLibraryFolder, OnDemandListsPackagesAndRequestQueuesThem) {
    library_.onDemand = true;
    library_.LoadLibrary();
    EXPECT_TRUE(reader_.read.empty());
    ASSERT_EQ(library_.deferred.size(), 2u);
    EXPECT_EQ(library_.deferred.begin()->first, "banco");  // sorted ids
    EXPECT_EQ(library_.problems.size(), 1u);               // the invalid id
    EXPECT_TRUE(library_.Known("mesa"));
    EXPECT_FALSE(library_.Known("lixo"));  // left out by the rules
    EXPECT_EQ(library_.Find("mesa"), nullptr);

    EXPECT_TRUE(library_.Request("mesa"));
    EXPECT_EQ(library_.deferred.count("mesa"), 0u);
    ASSERT_EQ(library_.requests.size(), 1u);
    EXPECT_TRUE(library_.Request("mesa"));  // already queued
    EXPECT_EQ(library_.requests.size(), 1u);
    EXPECT_TRUE(library_.Known("mesa"));
    EXPECT_FALSE(library_.Request("nada"));

    // Loads in the order given, taking mesa from requests and banco from deferred. The problem
    // list starts afresh: the invalid id reported by the scan is gone and only nada is left.
    library_.LoadPackages({"mesa", "banco", "nada"});
    EXPECT_EQ(reader_.read, (std::vector<std::string>{"mesa", "cadeira"}));
    EXPECT_TRUE(library_.deferred.empty());
    EXPECT_TRUE(library_.requests.empty());
    ASSERT_EQ(library_.problems.size(), 1u);
    EXPECT_EQ(library_.problems[0], "O pacote nada não está na biblioteca.");
    const SceneAsset* banco = library_.Find("banco");
    ASSERT_NE(banco, nullptr);
    EXPECT_EQ(banco->collision, kCollisionMesh);
    EXPECT_TRUE(library_.Request("banco"));

    // A rescan keeps what is loaded and lists nothing again.
    library_.LoadLibrary();
    EXPECT_TRUE(library_.deferred.empty());
    EXPECT_EQ(reader_.read.size(), 2u);
}

TEST_F(AssetLibraryFolder, FullLoadReadsEveryPackageOnceAndReportsRefusals) {
    reader_.refuse = "cadeira";
    library_.LoadLibrary();
    EXPECT_EQ(reader_.read, (std::vector<std::string>{"cadeira", "mesa"}));
    ASSERT_EQ(library_.entries.size(), 1u);
    EXPECT_EQ(library_.entries[0].id, "mesa");
    // The bad id comes first although ruim sorts after moveis, because ids are checked while
    // scanning, before the first package is read.
    ASSERT_EQ(library_.problems.size(), 2u);
    EXPECT_NE(library_.problems[0].find("Id inválido"), std::string::npos);
    EXPECT_EQ(library_.problems[1], "recusado: cadeira");

    // The refused package is read again on the next refresh; the loaded one is not.
    reader_.refuse.clear();
    library_.LoadLibrary();
    EXPECT_EQ(reader_.read.back(), "cadeira");
    EXPECT_EQ(reader_.read.size(), 3u);
    // A reloaded entry keeps its place, so its handle still names it.
    const AssetHandle mesa = library_.Handle("mesa");
    // Index 0 is mesa, the only entry left by the first load. Once it is marked unloaded by hand,
    // Request answers false for it, while LoadPackages brings it back and clears the flag.
    library_.entries[0].unloaded = true;
    EXPECT_FALSE(library_.Request("mesa"));
    library_.LoadPackages({"mesa"});
    EXPECT_EQ(library_.Get(mesa), library_.Find("mesa"));
    EXPECT_FALSE(library_.Find("mesa")->unloaded);
}

#ifndef _WIN32
// A manifest a sudo run left behind (root's, 0600) may be whole: the
// catalogue says it could not be read and why, not that it is invalid.
TEST(AssetLibraryTest, AManifestThePersonMayNotReadIsNotCalledInvalid) {
    const quorin::test::UserFolder root;
    WritePackage(root / "selada", "tipo = objeto\n");
    ASSERT_TRUE(WriteFileBytes(root / "torta" / "asset.quorin", "não é manifesto"));
    quorin::test::HandToOrdinaryUser(root.Path());
    quorin::test::MakeUnreadableToOrdinaryUser(root / "selada" / "asset.quorin");
    // The library is built and scanned inside the callback, under the account without read
    // permission; a scan by root would get past the file mode and miss the case.
    quorin::test::RunAsOrdinaryUser([&] {
        FakeReader reader;
        AssetLibrary library;
        library.SetFolders(root.Path(), {}, root.Path());
        library.reader = reader.Reader();
        library.LoadLibrary();
        EXPECT_TRUE(library.entries.empty());
        EXPECT_EQ(library.problems,
                  (std::vector<std::string>{
                      "Manifesto não lido: " + (root / "selada" / "asset.quorin").string() +
                          " (O asset.quorin não pôde ser lido: sem permissão de leitura.)",
                      "Manifesto inválido: " + (root / "torta" / "asset.quorin").string()}));
    });
}
#endif

TEST(AssetLibraryTest, LoadingWithoutAReaderSaysSo) {
    quorin::test::TempDir root;
    WritePackage(root / "mesa", "tipo = objeto\n");
    AssetLibrary library;
    // No reader is assigned, so the scan still finds mesa, but loading it ends as one problem
    // naming its id and leaves no entry behind.
    library.SetFolders(root.Path(), {}, root.Path());
    library.LoadLibrary();
    EXPECT_TRUE(library.entries.empty());
    ASSERT_EQ(library.problems.size(), 1u);
    EXPECT_EQ(library.problems[0], "Nenhum leitor de pacotes instalado; mesa não foi carregado.");
}

}  // namespace
