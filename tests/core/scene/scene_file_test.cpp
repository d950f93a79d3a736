#include "core/scene/scene_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/foundation/durable_write.h"
#include "core/scene/scene_format.h"
#include "core/scene/scene_validation.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

TEST(SceneFile, SaveAndLoadRoundTrip) {
    TempDir dir;
    Scene s = NewWorldScene();
    SceneObject o;
    o.id = s.nextId++;
    o.asset = "arvore";
    s.objects.push_back(o);
    const fs::path path = dir / "mapa.scene";
    ASSERT_TRUE(SaveScene(path, s));
    EXPECT_EQ(ReadFileBytes(path), SceneText(s));
    Scene back;
    ASSERT_TRUE(LoadScene(path, back));
    EXPECT_EQ(SceneText(back), SceneText(s));

    // A file with CR LF line ends loads as well.
    std::string crlf;
    for (char c : ReadFileBytes(path)) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    ASSERT_TRUE(WriteFileBytes(dir / "crlf.scene", crlf));
    Scene fromCrlf;
    EXPECT_TRUE(LoadScene(dir / "crlf.scene", fromCrlf));
}

TEST(SceneFile, InvalidSceneIsNotWritten) {
    TempDir dir;
    const fs::path path = dir / "mapa.scene";
    ASSERT_TRUE(WriteFileBytes(path, "anterior"));
    Scene bad;
    bad.nextId = 0;
    EXPECT_FALSE(SaveScene(path, bad));
    EXPECT_EQ(ReadFileBytes(path), "anterior");

    SceneDocument doc;
    doc.Reset(bad);
    std::string error;
    EXPECT_FALSE(SaveDocument(path, doc, error));
    EXPECT_EQ(error, "o mapa tem dados inv\xc3\xa1lidos e n\xc3\xa3o foi gravado.");
    EXPECT_EQ(ReadFileBytes(path), "anterior");

    doc.Reset(Scene());
    EXPECT_TRUE(SaveDocument(path, doc, error));
    EXPECT_EQ(ReadFileBytes(path), doc.Text());
}

TEST(SceneFile, LoadFailuresLeaveTheSceneUntouched) {
    TempDir dir;
    Scene s;
    s.name = "intocado";
    EXPECT_FALSE(LoadScene(dir / "nao_existe.scene", s));
    ASSERT_TRUE(WriteFileBytes(dir / "lixo.scene", "QUORIN_SCENE_37 1 0 MAP"));
    EXPECT_FALSE(LoadScene(dir / "lixo.scene", s));
    EXPECT_EQ(s.name, "intocado");
}

TEST(SceneFile, RememberAndFindTheActiveMap) {
    TempDir dir;
    const fs::path map = dir / "vale.scene";
    ASSERT_TRUE(WriteFileBytes(map, "x"));
    ASSERT_TRUE(RememberMap(map));
    EXPECT_EQ(ReadFileBytes(dir / "active.txt"), "vale.scene\n");
    EXPECT_EQ(ActiveMap(dir.Path(), "padrao.scene"), map);

    fs::create_directories(dir / "mundo.qrnworld");
    ASSERT_TRUE(WriteFileBytes(dir / "active.txt", "mundo.qrnworld\r\n"));
    EXPECT_EQ(ActiveMap(dir.Path(), "padrao.scene"), dir / "padrao.scene");
    ASSERT_TRUE(WriteFileBytes(dir / "mundo.qrnworld" / "world.qrnworld", "QUORIN_WORLD_1\n"));
    EXPECT_EQ(ActiveMap(dir.Path(), "padrao.scene"), dir / "mundo.qrnworld");

    const char* fallbacks[] = {
        "sumiu.scene\n",     // file missing
        "sub/vale.scene\n",  // folder part
        "vale.SCENE\n",      // extension differs in case
        "",                  // empty file
        "\xff\xfe.scene\n",  // not UTF-8
        " vale.scene\n",     // spaces are not trimmed
        "\nvale.scene\n",    // a second line is never read
    };
    for (const char* content : fallbacks) {
        ASSERT_TRUE(WriteFileBytes(dir / "active.txt", content));
        EXPECT_EQ(ActiveMap(dir.Path(), "padrao.scene"), dir / "padrao.scene") << content;
    }
    fs::remove(dir / "active.txt");
    EXPECT_EQ(ActiveMap(dir.Path(), "padrao.scene"), dir / "padrao.scene");
}

#ifndef _WIN32
// The start map and the remembered one are read before the editor's window
// shows: a FIFO named as either must not hold it. A FIFO map does not load
// (the scene is untouched) and a FIFO "active.txt" gives the fallback.
TEST(SceneFile, AFifoIsNeverWaitedOn) {
    TempDir dir;
    const fs::path map = dir / "canal.scene";
    ASSERT_TRUE(quorin::test::MakeFifo(map));
    Scene s;
    s.name = "intocado";
    bool loaded = true;
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        map, [&] { return LoadScene(map, s); }, loaded))
        << "the map's read waited on the FIFO";
    EXPECT_FALSE(loaded);
    EXPECT_EQ(s.name, "intocado");

    const fs::path active = dir / "active.txt";
    ASSERT_TRUE(quorin::test::MakeFifo(active));
    fs::path found;
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        active, [&] { return ActiveMap(dir.Path(), "padrao.scene"); }, found))
        << "the active map's read waited on the FIFO";
    EXPECT_EQ(found, dir / "padrao.scene");
}
#endif

TEST(SceneFile, BlankAndNewWorldScenes) {
    const Scene day = BlankScene("Dia", 200.0f, 100.0f, false);
    EXPECT_EQ(day.environment.hour, 12.0f);
    EXPECT_FALSE(day.terrain.legacyField);
    EXPECT_EQ(day.terrain.width, 200.0f);
    EXPECT_TRUE(day.terrain.layers.empty());
    EXPECT_TRUE(day.terrain.bodies.empty());
    EXPECT_EQ(day.terrain.heights.size(), 177u * 177u);
    EXPECT_GT(day.terrain.revision, 0u);
    EXPECT_TRUE(Valid(day));

    const Scene night = BlankScene("Noite", 100.0f, 100.0f, true);
    EXPECT_EQ(night.environment.hour, 23.0f);
    EXPECT_TRUE(night.night);

    const Scene world = NewWorldScene();
    EXPECT_EQ(world.name, "Novo mundo");
    EXPECT_EQ(world.terrain.width, 128.0f);
    EXPECT_EQ(world.terrain.depth, 128.0f);
    for (float h : world.terrain.heights) ASSERT_EQ(h, 0.0f);
}

TEST(SceneFile, EnsureMapWater) {
    Scene s = NewWorldScene();
    WaterBody pond;
    pond.id = s.nextId++;
    pond.outline = {{0, 0}, {5, 0}, {0, 5}};
    s.terrain.bodies.push_back(pond);
    const int next = s.nextId;
    WaterBody& water = EnsureMapWater(s);
    EXPECT_EQ(water.id, next);
    EXPECT_EQ(water.name, "\xc3\x81gua");
    EXPECT_EQ(s.nextId, next + 1);
    EXPECT_EQ(s.terrain.bodies.size(), 2u);
    EXPECT_EQ(&EnsureMapWater(s), &s.terrain.bodies[1]);
    EXPECT_EQ(s.terrain.bodies.size(), 2u);
    EXPECT_TRUE(Valid(s));

    Scene sea = NewWorldScene();
    WaterBody ocean;
    ocean.id = sea.nextId++;
    ocean.kind = WaterBody::Sea;
    sea.terrain.bodies.push_back(ocean);
    EXPECT_EQ(EnsureMapWater(sea).kind, WaterBody::Sea);
}

}  // namespace
}  // namespace quorin::core

namespace quorin::core {
namespace {

TEST(SceneFile, FailedWriteKeepsThePreviousFileAndSaysWhy) {
    quorin::test::TempDir dir;
    const std::filesystem::path path = dir / "mapa.scene";
    ASSERT_TRUE(quorin::test::WriteFileBytes(path, "anterior"));
    SceneDocument doc;
    doc.Reset(Scene());
    InjectWriteFailure(WriteStep::ReplaceTarget);
    std::string error;
    EXPECT_FALSE(SaveDocument(path, doc, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(quorin::test::ReadFileBytes(path), "anterior");

    InjectWriteFailure(WriteStep::WriteContent);
    EXPECT_FALSE(SaveScene(path, Scene()));
    InjectWriteFailure(WriteStep::WriteContent);
    EXPECT_FALSE(RememberMap(path));
    EXPECT_FALSE(std::filesystem::exists(dir / "active.txt"));
    EXPECT_EQ(quorin::test::ReadFileBytes(path), "anterior");
}

}  // namespace
}  // namespace quorin::core
