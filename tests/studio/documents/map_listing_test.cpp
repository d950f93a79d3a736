// The maps dialog's listing of a folder: maps and worlds by their own names,
// unreadable ones marked, nothing from subfolders, one order by path.

#include <gtest/gtest.h>

#include "core/partition/world_manifest.h"
#include "core/scene/scene_file.h"
#include "studio/editor_state.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;

// Fills one folder with good, broken and misleading entries and compares ListMaps with the exact
// list expected: paths, labels and valid flags. A second test, outside Windows, puts FIFOs where a
// map and a world's manifest would be and checks that the listing still returns.
TEST(MapListingTest, MapsAndWorldsOfOneFolder) {
    test::TempDir dir;
    const EditorFiles files;
    // An empty folder and a missing one both give an empty list.
    EXPECT_TRUE(files.ListMaps(dir.Path()).empty());
    EXPECT_TRUE(files.ListMaps(dir / "nao-existe").empty());

    // Two maps share the name "Baía", so the label cannot settle their order. By path, "B.scene"
    // comes before "a.scene" because capitals sort first.
    ASSERT_TRUE(qc::SaveScene(dir / "B.scene", qc::BlankScene("Baía", 32, 32, false)));
    ASSERT_TRUE(qc::SaveScene(dir / "a.scene", qc::BlankScene("Baía", 32, 32, false)));
    ASSERT_TRUE(test::WriteFileBytes(dir / "quebrado.scene", "não é um mapa"));
    // The suffix is matched with its case, so neither of these two is listed, not even as invalid.
    ASSERT_TRUE(test::WriteFileBytes(dir / "MAPA.SCENE", "x"));
    ASSERT_TRUE(test::WriteFileBytes(dir / "Mapa.Scene", "x"));
    // The kind of entry counts as well as the suffix: a plain file named as a world and a folder
    // named as a map are both left out, while a world folder without a manifest is listed as
    // invalid.
    ASSERT_TRUE(test::WriteFileBytes(dir / "falso.qrnworld", "um arquivo, não uma pasta"));
    fs::create_directories(dir / "pasta.scene");
    fs::create_directories(dir / "vazio.qrnworld");
    ASSERT_TRUE(qc::SaveScene(dir / "copias" / "a" / "escondido.scene",
                              qc::BlankScene("Escondido", 32, 32, false)));
    qc::partition::WorldManifest manifest;
    manifest.name = "Ilha";
    // The corners are inclusive: 3 - 0 + 1 = 4 by 1 - 0 + 1 = 2, the "4 x 2 células" of the label.
    manifest.extent = {0, 0, 3, 1};
    manifest.id = "0123456789abcdef0123456789abcdef";
    // Rules out a bad manifest as the reason if the world is later listed as invalid.
    ASSERT_TRUE(manifest.Valid()) << manifest.Problem();
    ASSERT_TRUE(test::WriteFileBytes(dir / "A.qrnworld" / "world.qrnworld",
                                     qc::partition::ManifestText(manifest)));

    const std::vector<EditorFiles::MapFile> list = files.ListMaps(dir.Path());
    struct Expected {
        const char* name;
        const char* label;
        bool valid;
    } expected[] = {
        {"A.qrnworld", "Ilha (mundo, 4 x 2 células)", true},
        {"B.scene", "Baía", true},
        {"a.scene", "Baía", true},
        {"quebrado.scene", "quebrado.scene (inválido)", false},
        {"vazio.qrnworld", "vazio.qrnworld (mundo inválido)", false},
    };
    // The equal size proves that the left-out entries are absent, and keeps the loop within
    // expected.
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].path, dir / expected[i].name) << i;
        EXPECT_EQ(list[i].label, expected[i].label) << i;
        EXPECT_EQ(list[i].valid, expected[i].valid) << i;
    }
}

#ifndef _WIN32
// A FIFO among the maps, or in a world's manifest, must not hold the dialog:
// the world is listed as invalid and the FIFO map is not listed.
TEST(MapListingTest, FifosAreNeverWaitedOn) {
    test::TempDir dir;
    const EditorFiles files;
    // Opening a FIFO to read normally blocks until a writer comes, so a listing that opened this
    // manifest plainly would hang.
    ASSERT_TRUE(test::MakeFifo(dir / "canal.qrnworld" / "world.qrnworld"));
    ASSERT_TRUE(test::MakeFifo(dir / "canal.scene"));
    std::vector<EditorFiles::MapFile> list;
    EXPECT_TRUE(test::ReturnsBesideFifo(
        dir / "canal.qrnworld" / "world.qrnworld", [&] { return files.ListMaps(dir.Path()); },
        list))
        << "the listing waited on the FIFO";
    // The world stays in the list because its folder is real; the FIFO named as a map is dropped.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, dir / "canal.qrnworld");
    EXPECT_EQ(list[0].label, "canal.qrnworld (mundo inválido)");
    EXPECT_FALSE(list[0].valid);
}
#endif

}  // namespace
}  // namespace quorin::editor
