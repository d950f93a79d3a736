// The editor's text files (missing told from unreadable, bytes kept) and new
// map files (the first free "mapa_N.scene" beside the open map).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scene/scene_file.h"
#include "studio/editor_state.h"
#include "tests/support/fifo_files.h"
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
    EXPECT_EQ(files.ReadText(dir / "nada.settings", 1024, text), Read::Missing);
    fs::create_directories(dir / "pasta");
    EXPECT_EQ(files.ReadText(dir / "pasta", 1024, text), Read::Unreadable);
    EXPECT_EQ(text, "antes");
    std::string error;
    ASSERT_TRUE(files.WriteText(dir / "a" / "lista.settings", "um\r\ndois\n", error)) << error;
    EXPECT_EQ(files.ReadText(dir / "a" / "lista.settings", 1024, text), Read::Read);
    EXPECT_EQ(text, "um\r\ndois\n");
    EXPECT_FALSE(files.WriteText(dir / "pasta", "x", error));
    EXPECT_FALSE(error.empty());
}

// The lists and presets are read at start, before the window shows: a FIFO
// in a list's place must not hold the editor, and a file far past its kind's
// size is not read whole. Both are unreadable, named in a warning line and
// in the sentence the caller puts on the status line.
TEST(EditorFilesTest, OnlyRegularFilesUpToTheirLimitAreRead) {
    test::TempDir dir;
    const EditorFiles files;
    const fs::path big = dir / "grande.settings";
    ASSERT_TRUE(test::WriteFileBytes(big, "QUORIN_RECENT_1\n"));
    quorin::test::ResizeFile(big, 1025);
    const std::string odd =
        " não é um arquivo comum (é uma pasta, um canal ou um dispositivo) e não foi lido.";
    struct Case {
        fs::path path;
        std::string refusal;
    };
    std::vector<Case> cases = {
        {big, "O grande.settings tem mais de 1 KiB e não foi lido."},
        {dir / "pasta.settings", "O pasta.settings" + odd},
    };
    fs::create_directories(dir / "pasta.settings");
#ifndef _WIN32
    ASSERT_TRUE(test::MakeFifo(dir / "canal.settings"));
    cases.push_back({dir / "canal.settings", "O canal.settings" + odd});
#endif
    for (const Case& c : cases) {
        std::string text = "antes";
        std::string refusal = "outra";
        testing::internal::CaptureStdout();
        Read read = Read::Read;
#ifndef _WIN32
        EXPECT_TRUE(test::ReturnsBesideFifo(
            dir / "canal.settings", [&] { return files.ReadText(c.path, 1024, text, &refusal); },
            read))
            << c.path << ": the read waited on the FIFO";
#else
        read = files.ReadText(c.path, 1024, text, &refusal);
#endif
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: EDITOR: " + c.refusal + "\n")
            << c.path;
        EXPECT_EQ(read, Read::Unreadable) << c.path;
        EXPECT_EQ(refusal, c.refusal) << c.path;
        EXPECT_EQ(text, "antes") << c.path;
    }
    // At its limit the file is read; the refusal is cleared.
    quorin::test::ResizeFile(big, 1024);
    std::string text, refusal = "outra";
    EXPECT_EQ(files.ReadText(big, 1024, text, &refusal), Read::Read);
    EXPECT_EQ(text.size(), 1024u);
    EXPECT_EQ(refusal, "");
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
