// The shell's requests through stand-in programs that write down how they
// were started: the asset studio beside the editor, the desktop opener on a
// revealed path, and the game runtime for replays; a recording whose map
// does not save starts nothing.
#include "studio/shell/shell_requests.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "authoring/service/inspection/world_session.h"
#include "core/foundation/jobs.h"
#include "core/platform/play_process.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;
namespace fs = std::filesystem;

// A program that writes its working folder and arguments, one a line, to `record`.
void StandIn(const fs::path& program, const fs::path& record) {
    // The script writes to a ".tmp" sibling and renames it at the end, so a poll that finds the
    // record finds it whole. The first line is the working folder, and each argument follows on
    // its own line. The paths sit inside single quotes in the script, so they must not contain one
    // themselves.
    test::WriteFileBytes(program, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                      record.string() + ".tmp'\nmv '" + record.string() +
                                      ".tmp' '" + record.string() + "'\n");
    ::chmod(program.c_str(), 0755);
}

// Polls 200 times at 50 ms, about 10 seconds at most. A program that never ran gives an empty
// string, so the caller's comparison fails instead of hanging.
std::string WaitForRecord(const fs::path& record) {
    for (int i = 0; i < 200 && !fs::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fs::exists(record) ? test::ReadFileBytes(record) : std::string();
}

// The order of the members matters: `dir` is built first because `world` takes its paths from it,
// and it is destroyed last, after everything that may still use the folder.
class ShellRequestsTest : public ::testing::Test {
protected:
    ShellRequestsTest() : world(test::ScratchPaths(dir)) {
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        fs::create_directories(dir / "programa");
        fs::create_directories(dir / "projeto");
        places = {dir / "programa", dir / "projeto", dir / "projeto" / "replays"};
    }
    test::TempDir dir;
    qc::World world;
    MapEditor editor;
    ShellPlaces places;
};

TEST_F(ShellRequestsTest, TheAssetStudioStartsBesideTheEditorOnTheAskedAsset) {
    // Nothing has been put in the program folder yet, so the start is refused. The request flag is
    // cleared even so, which keeps a refusal from repeating on the next call.
    editor.assetStudioRequest = true;
    StartAssetStudio(editor, places);
    EXPECT_EQ(editor.status, "Nao encontrei o editor de assets ao lado deste programa.");
    EXPECT_FALSE(editor.assetStudioRequest);

    const fs::path record = dir / "estudio.txt";
    StandIn(dir / "programa" / "quorin_asset_studio", record);
    editor.assetStudioRequest = true;
    editor.assetStudioAsset = "pedra_grande";
    StartAssetStudio(editor, places);
    EXPECT_EQ(editor.status,
              "Editor de assets aberto em pedra_grande. Ao voltar para esta janela, "
              "o que mudou la aparece aqui.");
    // The canonical path is compared because `pwd` may print a temporary folder reached through a
    // symlink in its resolved form.
    EXPECT_EQ(WaitForRecord(record),
              fs::canonical(dir / "projeto").string() + "\n--asset\npedra_grande\n");
    // The asset's name is used up with the request. The next start therefore passes no arguments,
    // and its record holds the folder line alone.
    EXPECT_TRUE(editor.assetStudioAsset.empty());

    // Without this the wait below would return at once with the text of the first start.
    fs::remove(record);
    editor.assetStudioRequest = true;
    StartAssetStudio(editor, places);
    EXPECT_EQ(editor.status,
              "Editor de assets aberto. O que voce compilar la aparece aqui na biblioteca.");
    EXPECT_EQ(WaitForRecord(record), fs::canonical(dir / "projeto").string() + "\n");
}

TEST_F(ShellRequestsTest, RevealOpensTheFolderThatHoldsThePath) {
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    const fs::path record = dir / "abridor.txt";
    StandIn(bin / "xdg-open", record);
    const char* path = std::getenv("PATH");
    test::ScopedEnv searched("PATH", bin.string() + ":" + (path != nullptr ? path : ""));
    fs::create_directories(dir / "projeto" / "maps");
    test::WriteFileBytes(dir / "projeto" / "maps" / "a.scene", "x");
    editor.status = "antes";
    // The detour through ".." checks that the path is tidied: maps/../maps/a.scene must reach the
    // opener as the plain maps folder.
    editor.revealPath = dir / "projeto" / "maps" / ".." / "maps" / "a.scene";
    RevealPath(editor);
    EXPECT_TRUE(editor.revealPath.empty());
    const std::string seen = WaitForRecord(record);
    // The newlines on both sides make this match a whole argument, so the file's own path, which
    // merely begins with the folder, would not pass.
    EXPECT_NE(seen.find("\n" + (dir / "projeto" / "maps").string() + "\n"), std::string::npos)
        << seen;
    EXPECT_EQ(editor.status, "antes");
}

TEST_F(ShellRequestsTest, ReplayRequestsAndARecordingWhoseMapDoesNotSave) {
    qc::PlayProcess play;
    // No runtime program is set yet, which is what refuses this first request.
    editor.shellRequests.recordRequest = true;
    RunReplayRequest(editor, world, play, places);
    EXPECT_EQ(editor.status,
              "Este mundo não tem um runtime de jogo para gravar ou reproduzir partidas.");
    EXPECT_FALSE(editor.shellRequests.recordRequest);

    const fs::path record = dir / "jogo.txt";
    StandIn(dir / "programa" / "jogo", record);
    editor.runtimeProgram = dir / "programa" / "jogo";
    // The runtime now exists, so the running game is the only thing that stops this request.
    editor.playRunning = true;
    editor.shellRequests.watchRequest = true;
    RunReplayRequest(editor, world, play, places);
    EXPECT_EQ(editor.status, "O jogo já está aberto. Feche-o (F2) antes.");
    editor.playRunning = false;

    // The map cannot be saved: the recording stops with the save's reason.
    editor.mapWritable = false;
    editor.shellRequests.recordRequest = true;
    // Emptied so that any text found afterwards must come from the call below.
    editor.status = "";
    RunReplayRequest(editor, world, play, places);
    EXPECT_FALSE(editor.status.empty());
    EXPECT_EQ(editor.status.find("Gravando"), std::string::npos);
    EXPECT_EQ(play.processId, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(record));

    // The map is still not writable here: watching a replay goes ahead without saving it. The
    // status shows the file's stem, so final.replay reads as "final".
    editor.shellRequests.watchRequest = true;
    editor.shellRequests.watchPath = dir / "projeto" / "replays" / "final.replay";
    RunReplayRequest(editor, world, play, places);
    EXPECT_EQ(editor.status, "Replay final aberto em outra janela. Espaço pausa; Esc fecha.");
    const std::string seen = WaitForRecord(record);
    EXPECT_NE(seen.find("\n--assistir\n" + editor.shellRequests.watchPath.string() + "\n"),
              std::string::npos)
        << seen;
    play.Wait(5000);
}

TEST_F(ShellRequestsTest, NewWorldsTakeTheFirstFreeNameBesideTheMap) {
    // Declared before the session that uses it, so it is destroyed after it.
    qc::jobs::Scheduler scheduler(qc::jobs::SchedulerLimits{1, 1, 64, 64});
    authoring::WorldSession session(scheduler);
    fs::create_directories(dir / "projeto" / "maps" / "mundo.qrnworld");  // taken
    editor.mapPath = dir / "projeto" / "maps" / "ilha.scene";
    int number = 0;
    // "mundo" is taken, so the count moves on to 2 and the name becomes mundo_2. The call only
    // picks a name and creates nothing, which is why the request below arrives at the same folder.
    EXPECT_EQ(FreeWorldFolder(editor.mapPath.parent_path(), "mundo", number),
              dir / "projeto" / "maps" / "mundo_2.qrnworld");
    EXPECT_EQ(number, 2);
    editor.shellRequests.newWorldRequest = true;
    RunWorldRequests(editor, world, session);
    EXPECT_FALSE(editor.shellRequests.newWorldRequest);
    EXPECT_EQ(editor.status, "Mundo criado: 5 x 5 células de 256 m em mundo_2.qrnworld");
    EXPECT_EQ(editor.mapToOpen, dir / "projeto" / "maps" / "mundo_2.qrnworld");
    EXPECT_TRUE(fs::is_regular_file(editor.mapToOpen / "world.qrnworld"));

    // The open map becomes a world of its own name and stays as it was.
    ASSERT_TRUE(qc::SaveScene(editor.mapPath, world.document.scene));
    const std::string before = test::ReadFileBytes(editor.mapPath);
    editor.shellRequests.convertWorldRequest = true;
    RunWorldRequests(editor, world, session);
    // `rfind` from position 0 can match only at the very start, so this tests a prefix. The text
    // between it and the closing sentence is left open.
    EXPECT_EQ(editor.status.rfind("Mundo criado a partir do mapa: ", 0), 0u) << editor.status;
    EXPECT_NE(editor.status.find(". O mapa original ficou intacto."), std::string::npos);
    // No ilha.qrnworld exists yet, so the map's stem is used without a number.
    EXPECT_EQ(editor.mapToOpen, dir / "projeto" / "maps" / "ilha.qrnworld");
    EXPECT_EQ(test::ReadFileBytes(editor.mapPath), before);
}

}  // namespace
}  // namespace quorin::editor
