/*
 * Exercises the edits a library makes to packages on disk: collision, size, name, folder and
 * retirement. Each test starts from a temporary project with three packages, which Refresh turns
 * into entries. An edit is checked on both sides, in the entry in memory and in the manifest on
 * disk, and a refused edit must leave its subject as it was. Positions and handles taken before an
 * edit are used again after it, so entries have to keep their slots.
 */
#include "asset_pipeline/asset_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/durable_write.h"
#include "tests/support/test_support.h"

namespace {

using namespace quorin::core;
namespace fs = std::filesystem;
using quorin::test::ReadFileBytes;
using quorin::test::WriteFileBytes;

// Builds two objects and a tree under the library folder, plus an empty folder to move into. The
// index file sits beside the project in the same temporary directory, so nothing outlives the
// test.
class AssetEdits : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_ / "projeto";
        lib_ = root_ / "assets" / "biblioteca";
        ASSERT_TRUE(WriteFileBytes(lib_ / "moveis" / "mesa" / "asset.quorin",
                                   "QUORIN_ASSET_1\ntipo = objeto\nid = mesa\nnome = Mesa\n"
                                   "categoria = Especial\ntamanho = 2\n"));
        ASSERT_TRUE(WriteFileBytes(lib_ / "moveis" / "cadeira" / "asset.quorin",
                                   "QUORIN_ASSET_1\ntipo = objeto\nid = cadeira\n"));
        ASSERT_TRUE(WriteFileBytes(lib_ / "arvores" / "ipe" / "asset.quorin",
                                   "QUORIN_ASSET_1\ntipo = arvore\nid = ipe\ntronco = t.glb\n"));
        fs::create_directories(lib_ / "pedras");
        // Folders, flags and index path are set before Refresh, because that call builds the
        // entries the tests work on.
        library_.SetFolders(lib_, root_ / "arvores", root_);
        library_.onDemand = true;
        library_.listFromIndex = true;
        library_.indexFile = dir_ / "cache" / "indice.txt";
        library_.Refresh();
        ASSERT_EQ(library_.entries.size(), 3u);
    }

    // Searches by id so the tests don't depend on the order in which Refresh found the packages.
    // Gives -1 when no entry has the id.
    long long IndexOf(const std::string& id) {
        for (std::size_t i = 0; i < library_.entries.size(); ++i) {
            if (library_.entries[i].id == id) return static_cast<long long>(i);
        }
        return -1;
    }

    quorin::test::TempDir dir_;
    fs::path root_, lib_;
    AssetLibrary library_;
};

TEST_F(AssetEdits, CollisionAndSizeWriteTheManifestBeforeTheEntryChanges) {
    const long long mesa = IndexOf("mesa");
    // Kept to show that one successful edit raises the revision by exactly one.
    const std::uint64_t revision = library_.revision;
    ASSERT_TRUE(library_.SetObjectCollision(mesa, kCollisionMesh));
    EXPECT_EQ(library_.entries[mesa].collision, kCollisionMesh);
    EXPECT_EQ(library_.entries[mesa].manifest.Text("colisao", ""), "malha");
    EXPECT_NE(ReadFileBytes(library_.entries[mesa].manifestPath).find("colisao = malha"),
              std::string::npos);
    EXPECT_EQ(library_.revision, revision + 1);
    library_.entries[IndexOf("ipe")].treeIndex = 0;  // as an assembled tree has
    // Object edits are refused for an entry that holds a tree, and for a position past the end,
    // such as 99 here.
    EXPECT_FALSE(library_.SetObjectCollision(IndexOf("ipe"), kCollisionBox));
    EXPECT_FALSE(library_.SetObjectSize(IndexOf("ipe"), 3.0f));
    EXPECT_FALSE(library_.SetObjectCollision(99, kCollisionBox));

    // A listed entry scales its remembered bounds to the new largest side.
    library_.entries[mesa].bounds = {{-1, 0, -0.5f}, {1, 1, 0.5f}};
    ASSERT_TRUE(library_.SetObjectSize(mesa, 4.0f));
    EXPECT_EQ(library_.entries[mesa].bounds.max.x, 2.0f);
    EXPECT_EQ(library_.entries[mesa].bounds.max.y, 2.0f);
    EXPECT_EQ(library_.entries[mesa].manifest.Text("tamanho", ""), "4");
    for (const float odd :
         {-3.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        // Set again on each pass, since the previous odd size has already flattened the bounds to
        // zero. A negative or non-finite size is accepted as 0, and the key leaves the manifest
        // instead of being written as 0.
        library_.entries[mesa].bounds = {{-1, 0, -1}, {1, 1, 1}};
        ASSERT_TRUE(library_.SetObjectSize(mesa, odd));
        EXPECT_EQ(library_.entries[mesa].size, 0.0f);
        EXPECT_EQ(library_.entries[mesa].bounds.max.x, 0.0f);  // no NaN anywhere
        EXPECT_FALSE(library_.entries[mesa].manifest.Has("tamanho"));
    }

    // The write fails: nothing changes.
    library_.entries[mesa].bounds = {{-1, 0, -1}, {1, 1, 1}};
    const std::uint64_t before = library_.revision;
    // The failure is armed right before the edit it has to stop. The first one hits while the
    // content is being written, the second at the replacing of the target; in both cases the entry
    // keeps its old values, because it changes only after the manifest is stored.
    InjectWriteFailure(WriteStep::WriteContent);
    EXPECT_FALSE(library_.SetObjectSize(mesa, 9.0f));
    EXPECT_EQ(library_.entries[mesa].size, 0.0f);
    EXPECT_EQ(library_.entries[mesa].bounds.max.x, 1.0f);
    EXPECT_EQ(library_.revision, before);
    InjectWriteFailure(WriteStep::ReplaceTarget);
    EXPECT_FALSE(library_.SetObjectCollision(mesa, kCollisionCircle));
    EXPECT_EQ(library_.entries[mesa].collision, kCollisionMesh);
    EXPECT_EQ(ReadFileBytes(library_.entries[mesa].manifestPath).find("tamanho = 9"),
              std::string::npos);

    library_.entries[IndexOf("cadeira")].listedOnly = false;  // neither loaded nor listed
    EXPECT_FALSE(library_.SetObjectSize(IndexOf("cadeira"), 1.0f));
}

TEST_F(AssetEdits, RenameTrimsTheNameAndRefusesOutsiders) {
    // Starts with text so that a successful rename can be seen to leave the error argument alone.
    std::string error = "intacto";
    const long long cadeira = IndexOf("cadeira");
    ASSERT_TRUE(library_.RenamePackage(cadeira, "  Cadeira alta \t", error));
    EXPECT_EQ(error, "intacto");
    EXPECT_EQ(library_.entries[cadeira].name, "Cadeira alta");
    // Loaded afresh from disk, so the trimmed name is checked in the stored manifest and not just
    // in the entry.
    Manifest stored;
    ASSERT_TRUE(LoadManifest(library_.entries[cadeira].manifestPath, stored));
    EXPECT_EQ(stored.Text("nome", ""), "Cadeira alta");

    // Trimming comes before the empty check: a name of spaces and tabs counts as empty. A line
    // feed inside the name is refused because a manifest holds one pair per line.
    EXPECT_FALSE(library_.RenamePackage(cadeira, " \t ", error));
    EXPECT_EQ(error, "O nome não pode ficar vazio.");
    EXPECT_FALSE(library_.RenamePackage(cadeira, "a\nb", error));
    EXPECT_EQ(error, "O nome é uma linha só.");
    // A native entry has no package in the library, so there is no manifest for a rename to write
    // to.
    library_.AddNative("nativo", "Nativo", "x", Geometry{});
    EXPECT_FALSE(library_.RenamePackage(IndexOf("nativo"), "Outro", error));
    EXPECT_EQ(error,
              "Só assets da biblioteca podem ser renomeados; os do jogo têm o nome que o jogo dá.");
    // With a header it doesn't know, the manifest can't be read, and the rename stops there. The
    // message uses the name the entry still has.
    ASSERT_TRUE(WriteFileBytes(library_.entries[cadeira].manifestPath, "QUORIN_ASSET_9\n"));
    EXPECT_FALSE(library_.RenamePackage(cadeira, "Outro", error));
    EXPECT_EQ(error, "O manifesto de Cadeira alta não pôde ser lido.");
}

TEST_F(AssetEdits, MoveAndRenameFolderRelocateEntriesInTheirSlots) {
    std::string error;
    const long long mesa = IndexOf("mesa");
    // Taken before the move. Get must still reach the same entry afterwards, although its path and
    // category have changed.
    const AssetHandle handle = library_.HandleAt(mesa);
    // The deferred table maps an id to its manifest path, so a move has to update it along with
    // the entry.
    library_.deferred["mesa"] = library_.entries[mesa].manifestPath;
    ASSERT_TRUE(library_.MovePackage(mesa, lib_ / "moveis", error));  // already there
    ASSERT_TRUE(library_.MovePackage(mesa, lib_ / "pedras", error)) << error;
    SceneAsset& moved = *library_.Get(handle);
    EXPECT_EQ(moved.manifestPath, fs::weakly_canonical(lib_ / "pedras" / "mesa" / "asset.quorin"));
    // Without its "categoria" key the entry takes its category from the folder, so "Especial"
    // becomes "pedras".
    EXPECT_EQ(moved.category, "pedras");  // the explicit category went away
    EXPECT_FALSE(moved.manifest.Has("categoria"));
    EXPECT_EQ(ReadFileBytes(moved.manifestPath).find("categoria"), std::string::npos);
    EXPECT_EQ(moved.sourceLabel, "assets/biblioteca/pedras/mesa/asset.quorin");
    EXPECT_EQ(library_.deferred["mesa"], moved.manifestPath);
    EXPECT_TRUE(fs::exists(lib_ / "pedras" / "mesa" / "asset.quorin"));

    EXPECT_FALSE(library_.MovePackage(mesa, dir_ / "fora", error));
    EXPECT_EQ(error, "A pasta de destino fica fora da biblioteca.");
    // A folder of the same name at the destination blocks the move even when it is empty, so
    // nothing gets merged or overwritten.
    fs::create_directories(lib_ / "moveis" / "mesa");
    EXPECT_FALSE(library_.MovePackage(mesa, lib_ / "moveis", error));
    EXPECT_EQ(error,
              "Já existe uma pasta mesa em assets/biblioteca/moveis; Mesa ficou onde estava.");
    EXPECT_FALSE(library_.MovePackage(-1, lib_, error));
    EXPECT_EQ(error, "A entrada não é um pacote da biblioteca: vem do jogo ou de outra pasta.");

    // On a file system that ignores letter case the new name already seems to exist, being the
    // same folder. This must not count as a clash, unlike "moveis" below.
    ASSERT_TRUE(library_.RenameFolder("pedras", "Pedras", error)) << error;  // only the case
    EXPECT_EQ(library_.Get(handle)->category, "Pedras");
    EXPECT_EQ(library_.Get(handle)->manifestPath,
              fs::weakly_canonical(lib_ / "Pedras" / "mesa" / "asset.quorin"));
    EXPECT_NE(std::find(library_.folders.begin(), library_.folders.end(), "Pedras"),
              library_.folders.end());
    EXPECT_FALSE(library_.RenameFolder("Pedras", "moveis", error));
    EXPECT_EQ(error, "Já existe uma pasta chamada moveis aqui.");
    EXPECT_FALSE(library_.RenameFolder("sumiu", "x", error));
    EXPECT_EQ(error, "A pasta sumiu não existe mais.");
    // An empty path names no folder below the library, so it is refused before the new name
    // matters.
    EXPECT_FALSE(library_.RenameFolder("", "x", error));
    EXPECT_EQ(error, "Escolha uma pasta da biblioteca.");
    // CON is a reserved device name on Windows. It is refused on every platform, so a project can
    // be carried from one to another.
    EXPECT_FALSE(library_.RenameFolder("Pedras", "CON", error));
    EXPECT_EQ(error, "Nome de pasta inválido: evite / \\ : * ? \" < > | e pontos no início.");
}

TEST_F(AssetEdits, RetiredSlotsStayAndDescribeResolvesAgain) {
    // Retiring empties the slot but does not erase it. Erasing would shift the later entries and
    // make positions held elsewhere point to the wrong asset.
    const std::size_t count = library_.entries.size();
    const long long cadeira = IndexOf("cadeira");
    library_.deferred["cadeira"] = "x";
    const std::uint64_t revision = library_.revision;
    library_.RetirePackage(cadeira);
    EXPECT_EQ(library_.entries.size(), count);
    EXPECT_TRUE(library_.entries[cadeira].retired);
    EXPECT_TRUE(library_.entries[cadeira].id.empty());
    EXPECT_EQ(library_.deferred.count("cadeira"), 0u);
    EXPECT_EQ(library_.Find("cadeira"), nullptr);
    EXPECT_EQ(library_.revision, revision + 1);
    EXPECT_FALSE(library_.InLibrary(cadeira));

    SceneAsset& mesa = library_.entries[IndexOf("mesa")];
    // Describe takes bare manifest lines, without the header, and resolves them with the usual
    // limits: 0.7 becomes 0.5.
    library_.Describe(mesa, "colisao = circulo\nvariacao_cor = 0.7");
    EXPECT_EQ(mesa.collision, kCollisionCircle);
    EXPECT_EQ(mesa.colourVariation, 0.5f);
    // Text with no "=" yields no pair, so the collision set a moment ago stays.
    library_.Describe(mesa, "linha sem igual");
    EXPECT_EQ(mesa.collision, kCollisionCircle);  // kept
}

}  // namespace
