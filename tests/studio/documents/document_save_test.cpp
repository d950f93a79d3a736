// The editor's side of the open map: the one commit path with its drag
// coalescing, save and save-as with their status lines, the recent maps,
// autosave reports, the recovery, replace and leave questions answered by
// buttons and keys, every way out of the editor reaching the leave question,
// and the question's dialog geometry.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/foundation/path_text.h"
#include "core/partition/world_store.h"
#include "core/platform/file_pickers.h"
#include "core/platform/project_paths.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_format.h"
#include "core/world/world.h"
#include "studio/documents/backups.h"
#include "studio/documents/item_list.h"
#include "studio/map_editor.h"
#include "studio/shell/shell_requests.h"
#include "tests/authoring/service/inspection/world_session_fixture.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DocumentSaveTest : public ::testing::Test {
protected:
    DocumentSaveTest() : world(Paths()) {
        map = dir / "maps" / "ilha.scene";
        EXPECT_TRUE(qc::SaveScene(map, qc::BlankScene("Ilha", 64.0f, 64.0f, false)));
        EXPECT_TRUE(qc::LoadScene(map, saved));
        world.document.Reset(saved);
        editor.mapPath = map;
        editor.recentMapsPath = dir / "maps" / "recentes.settings";
        ctx = &editor.Context(world);
    }
    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = dir.Path();
        return paths;
    }
    void Edit(const char* name = "Mudada") {
        qc::Scene next = world.document.scene;
        next.name = name;
        editor.Commit(*ctx, std::move(next), false);
    }
    const UI& Canvas(float width, float height) {
        harness.ui.shared->canvasSize = {width, height};
        return harness.ui;
    }
    test::UiHarness harness;
    ::quorin::test::TempDir dir;
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
    fs::path map;
    qc::Scene saved;
};

TEST_F(DocumentSaveTest, ADragOfSixtyFramesIsOneUndoStep) {
    editor.widgets.draggedId = 7;
    editor.widgets.dragMoved = true;
    for (int i = 0; i < 60; ++i) {
        qc::Scene next = world.document.scene;
        next.name = "Arrastada " + std::to_string(i);
        editor.Commit(*ctx, std::move(next), false);
    }
    EXPECT_TRUE(editor.fieldStroke.open);
    editor.widgets.draggedId = -1;
    editor.FinishFieldStroke(*ctx);
    EXPECT_FALSE(editor.fieldStroke.open);
    ASSERT_EQ(world.document.undoScenes.size(), 1u);
    ASSERT_TRUE(world.document.Undo());
    EXPECT_EQ(world.document.scene.name, "Ilha");
    ASSERT_TRUE(world.document.Redo());
    EXPECT_EQ(world.document.scene.name, "Arrastada 59");
    // Outside a drag every commit is its own step, with no terrain rebuild asked.
    editor.syncRequested = false;
    Edit("a");
    Edit("b");
    EXPECT_EQ(world.document.undoScenes.size(), 3u);  // the drag, then one step each
    EXPECT_FALSE(editor.syncRequested);
}

TEST_F(DocumentSaveTest, SaveReportsEachOutcome) {
    Edit();
    EXPECT_TRUE(editor.Save(world));
    EXPECT_EQ(editor.status, "Mapa salvo: ilha.scene.");
    EXPECT_FALSE(world.document.Dirty());
    EXPECT_EQ(Backups(map).size(), 1u);
    Edit("Outra");
    editor.mapWritable = false;
    const std::string before = Read(map);
    EXPECT_FALSE(editor.Save(world));
    EXPECT_EQ(editor.status,
              "Arquivo inválido: abra outro mapa ou crie um novo por Projeto > Abrir mapas.");
    EXPECT_FALSE(editor.SaveAs(world, dir / "maps" / "nova"));
    EXPECT_EQ(Read(map), before);
    editor.mapWritable = true;
    ASSERT_TRUE(::quorin::test::WriteFileBytes(dir / "bloqueio", "x"));
    editor.mapPath = dir / "bloqueio" / "ilha.scene";
    EXPECT_FALSE(editor.Save(world));
    EXPECT_EQ(editor.status.rfind("Falha ao salvar: ", 0), 0u) << editor.status;
    EXPECT_NE(editor.status.find(" Suas alterações continuam no editor."), std::string::npos);
    EXPECT_TRUE(world.document.Dirty());
    // A backup that cannot be made does not stop the save.
    editor.mapPath = map;
    fs::remove_all(dir / "maps" / "copias");
    ASSERT_TRUE(::quorin::test::WriteFileBytes(dir / "maps" / "copias", "x"));
    EXPECT_TRUE(editor.Save(world));
    EXPECT_EQ(editor.status.rfind("Mapa salvo: ilha.scene. Sem cópia de segurança: ", 0), 0u)
        << editor.status;
}

TEST_F(DocumentSaveTest, SaveAsNamesTheFileAndCarriesViewsAndRecentMaps) {
    struct Case {
        const char* target;
        const char* written;
    } cases[] = {{"ilha2", "ilha2.scene"},
                 {"ilha3.Scene", "ilha3.Scene.scene"},
                 {"mapa.txt", "mapa.txt.scene"},
                 {".oculto", ".oculto.scene"},
                 {"pronto.scene", "pronto.scene"}};
    editor.bookmarks[3].filled = true;
    editor.bookmarks[3].target.x = 5.0f;
    for (const Case& c : cases) {
        Edit(c.target);
        ASSERT_TRUE(editor.SaveAs(world, dir / "maps" / c.target)) << editor.status;
        EXPECT_EQ(editor.mapPath, dir / "maps" / c.written);
        EXPECT_TRUE(fs::exists(dir / "maps" / c.written));
        EXPECT_EQ(editor.status, std::string("Mapa salvo como ") + c.written +
                                     ": o editor continua neste arquivo.");
        EXPECT_TRUE(fs::exists(CameraBookmarksPath(editor.mapPath))) << c.written;
        EXPECT_EQ(editor.bookmarksPath, editor.mapPath);
        EXPECT_EQ(editor.recentMaps.front(), qc::Utf8Of(editor.mapPath));
    }
    std::ifstream list(editor.recentMapsPath, std::ios::binary);
    std::vector<std::string> stored;
    ASSERT_TRUE(ReadItemList(list, kRecentTag, 8, stored));
    EXPECT_EQ(stored, editor.recentMaps);
    // An empty target writes nothing and leaves the status line alone.
    editor.status = "antes";
    EXPECT_FALSE(editor.SaveAs(world, fs::path()));
    EXPECT_EQ(editor.status, "antes");
}

TEST_F(DocumentSaveTest, TheSaveAsCommandSavesWhereThePickerSays) {
    qc::PickerAnswer answer;
    qc::PickerRequest asked;
    qc::SetFilePicker([&](qc::NativeWindow, const qc::PickerRequest& request) {
        asked = request;
        return answer;
    });
    Edit("Nova ilha");
    // Cancelled: nothing is written and the status line stays.
    editor.status = "antes";
    editor.Execute(*ctx, Command::SaveAs, 0);
    EXPECT_EQ(asked.suggestedName, "ilha.scene");
    EXPECT_EQ(editor.status, "antes");
    EXPECT_EQ(editor.mapPath, map);
    // The picker could not ask: its sentence, and nothing saved.
    answer.status = qc::PickerAnswer::Status::Failed;
    editor.Execute(*ctx, Command::SaveAs, 0);
    EXPECT_NE(editor.status, "antes");
    EXPECT_EQ(editor.mapPath, map);
    EXPECT_TRUE(world.document.Dirty());
    // Chosen without an ending: saved as "costa.scene", which stays open.
    answer.status = qc::PickerAnswer::Status::Chosen;
    answer.paths = {dir / "maps" / "costa"};
    editor.Execute(*ctx, Command::SaveAs, 0);
    EXPECT_EQ(editor.mapPath, dir / "maps" / "costa.scene");
    EXPECT_EQ(editor.status, "Mapa salvo como costa.scene: o editor continua neste arquivo.");
    qc::Scene written;
    ASSERT_TRUE(qc::LoadScene(dir / "maps" / "costa.scene", written));
    EXPECT_EQ(written.name, "Nova ilha");
    qc::Scene old;
    ASSERT_TRUE(qc::LoadScene(map, old));  // the old file is left as it was
    EXPECT_EQ(old.name, "Ilha");
    qc::SetFilePicker({});
}

TEST_F(DocumentSaveTest, AnUnreadableRecentListIsNeverWritten) {
    ASSERT_TRUE(::quorin::test::WriteFileBytes(editor.recentMapsPath, "OUTRA_LISTA\n"));
    editor.recentMapsReadable = false;
    editor.RememberRecentMap(dir / "maps" / "outro.scene");
    EXPECT_EQ(editor.recentMaps.front(), qc::Utf8Of(dir / "maps" / "outro.scene"));
    EXPECT_EQ(Read(editor.recentMapsPath), "OUTRA_LISTA\n");
    // The same map again changes nothing and writes nothing.
    editor.recentMapsReadable = true;
    fs::remove(editor.recentMapsPath);
    editor.RememberRecentMap(dir / "maps" / "outro.scene");
    EXPECT_FALSE(fs::exists(editor.recentMapsPath));
}

#ifndef _WIN32
// Read at start: a FIFO in the recent list's place does not hold the editor,
// is named on the status line and is never written over.
TEST_F(DocumentSaveTest, AFifoInTheRecentListsPlaceIsNamedAndNeverWritten) {
    ASSERT_TRUE(::quorin::test::MakeFifo(editor.recentMapsPath));
    editor.status = "Pronto.";
    bool loaded = true;
    EXPECT_TRUE(::quorin::test::ReturnsBesideFifo(
        editor.recentMapsPath, [&] { return editor.LoadRecentMaps(editor.recentMapsPath); },
        loaded))
        << "the start waited on the FIFO";
    EXPECT_FALSE(loaded);
    EXPECT_EQ(editor.status,
              "Pronto. A lista de mapas recentes em recentes.settings não pôde ser lida; o "
              "arquivo ficou como estava e nada será gravado nele nesta sessão. O "
              "recentes.settings não é um arquivo comum (é uma pasta, um canal ou um dispositivo) "
              "e não foi lido.");
    editor.RememberRecentMap(dir / "maps" / "outro.scene");
    EXPECT_EQ(fs::symlink_status(editor.recentMapsPath).type(), fs::file_type::fifo);
}
#endif

TEST_F(DocumentSaveTest, RecentMapsFileAtStartUp) {
    // No file yet: the first start creates it holding the opened map.
    EXPECT_TRUE(editor.LoadRecentMaps(editor.recentMapsPath));
    std::ifstream first(editor.recentMapsPath, std::ios::binary);
    std::vector<std::string> stored;
    ASSERT_TRUE(ReadItemList(first, kRecentTag, 8, stored));
    EXPECT_EQ(stored, std::vector<std::string>{qc::Utf8Of(map)});
    // A ninth map drops the oldest; reopening one moves it to the front.
    for (int i = 1; i <= 8; ++i) {
        editor.mapPath = dir / "maps" / ("m" + std::to_string(i) + ".scene");
        editor.RememberRecentMap(editor.mapPath);
    }
    EXPECT_EQ(editor.recentMaps.size(), 8u);
    EXPECT_EQ(editor.recentMaps.back(), qc::Utf8Of(dir / "maps" / "m1.scene"));
    editor.RememberRecentMap(dir / "maps" / "m3.scene");
    EXPECT_EQ(editor.recentMaps.front(), qc::Utf8Of(dir / "maps" / "m3.scene"));
    EXPECT_EQ(editor.recentMaps.size(), 8u);
    // A foreign header: reported once, left as it was, never written.
    const std::string foreign = "OUTRA_LISTA\n\"x\"\n";
    ASSERT_TRUE(::quorin::test::WriteFileBytes(editor.recentMapsPath, foreign));
    editor.status = "Pronto.";
    EXPECT_FALSE(editor.LoadRecentMaps(editor.recentMapsPath));
    EXPECT_EQ(editor.status,
              "Pronto. A lista de mapas recentes em recentes.settings não pôde ser lida; o "
              "arquivo ficou como estava e nada será gravado nele nesta sessão.");
    editor.RememberRecentMap(dir / "maps" / "outro.scene");
    EXPECT_EQ(Read(editor.recentMapsPath), foreign);
}

// Lists written while a project found in the working folder had a relative
// root name its maps relative to that folder. The open map, now remembered by
// its absolute path, is listed once; other entries stay as they were.
TEST_F(DocumentSaveTest, ARelativeNameOfTheOpenMapGivesWayToItsAbsolutePath) {
    ::quorin::test::WorkingFolder here(dir.Path());
    const fs::path open = fs::current_path() / "maps" / "ilha.scene";
    const std::vector<std::string> written = {"maps/outro.scene", "maps/ilha.scene",
                                              "mapas2/ilha.scene", "./maps/../maps/ilha.scene"};
    ASSERT_TRUE(
        ::quorin::test::WriteFileBytes(editor.recentMapsPath, WriteItemList(kRecentTag, written)));
    editor.mapPath = open;
    EXPECT_TRUE(editor.LoadRecentMaps(editor.recentMapsPath));
    const std::vector<std::string> expected = {qc::Utf8Of(open), "maps/outro.scene",
                                               "mapas2/ilha.scene"};
    EXPECT_EQ(editor.recentMaps, expected);
    std::ifstream list(editor.recentMapsPath, std::ios::binary);
    std::vector<std::string> stored;
    ASSERT_TRUE(ReadItemList(list, kRecentTag, 8, stored));
    EXPECT_EQ(stored, expected);
}

TEST_F(DocumentSaveTest, AutosaveFailureIsReportedOnTheStatusLine) {
    Edit();
    ASSERT_TRUE(::quorin::test::WriteFileBytes(dir / "maps" / "recuperacao", "x"));
    editor.Autosave(world, 30.0f);
    EXPECT_FALSE(fs::exists(RecoveryPath(map)));
    editor.Autosave(world, 30.0f);
    EXPECT_EQ(editor.status.rfind("O salvamento automático falhou: ", 0), 0u) << editor.status;
    EXPECT_NE(editor.status.find(" Salve com Ctrl S."), std::string::npos);
    fs::remove(dir / "maps" / "recuperacao");
    editor.status.clear();
    editor.Autosave(world, 60.0f);
    EXPECT_TRUE(fs::exists(RecoveryPath(map)));
    EXPECT_TRUE(editor.status.empty());
}

TEST_F(DocumentSaveTest, TheRecoveryQuestionOnEntering) {
    qc::Scene killed = saved;
    killed.name = "Perdida";
    ASSERT_TRUE(::quorin::test::WriteFileBytes(RecoveryPath(map), qc::SceneText(killed)));
    editor.MapLoaded(world);
    EXPECT_EQ(editor.status, "Este mapa tem alterações não salvas de uma sessão que não terminou.");
    const MapEditor::Prompt prompt = editor.CurrentPrompt(*ctx);
    EXPECT_EQ(prompt.title, "Recuperar o trabalho não salvo em \"Ilha\"?");
    ASSERT_EQ(prompt.lines.size(), 2u);
    EXPECT_EQ(prompt.lines[0],
              "O editor fechou sem salvar este mapa. O salvamento automático "
              "guardou as alterações há menos de um minuto.");
    EXPECT_EQ(prompt.buttons, (std::vector<std::string>{"Recuperar", "Abrir o salvo"}));
    EXPECT_TRUE(editor.OwnsKeyboard());
    const std::vector<int> escape = {256};
    const std::vector<int> enter = {257};
    // Not yet drawn: an Enter of the frame that opened it is not an answer.
    editor.UpdatePrompt(*ctx, &enter);
    EXPECT_TRUE(editor.session.recoveryOpen);
    editor.session.promptDrawn = true;   // as the frame's drawing marks it
    editor.UpdatePrompt(*ctx, &escape);  // Escape never answers it
    EXPECT_TRUE(editor.session.recoveryOpen);
    editor.UpdatePrompt(*ctx, &enter);
    EXPECT_EQ(editor.status, "Alterações recuperadas. Ctrl Z volta ao mapa salvo; Ctrl S grava.");
    EXPECT_EQ(world.document.scene.name, "Perdida");
    ASSERT_TRUE(world.document.Undo());
    EXPECT_EQ(world.document.scene.name, "Ilha");
    // "Abrir o salvo" sets the copy aside.
    ASSERT_TRUE(::quorin::test::WriteFileBytes(RecoveryPath(map), qc::SceneText(killed)));
    editor.MapLoaded(world);
    editor.ChoosePrompt(*ctx, 5);
    EXPECT_EQ(editor.status,
              "Mapa salvo aberto. O checkpoint ficou em Projeto > Cópias de segurança.");
    EXPECT_FALSE(fs::exists(RecoveryPath(map)));
    ASSERT_FALSE(Backups(map).empty());
    EXPECT_TRUE(ShelvedRecovery(Backups(map).front()));
}

TEST_F(DocumentSaveTest, LeaveQuestions) {
    // Clean: the close is approved at once.
    editor.RequestClose(world);
    EXPECT_TRUE(editor.session.closeNow);
    editor.session.closeNow = false;
    // Dirty: the question; Escape cancels.
    Edit();
    editor.RequestClose(world);
    EXPECT_FALSE(editor.session.closeNow);
    EXPECT_EQ(editor.status, "Há alterações não salvas: salve, descarte ou cancele.");
    MapEditor::Prompt prompt = editor.CurrentPrompt(*ctx);
    EXPECT_EQ(prompt.title, "Salvar as alterações em \"Mudada\"?");
    EXPECT_EQ(prompt.lines.front(), "O editor vai fechar.");
    EXPECT_EQ(prompt.buttons, (std::vector<std::string>{"Salvar", "Não salvar", "Cancelar"}));
    const std::vector<int> escape = {256}, enter = {335};
    // A question not yet drawn takes no key.
    editor.UpdatePrompt(*ctx, &escape);
    EXPECT_EQ(editor.session.leave, SessionLeave::CloseEditor);
    editor.session.promptDrawn = true;  // as the frame's drawing marks it
    editor.UpdatePrompt(*ctx, &escape);
    EXPECT_EQ(editor.status, "Cancelado: o mapa continua aberto, com as alterações.");
    EXPECT_EQ(editor.session.leave, SessionLeave::None);
    // Opening another map, then the window asks to close: one close question.
    editor.RequestOpenMap(world, dir / "maps" / "outro.scene");
    EXPECT_EQ(editor.CurrentPrompt(*ctx).lines.front(),
              "Outro mapa vai ser aberto no lugar deste.");
    editor.RequestClose(world);
    EXPECT_EQ(editor.CurrentPrompt(*ctx).lines.front(), "O editor vai fechar.");
    // The question changed its words: an Enter before it is drawn again
    // would answer words nobody read.
    editor.UpdatePrompt(*ctx, &enter);
    EXPECT_EQ(editor.session.leave, SessionLeave::CloseEditor);
    EXPECT_TRUE(world.document.Dirty());
    editor.session.promptDrawn = true;
    // A save that fails keeps the question and shows its error.
    editor.mapWritable = false;
    editor.UpdatePrompt(*ctx, &enter);
    EXPECT_EQ(editor.session.leave, SessionLeave::CloseEditor);
    EXPECT_EQ(editor.session.leaveError,
              "Arquivo inválido: abra outro mapa ou crie um novo por Projeto > Abrir mapas.");
    // Enter saves and closes.
    editor.mapWritable = true;
    editor.UpdatePrompt(*ctx, &enter);
    EXPECT_TRUE(editor.session.closeNow);
    EXPECT_FALSE(world.document.Dirty());
    // Discarding opens the other map unsaved.
    editor.session.closeNow = false;
    Edit("Descartada");
    editor.RequestOpenMap(world, dir / "maps" / "outro.scene");
    editor.ChoosePrompt(*ctx, 1);
    EXPECT_EQ(editor.mapToOpen, dir / "maps" / "outro.scene");
    EXPECT_EQ(editor.status, "Abrindo mapa...");
    qc::Scene onDisk;
    ASSERT_TRUE(qc::LoadScene(map, onDisk));
    EXPECT_EQ(onDisk.name, "Mudada");
}

// Each way out, taken with an unsaved change: the loop goes on, the leave
// question is up, and the map on disk is untouched until it is answered.
TEST_F(DocumentSaveTest, EveryWayOutAsksBeforeUnsavedWorkIsLost) {
    auto drawTitleBar = [&](MapEditor& e, EditorContext& c) {
        harness.Frame([&](UI& ui) { e.DrawTitleBar(c, ui); });
    };
    struct Way {
        const char* name;
        std::function<bool(MapEditor&, EditorContext&)> take;  // up to the loop's close step
    };
    const std::vector<Way> ways = {
        {"o fechar da janela",
         [&](MapEditor& e, EditorContext&) {
             return TakeCloseRequests(e, world, true, false, false);
         }},
        {"o botao fechar da barra de titulo",
         [&](MapEditor& e, EditorContext& c) {
             drawTitleBar(e, c);
             const Rectangle close = e.barRects.windowButtons[2];
             EXPECT_GT(close.width, 0.0f);
             harness.input.MoveMouse({close.x + close.width / 2, close.y + close.height / 2});
             harness.Press();
             drawTitleBar(e, c);
             harness.Release();
             drawTitleBar(e, c);
             return TakeCloseRequests(e, world, false, false, false);
         }},
        {"Arquivo > Sair",
         [&](MapEditor& e, EditorContext& c) {
             const std::vector<MenuItem> rows = e.MenuItems(c, 0);
             const auto sair = std::find_if(rows.begin(), rows.end(),
                                            [](const MenuItem& r) { return r.label == "Sair"; });
             EXPECT_NE(sair, rows.end());
             if (sair != rows.end()) e.Execute(c, sair->command, sair->argument);
             return TakeCloseRequests(e, world, false, false, false);
         }},
        {"Sair na paleta",
         [&](MapEditor& e, EditorContext& c) {
             e.OpenPalette(c);
             e.palette.paletteQuery = "sair";
             const std::vector<MapEditor::PaletteEntry> found = e.PaletteResults(c);
             const auto sair =
                 std::find_if(found.begin(), found.end(),
                              [](const MapEditor::PaletteEntry& p) { return p.title == "Sair"; });
             EXPECT_NE(sair, found.end());
             e.palette.paletteSelected = static_cast<int>(sair - found.begin());
             EditorInput enter;
             enter.pressed = {257};
             e.UpdatePalette(c, &enter);
             return TakeCloseRequests(e, world, false, false, false);
         }},
    };
    const std::string onDisk = Read(map);
    for (const Way& way : ways) {
        world.document.Reset(saved);
        MapEditor e;
        e.mapPath = map;
        EditorContext& c = e.Context(world);
        qc::Scene changed = world.document.scene;
        changed.name = "Mudada";
        e.Commit(c, std::move(changed), false);
        ASSERT_TRUE(world.document.Dirty());
        e.graphicsDialogOpen = true;
        EXPECT_FALSE(way.take(e, c)) << way.name << ": o editor fechou sem perguntar";
        EXPECT_EQ(e.session.leave, SessionLeave::CloseEditor) << way.name;
        EXPECT_EQ(e.CurrentPrompt(c).title, "Salvar as alterações em \"Mudada\"?") << way.name;
        EXPECT_FALSE(e.graphicsDialogOpen) << way.name;
        // The question is the answer to that one request: the next iteration
        // neither ends the loop nor drops the change.
        EXPECT_FALSE(TakeCloseRequests(e, world, false, false, false)) << way.name;
        EXPECT_TRUE(world.document.Dirty()) << way.name;
        EXPECT_EQ(Read(map), onDisk) << way.name;
        // "Não salvar" is what lets the loop end.
        e.ChoosePrompt(c, 1);
        EXPECT_TRUE(TakeCloseRequests(e, world, false, false, false)) << way.name;
    }
    // Without changes a way out ends the loop at once; an automation run
    // ends on it even with them.
    world.document.Reset(saved);
    MapEditor clean;
    clean.Execute(clean.Context(world), Command::Quit, 0);
    EXPECT_TRUE(TakeCloseRequests(clean, world, false, false, false));
    MapEditor automated;
    Edit();
    automated.Execute(automated.Context(world), Command::Quit, 0);
    EXPECT_TRUE(TakeCloseRequests(automated, world, false, false, true));
}

// Ended from outside (SIGTERM at a logout) with unsaved changes, the loop
// writes the recovery checkpoint before it asks: the kill that follows
// leaves the work on disk. A clean map writes nothing and closes.
TEST_F(DocumentSaveTest, ATerminationCheckpointsTheUnsavedWorkBeforeAsking) {
    const std::string onDisk = Read(map);
    Edit("Antes do fim");
    ASSERT_FALSE(fs::exists(RecoveryPath(map)));
    EXPECT_FALSE(TakeCloseRequests(editor, world, false, true, false));
    EXPECT_EQ(editor.session.leave, SessionLeave::CloseEditor);
    ASSERT_TRUE(fs::exists(RecoveryPath(map)));
    qc::Scene checkpoint;
    ASSERT_TRUE(qc::LoadScene(RecoveryPath(map), checkpoint));
    EXPECT_EQ(checkpoint.name, "Antes do fim");
    EXPECT_EQ(Read(map), onDisk) << "o mapa foi gravado sem resposta";
    // Asked twice, the second answer is the same question, and the copy stays.
    EXPECT_FALSE(TakeCloseRequests(editor, world, false, true, false));
    EXPECT_TRUE(fs::exists(RecoveryPath(map)));

    MapEditor clean;
    clean.mapPath = dir / "maps" / "limpo.scene";
    world.document.Reset(saved);
    EXPECT_TRUE(TakeCloseRequests(clean, world, false, true, false));
    EXPECT_FALSE(fs::exists(RecoveryPath(clean.mapPath)));
}

TEST_F(DocumentSaveTest, ANewMapFromTheQuestionIsCreatedBesideTheOpenOne) {
    ASSERT_TRUE(qc::SaveScene(dir / "maps" / "mapa_1.scene", saved));
    editor.RequestLeave(*ctx, SessionLeave::NewMap, {}, qc::BlankScene("Nova", 32, 32, false));
    EXPECT_EQ(editor.mapToOpen, dir / "maps" / "mapa_2.scene");
    EXPECT_EQ(editor.status, "Mapa criado. Abrindo...");
    qc::Scene made;
    ASSERT_TRUE(qc::LoadScene(editor.mapToOpen, made));
    EXPECT_EQ(made.name, "Nova");
}

// Another editor saved the open map after this one entered it. The person's
// save asks instead of replacing it; Escape keeps the other's work in the
// file and the changes in the editor; "Substituir" writes over it and keeps
// it among the copies; the next own save asks nothing; "Salvar como" writes
// elsewhere and leaves the map alone; a client's save is refused without a
// question; and a save on the way out asks the same, its Cancelar keeping the
// editor open.
TEST_F(DocumentSaveTest, AMapChangedOnDiskIsNotReplacedWithoutAsking) {
    qc::PickerAnswer answer;
    qc::SetFilePicker([&](qc::NativeWindow, const qc::PickerRequest&) { return answer; });
    editor.Enter(world);
    int written = 0;
    const auto anotherEditorSaves = [&] {
        qc::Scene theirs = saved;
        theirs.name = "Obra do outro " + std::to_string(++written);
        const std::string text = qc::SceneText(theirs);
        EXPECT_TRUE(::quorin::test::WriteFileBytes(map, text));
        return text;
    };
    const std::vector<int> escape = {256}, enter = {257};

    Edit("Minha");
    std::string theirs = anotherEditorSaves();
    EXPECT_FALSE(editor.Save(world));
    EXPECT_TRUE(editor.session.replaceOpen);
    EXPECT_TRUE(editor.DocumentGestureOpen()) << "no client edits under an open question";
    EXPECT_EQ(editor.status,
              "O arquivo ilha.scene mudou no disco depois que este editor o abriu ou salvou: "
              "salve como, substitua ou cancele.");
    const MapEditor::Prompt prompt = editor.CurrentPrompt(*ctx);
    EXPECT_EQ(prompt.title, "Substituir \"ilha.scene\", que mudou no disco?");
    EXPECT_EQ(prompt.buttons, (std::vector<std::string>{"Salvar como", "Substituir", "Cancelar"}));
    EXPECT_EQ(Read(map), theirs);
    editor.session.promptDrawn = true;
    editor.UpdatePrompt(*ctx, &escape);
    EXPECT_FALSE(editor.session.QuestionOpen());
    EXPECT_EQ(editor.status,
              "Nada foi gravado: ilha.scene continua como o outro editor ou programa o deixou, e "
              "as suas alterações continuam no editor.");
    EXPECT_EQ(Read(map), theirs);
    EXPECT_TRUE(world.document.Dirty());

    // Substituir: this editor's map, the other's work among the copies.
    EXPECT_FALSE(editor.Save(world));
    editor.ChoosePrompt(*ctx, 1);
    EXPECT_EQ(editor.status, "Mapa salvo: ilha.scene.");
    EXPECT_EQ(Read(map), world.document.Text());
    ASSERT_FALSE(Backups(map).empty());
    EXPECT_EQ(Read(Backups(map).front()), theirs);
    Edit("Minha de novo");
    EXPECT_TRUE(editor.Save(world)) << "its own save is no change on disk";

    // A client's save: refused, no question.
    Edit("Da IA");
    theirs = anotherEditorSaves();
    EXPECT_FALSE(editor.Save(world, MapEditor::ChangedMapSave::Refuse));
    EXPECT_TRUE(editor.saveFoundChange);
    EXPECT_FALSE(editor.session.QuestionOpen());
    EXPECT_EQ(Read(map), theirs);

    // Salvar como, by Enter: the picker's file; the map stays the other's.
    EXPECT_FALSE(editor.Save(world));
    answer.status = qc::PickerAnswer::Status::Chosen;
    answer.paths = {dir / "maps" / "minha"};
    editor.session.promptDrawn = true;
    editor.UpdatePrompt(*ctx, &enter);
    EXPECT_EQ(editor.mapPath, dir / "maps" / "minha.scene");
    EXPECT_EQ(Read(dir / "maps" / "minha.scene"), world.document.Text());
    EXPECT_EQ(Read(map), theirs);
    EXPECT_FALSE(world.document.Dirty());

    // On the way out: the leave question's Salvar meets the change and asks;
    // Cancelar keeps the editor open and the file as it was.
    editor.mapPath = map;
    editor.Enter(world);
    Edit("Saindo");
    theirs = anotherEditorSaves();
    editor.RequestClose(world);
    editor.ChoosePrompt(*ctx, 0);
    EXPECT_TRUE(editor.session.replaceOpen);
    EXPECT_EQ(editor.session.leave, SessionLeave::CloseEditor);
    EXPECT_EQ(editor.CurrentPrompt(*ctx).title, "Substituir \"ilha.scene\", que mudou no disco?");
    editor.ChoosePrompt(*ctx, 2);
    EXPECT_FALSE(editor.session.QuestionOpen());
    EXPECT_FALSE(editor.session.closeNow);
    EXPECT_EQ(Read(map), theirs);
    // Asked again, Substituir saves and closes.
    editor.RequestClose(world);
    editor.ChoosePrompt(*ctx, 0);
    editor.ChoosePrompt(*ctx, 1);
    EXPECT_TRUE(editor.session.closeNow);
    EXPECT_EQ(Read(map), world.document.Text());
    qc::SetFilePicker({});
}

// A world another editor saved after this one opened it: the person's save
// asks (replace or cancel, Enter answers nothing), a client's is refused, and
// Substituir writes only the cells changed here over the other's manifest.
TEST_F(DocumentSaveTest, AWorldAnotherEditorSavedIsNotReplacedWithoutAsking) {
    const fs::path folder = dir / "maps" / "campos.qrnworld";
    qc::partition::NewWorld spec;
    spec.minX = spec.minZ = -2;
    spec.maxX = spec.maxZ = 2;
    qc::partition::WorldStore made;
    ASSERT_TRUE(qc::partition::CreateWorld(folder, spec, made).Ok());
    qc::jobs::Scheduler scheduler;
    qc::SceneDocument theirDoc;  // outlives the session attached to it
    authoring::WorldSession mine(scheduler), theirs(scheduler);
    std::string notes, error;
    ASSERT_TRUE(mine.Open(folder, notes).Ok());
    ASSERT_TRUE(mine.Attach(world.document, 0, 0, error)) << error;
    ASSERT_TRUE(theirs.Open(folder, notes).Ok());
    ASSERT_TRUE(theirs.Attach(theirDoc, 0, 0, error)) << error;
    editor.worldSession = &mine;
    authoring::test::AddToWorld(theirDoc, theirs, authoring::test::Box(256 + 4, 4));  // cell 1_0
    ASSERT_TRUE(theirs.Save(theirDoc).Ok());
    const std::string manifest = Read(folder / "world.qrnworld");
    qc::Scene mineNext = world.document.scene;  // cell 0_0, through the editor
    mineNext.objects.push_back(authoring::test::Box(4, 4));
    mineNext.objects.back().id = mineNext.nextId++;
    editor.Commit(*ctx, std::move(mineNext), false);
    const std::vector<int> escape = {256}, enter = {257};

    EXPECT_FALSE(editor.Save(world));
    EXPECT_TRUE(editor.session.replaceOpen);
    EXPECT_EQ(editor.status,
              "O mundo campos.qrnworld mudou no disco depois que este editor o abriu ou salvou: "
              "substitua ou cancele.");
    const MapEditor::Prompt prompt = editor.CurrentPrompt(*ctx);
    EXPECT_EQ(prompt.title, "Substituir o mundo \"campos.qrnworld\", que mudou no disco?");
    EXPECT_EQ(prompt.buttons, (std::vector<std::string>{"Substituir", "Cancelar"}));
    editor.session.promptDrawn = true;
    editor.UpdatePrompt(*ctx, &enter);
    EXPECT_TRUE(editor.session.replaceOpen) << "Enter never replaces another editor's world";
    editor.UpdatePrompt(*ctx, &escape);
    EXPECT_FALSE(editor.session.QuestionOpen());
    EXPECT_EQ(editor.status,
              "Nada foi gravado: o mundo campos.qrnworld continua como o outro editor ou "
              "programa o deixou, e as suas alterações continuam no editor.");
    EXPECT_EQ(Read(folder / "world.qrnworld"), manifest);

    EXPECT_FALSE(editor.Save(world, MapEditor::ChangedMapSave::Refuse));
    EXPECT_TRUE(editor.saveFoundChange);
    EXPECT_FALSE(editor.session.QuestionOpen());
    EXPECT_EQ(Read(folder / "world.qrnworld"), manifest);

    EXPECT_FALSE(editor.Save(world));
    editor.ChoosePrompt(*ctx, 0);
    EXPECT_EQ(editor.status, "Mundo salvo: " + world.document.scene.name + " (1 célula).");
    authoring::WorldSession again(scheduler);
    ASSERT_TRUE(again.Open(folder, notes).Ok());
    for (const qc::partition::CellKey key : {qc::partition::CellKey{0, 0}, {1, 0}}) {
        const auto cell = again.streamer.LoadNow(key, nullptr);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->scene.objects.size(), 1u) << key.x;
    }
    mine.Detach(world.document);
    editor.worldSession = nullptr;
}

TEST_F(DocumentSaveTest, PromptGeometry) {
    const UI wide = Canvas(1440.0f, 900.0f);
    EXPECT_EQ(editor.TestPromptButton(*ctx, wide, 0).x, -1.0f);  // no question
    Edit();
    editor.RequestClose(world);
    MapEditor::PromptLayout layout = editor.LayoutPrompt(editor.CurrentPrompt(*ctx), wide);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_FLOAT_EQ(layout.panel.width, 560.0f);
    EXPECT_FLOAT_EQ(layout.panel.height, 168.0f);
    EXPECT_FLOAT_EQ(layout.panel.x, 440.0f);
    EXPECT_FLOAT_EQ(layout.panel.y, 366.0f);
    ASSERT_EQ(layout.buttons.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_GE(layout.buttons[i].width, 96.0f);
        EXPECT_FLOAT_EQ(layout.buttons[i].y, 366.0f + 168.0f - 52.0f + 12.0f);
        if (i > 0) {
            EXPECT_FLOAT_EQ(layout.buttons[i].x,
                            layout.buttons[i - 1].x + layout.buttons[i - 1].width + 8.0f);
        }
    }
    EXPECT_FLOAT_EQ(layout.buttons[2].x + layout.buttons[2].width, 440.0f + 560.0f - 16.0f);
    const Vector2 centre = editor.TestPromptButton(*ctx, wide, 1);
    EXPECT_FLOAT_EQ(centre.x, layout.buttons[1].x + layout.buttons[1].width / 2.0f);
    EXPECT_EQ(editor.TestPromptButton(*ctx, wide, 3).x, -1.0f);
    // An error line makes it taller by 16 + 22.
    editor.session.leaveError = "Falha.";
    layout = editor.LayoutPrompt(editor.CurrentPrompt(*ctx), wide);
    ASSERT_EQ(layout.errorLines.size(), 1u);
    EXPECT_FLOAT_EQ(layout.panel.height, 168.0f + 38.0f);
    EXPECT_FLOAT_EQ(layout.errorTop, layout.bodyTop + 20.0f * 2 + 8.0f);
    // A narrow, short canvas: 32 narrower, clipped to its height less 32.
    const UI& narrow = Canvas(400.0f, 150.0f);
    layout = editor.LayoutPrompt(editor.CurrentPrompt(*ctx), narrow);
    EXPECT_FLOAT_EQ(layout.panel.width, 368.0f);
    EXPECT_FLOAT_EQ(layout.panel.height, 118.0f);
    EXPECT_FLOAT_EQ(layout.buttons[0].y, layout.panel.y + 118.0f - 40.0f);
}

}  // namespace
}  // namespace quorin::editor
