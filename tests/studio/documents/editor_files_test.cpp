// The editor's text files (missing told from unreadable, bytes kept) and new
// map files (the first free "mapa_N.scene" beside the open map).

#include <gtest/gtest.h>

#include "core/scene/scene_file.h"
#include "studio/editor_state.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;
using Read = EditorFiles::TextReadResult;

TEST(EditorFilesTest, TextFilesTellMissingFromUnreadable) {
    test::TempDir dir;
    const EditorFiles files;
    std::string text = "antes";
    EXPECT_EQ(files.ReadText(dir / "nada.settings", text), Read::Missing);
    fs::create_directories(dir / "pasta");
    EXPECT_EQ(files.ReadText(dir / "pasta", text), Read::Unreadable);
    EXPECT_EQ(text, "antes");
    std::string error;
    ASSERT_TRUE(files.WriteText(dir / "a" / "lista.settings", "um\r\ndois\n", error)) << error;
    EXPECT_EQ(files.ReadText(dir / "a" / "lista.settings", text), Read::Read);
    EXPECT_EQ(text, "um\r\ndois\n");
    EXPECT_FALSE(files.WriteText(dir / "pasta", "x", error));
    EXPECT_FALSE(error.empty());
}

TEST(EditorFilesTest, NewMapsTakeTheFirstFreeName) {
    test::TempDir dir;
    const EditorFiles files;
    const qc::Scene scene = qc::BlankScene("Nova", 32, 32, false);
    const fs::path anchor = dir / "novos" / "mapas" / "aberto.scene";  // folders made first
    fs::path created;
    std::string error;
    ASSERT_TRUE(files.CreateMap(anchor, scene, created, error)) << error;
    EXPECT_EQ(created, dir / "novos" / "mapas" / "mapa_1.scene");
    fs::create_directories(dir / "novos" / "mapas" / "mapa_2.scene");  // a folder takes the name
    ASSERT_TRUE(qc::SaveScene(dir / "novos" / "mapas" / "mapa_4.scene", scene));
    ASSERT_TRUE(files.CreateMap(anchor, scene, created, error));
    EXPECT_EQ(created, dir / "novos" / "mapas" / "mapa_3.scene");
    ASSERT_TRUE(files.CreateMap(anchor, scene, created, error));
    EXPECT_EQ(created, dir / "novos" / "mapas" / "mapa_5.scene");
    qc::Scene bad = scene;
    bad.terrain.width = -1.0f;
    created.clear();
    EXPECT_FALSE(files.CreateMap(anchor, bad, created, error));
    EXPECT_EQ(error, "Falha ao criar o mapa. O mapa atual foi preservado.");
    EXPECT_TRUE(created.empty());
    EXPECT_FALSE(fs::exists(dir / "novos" / "mapas" / "mapa_6.scene"));
    EXPECT_FALSE(files.CreateMap("solto.scene", scene, created, error));
    EXPECT_EQ(error, "Não foi possível criar a pasta de mapas.");
}

}  // namespace
}  // namespace quorin::editor
