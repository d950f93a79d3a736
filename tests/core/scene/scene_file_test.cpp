/*
 * Covers the way maps reach the disk and come back, and how the map to open at start is chosen.
 * SaveScene and SaveDocument check the scene before writing and leave the old file intact on
 * failure, while LoadScene fills its target only on success. RememberMap stores a bare file name
 * in "active.txt" beside the map, and ActiveMap turns it back into a path or falls back to the
 * given default. The tests then put obstacles in the way: FIFOs, entries the user may not read,
 * and failures injected into single write steps.
 */
#include "core/scene/scene_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/foundation/durable_write.h"
#include "core/scene/scene_format.h"
#include "core/scene/scene_validation.h"
#include "tests/support/fifo_files.h"
#include "tests/support/ordinary_user.h"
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
    // The file is the scene text byte for byte, with nothing added around it, which also makes the
    // text a fair measure of equality after loading.
    EXPECT_EQ(ReadFileBytes(path), SceneText(s));
    Scene back;
    ASSERT_TRUE(LoadScene(path, back));
    EXPECT_EQ(SceneText(back), SceneText(s));

    // A file with CR LF line ends loads as well.
    std::string crlf;
    // Puts a CR before each LF, turning the saved file into the form an editor on Windows might
    // leave.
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
    // Marks the old content, so that a refused save which had already emptied or replaced the file
    // would show.
    ASSERT_TRUE(WriteFileBytes(path, "anterior"));
    Scene bad;
    bad.nextId = 0;
    EXPECT_FALSE(SaveScene(path, bad));
    EXPECT_EQ(ReadFileBytes(path), "anterior");

    SceneDocument doc;
    // Reset takes the invalid scene as it is, so the check has to happen again when saving.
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
    // Begins like a scene but breaks off early, so the failure comes while reading and not from a
    // missing file. The name set above proves that nothing half read reached the target.
    ASSERT_TRUE(WriteFileBytes(dir / "lixo.scene", "QUORIN_SCENE_37 1 0 MAP"));
    EXPECT_FALSE(LoadScene(dir / "lixo.scene", s));
    EXPECT_EQ(s.name, "intocado");
}

TEST(SceneFile, RememberAndFindTheActiveMap) {
    TempDir dir;
    const fs::path map = dir / "vale.scene";
    // The content is no scene at all: finding the active map asks whether the file exists, not
    // whether it would load.
    ASSERT_TRUE(WriteFileBytes(map, "x"));
    ASSERT_TRUE(RememberMap(map));
    // Only the name is stored, without its folder, so the entry still holds when the whole folder
    // of maps is moved.
    EXPECT_EQ(ReadFileBytes(dir / "active.txt"), "vale.scene\n");
    EXPECT_EQ(ActiveMap(dir.Path(), "padrao.scene"), map);

    fs::create_directories(dir / "mundo.qrnworld");
    ASSERT_TRUE(WriteFileBytes(dir / "active.txt", "mundo.qrnworld\r\n"));
    // A folder with the right extension is not yet a world; it counts once the "world.qrnworld"
    // inside it exists. The CR LF after the name is accepted.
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
        // The default comes back as a path although no such file was made here, so a caller cannot
        // take the result as proof that the map exists.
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
    // Starts as true so that the false expected below has to come from the call. Opening a FIFO to
    // read normally blocks until something opens it to write, and ReturnsBesideFifo is there to
    // notice such a wait.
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
    // With "active.txt" being a FIFO, the answer is the same as with none at all.
    EXPECT_EQ(found, dir / "padrao.scene");
}
#endif

#ifndef _WIN32
// What a sudo run left in a project (root's, mode 0600, or a folder of mode
// 0700) is intact: each reader says that it could not be read and why, tells
// it apart from a file that was read and is no map, never names another map
// in its place unsaid, and nothing replaces it.
TEST(SceneFile, WhatTheUserMayNotReadIsSaidAndLeftAsItWas) {
    quorin::test::UserFolder place;
    const fs::path maps = place / "maps";
    fs::create_directories(maps);
    ASSERT_TRUE(SaveScene(maps / "mapa.scene", BlankScene("Mapa", 64.0f, 64.0f, false)));
    ASSERT_TRUE(SaveScene(maps / "trancado.scene", BlankScene("Trancado", 64.0f, 64.0f, false)));
    ASSERT_TRUE(WriteFileBytes(maps / "lixo.scene", "QUORIN_SCENE_37 1 0 MAP"));
    ASSERT_TRUE(WriteFileBytes(maps / "active.txt", "mapa.scene\n"));
    // A folder of maps the user may not list, and one whose remembered world
    // the user may not look into.
    const fs::path closed = place / "fechada";
    fs::create_directories(closed);
    ASSERT_TRUE(SaveScene(closed / "mundo.scene", NewWorldScene()));
    const fs::path other = place / "outra";
    fs::create_directories(other / "vale.qrnworld");
    ASSERT_TRUE(WriteFileBytes(other / "vale.qrnworld" / "world.qrnworld", "QUORIN_WORLD_1\n"));
    ASSERT_TRUE(WriteFileBytes(other / "active.txt", "vale.qrnworld\n"));
    ASSERT_TRUE(WriteFileBytes(place / "arquivo", "x"));
    // Taken before the file is locked, to compare with what is there after the run.
    const std::string lockedBytes = ReadFileBytes(maps / "trancado.scene");
    // The tree is built and handed over first; the four entries are locked after that, once their
    // content is in place.
    quorin::test::HandToOrdinaryUser(place.Path());
    quorin::test::MakeUnreadableToOrdinaryUser(maps / "trancado.scene");
    quorin::test::MakeUnreadableToOrdinaryUser(maps / "active.txt");
    quorin::test::MakeUnreadableToOrdinaryUser(closed);
    quorin::test::MakeUnreadableToOrdinaryUser(other / "vale.qrnworld");

    quorin::test::RunAsOrdinaryUser([&] {
        struct Case {
            const char* file;
            MapFileState state;
            std::string refusal;
        };
        // Missing, Invalid and Unreadable are separate states, and of these only Unreadable
        // carries a refusal text. The scene's name must change in the Loaded row alone.
        const Case cases[] = {
            {"mapa.scene", MapFileState::Loaded, ""},
            {"trancado.scene", MapFileState::Unreadable,
             "O trancado.scene não pôde ser lido: sem permissão de leitura."},
            {"lixo.scene", MapFileState::Invalid, ""},
            {"nao_existe.scene", MapFileState::Missing, ""},
        };
        for (const Case& c : cases) {
            Scene scene;
            scene.name = "intocado";
            const MapFileLoad load = LoadMapFile(maps / c.file, scene);
            EXPECT_EQ(load.state, c.state) << c.file;
            EXPECT_EQ(load.refusal, c.refusal) << c.file;
            EXPECT_EQ(scene.name, c.state == MapFileState::Loaded ? "Mapa" : "intocado") << c.file;
        }

        // The remembered map is unknown, and "active.txt" is not replaced
        // by the next map remembered.
        const StartMap start = ChooseStartMap(maps, "padrao.scene");
        // The default is chosen, but together with the reason, so that the user learns that the
        // remembered map was not simply forgotten.
        EXPECT_EQ(start.path, maps / "padrao.scene");
        EXPECT_EQ(start.refusal, "O active.txt não pôde ser lido: sem permissão de leitura.");
        EXPECT_FALSE(RememberMap(maps / "mapa.scene"));

        // The world stays the one to open, whose opening then says why.
        EXPECT_EQ(ActiveMap(other, "padrao.scene"), other / "vale.qrnworld");
        EXPECT_EQ(ChooseStartMap(other, "padrao.scene").refusal, "");

        EXPECT_EQ(
            MapsFolderRefusal(closed),
            "A pasta de mapas fechada do projeto não pôde ser lida: sem permissão de leitura.");
        EXPECT_EQ(MapsFolderRefusal(maps), "");
        // A folder that does not exist is no reason to refuse, since there is nothing in it that
        // could be lost from view. A plain file in its place gets a message of its own.
        EXPECT_EQ(MapsFolderRefusal(place / "nenhuma"), "");
        EXPECT_EQ(MapsFolderRefusal(place / "arquivo"),
                  "A pasta de mapas arquivo do projeto não é uma pasta e não foi lida.");
    });
    if (!quorin::test::TheOrdinaryUser().switches) return;  // root alone reads them back
    EXPECT_EQ(ReadFileBytes(maps / "trancado.scene"), lockedBytes);
    EXPECT_EQ(ReadFileBytes(maps / "active.txt"), "mapa.scene\n");
    std::vector<fs::path> inside;
    for (const fs::directory_entry& entry : fs::directory_iterator(closed)) {
        inside.push_back(entry.path().filename());
    }
    // Exactly one entry, so the attempts also left no temporary file behind in the locked folder.
    EXPECT_EQ(inside, std::vector<fs::path>{"mundo.scene"});
}
#endif

TEST(SceneFile, BlankAndNewWorldScenes) {
    // The last argument picks night: the hour is 12 without it and 23 with it.
    const Scene day = BlankScene("Dia", 200.0f, 100.0f, false);
    EXPECT_EQ(day.environment.hour, 12.0f);
    EXPECT_FALSE(day.terrain.legacyField);
    EXPECT_EQ(day.terrain.width, 200.0f);
    EXPECT_TRUE(day.terrain.layers.empty());
    EXPECT_TRUE(day.terrain.bodies.empty());
    // The grid has 177 samples a side whatever the size of the map, so on 200 x 100 m the spacing
    // differs between the axes.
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
    // The outline makes this a local pond, which must not be taken for the water of the whole map.
    pond.outline = {{0, 0}, {5, 0}, {0, 5}};
    s.terrain.bodies.push_back(pond);
    const int next = s.nextId;
    // The result refers to an element of terrain.bodies, so it holds only until that vector grows.
    WaterBody& water = EnsureMapWater(s);
    EXPECT_EQ(water.id, next);
    EXPECT_EQ(water.name, "\xc3\x81gua");
    EXPECT_EQ(s.nextId, next + 1);
    EXPECT_EQ(s.terrain.bodies.size(), 2u);
    // Comparing addresses proves that the second call found the body made by the first, and did
    // not add or copy one.
    EXPECT_EQ(&EnsureMapWater(s), &s.terrain.bodies[1]);
    EXPECT_EQ(s.terrain.bodies.size(), 2u);
    EXPECT_TRUE(Valid(s));

    Scene sea = NewWorldScene();
    WaterBody ocean;
    ocean.id = sea.nextId++;
    // A sea without an outline already serves as the map's water and comes back with its kind
    // unchanged.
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
    // The failure strikes when the new content is due to take the old file's place, the last
    // moment at which the old one could be lost.
    InjectWriteFailure(WriteStep::ReplaceTarget);
    std::string error;
    EXPECT_FALSE(SaveDocument(path, doc, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(quorin::test::ReadFileBytes(path), "anterior");

    InjectWriteFailure(WriteStep::WriteContent);
    EXPECT_FALSE(SaveScene(path, Scene()));
    // Armed again before each call, so that every write meets a failure of its own. RememberMap
    // must not leave an empty or partial "active.txt", which a later start would read.
    InjectWriteFailure(WriteStep::WriteContent);
    EXPECT_FALSE(RememberMap(path));
    EXPECT_FALSE(std::filesystem::exists(dir / "active.txt"));
    EXPECT_EQ(quorin::test::ReadFileBytes(path), "anterior");
}

}  // namespace
}  // namespace quorin::core
