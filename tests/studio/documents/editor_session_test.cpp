// The session keeper of the open map: save with its backup, autosave after a
// minute of frame time, the recovery codes, the leave states, two editors on
// one map keeping their own checkpoints, a save over a file another writer
// changed, and the marks that tell an editor another holds its map.

#include "studio/documents/editor_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "core/foundation/durable_write.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_format.h"
#include "studio/documents/backups.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EditorSessionTest : public ::testing::Test {
protected:
    EditorSessionTest() {
        map = dir / "maps" / "ilha.scene";
        saved = qc::BlankScene("Ilha", 64, 64, false);
        EXPECT_TRUE(qc::SaveScene(map, saved));
        document.Reset(saved);
        UseThisEditor(&self);
        UseEditorLiveness([this](const CheckpointOwner& o) { return running.count(o.pid) > 0; });
    }
    ~EditorSessionTest() override {
        UseThisEditor(nullptr);
        UseEditorLiveness(nullptr);
    }
    void Edit(const char* name = "Mudada") {
        qc::Scene next = document.scene;
        next.name = name;
        ASSERT_TRUE(document.Apply(std::move(next)));
    }
    int Tick(float seconds, bool gesture = false) {
        return session.Autosave(document, map, true, gesture, seconds, message);
    }
    test::TempDir dir;
    fs::path map;
    qc::Scene saved;
    qc::SceneDocument document;
    EditorSession session;
    std::string message;
    CheckpointOwner self{100, 1};
    std::set<std::uint32_t> running{100};
};

TEST_F(EditorSessionTest, SaveWritesWithABackupAndDropsTheCheckpoint) {
    const std::string before = Read(map);
    Edit();
    EXPECT_EQ(Tick(60.0f), 1);
    ASSERT_TRUE(fs::exists(RecoveryPath(map)));
    const EditorSession::SaveResult result = session.Save(document, map, true);
    EXPECT_TRUE(result.saved);
    EXPECT_TRUE(result.backupOk);
    EXPECT_FALSE(document.Dirty());
    EXPECT_EQ(Read(map), document.Text());
    ASSERT_EQ(Backups(map).size(), 1u);
    EXPECT_EQ(Read(Backups(map).front()), before);
    EXPECT_FALSE(fs::exists(RecoveryPath(map)));
    EXPECT_FALSE(session.hasCheckpoint);
}

TEST_F(EditorSessionTest, SaveRefusesAMapThatMayNotBeWrittenAndKeepsGoingWithoutBackup) {
    Edit();
    const std::string before = Read(map);
    EditorSession::SaveResult result = session.Save(document, map, false);
    EXPECT_TRUE(result.refused);
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(Read(map), before);
    EXPECT_TRUE(document.Dirty());
    // The backups folder cannot be made: the save goes on and says why.
    ASSERT_TRUE(test::WriteFileBytes(dir / "maps" / "copias", "x"));
    result = session.Save(document, map, true);
    EXPECT_TRUE(result.saved);
    EXPECT_FALSE(result.backupOk);
    EXPECT_FALSE(result.backupMessage.empty());
    // A failing write keeps the document unsaved and the message.
    Edit("Outra");
    result = session.Save(document, dir / "maps" / "copias" / "x.scene", true);
    EXPECT_FALSE(result.saved);
    EXPECT_FALSE(result.message.empty());
    EXPECT_TRUE(document.Dirty());
}

// The copy of the previous map shares nothing with the map file after a save,
// whether the save replaced the map or failed to.
TEST_F(EditorSessionTest, TheBackupOfASaveIsAFileOfItsOwnWhetherTheSaveWorkedOrNot) {
    const std::string before = Read(map);
    Edit();
    // The map's own temporary cannot be made; the copy's, in its own folder, can.
    const fs::path blocked = test::TemporaryOf(map);
    ASSERT_TRUE(fs::create_directory(blocked));
    EditorSession::SaveResult result = session.Save(document, map, true);
    fs::remove(blocked);
    EXPECT_FALSE(result.saved);
    EXPECT_TRUE(result.backupOk);
    EXPECT_TRUE(document.Dirty());
    ASSERT_EQ(Backups(map).size(), 1u);
    const fs::path first = Backups(map).front();
    EXPECT_FALSE(fs::equivalent(first, map));
    EXPECT_EQ(Read(first), before);
    ASSERT_TRUE(test::WriteFileBytes(map, "mexido por outro programa"));
    EXPECT_EQ(Read(first), before);
    result = session.Save(document, map, true);
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(Read(map), document.Text());
    const std::vector<fs::path> list = Backups(map);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(Read(list.front()), "mexido por outro programa");
    EXPECT_EQ(Read(list.back()), before);
    for (const fs::path& copy : list) EXPECT_FALSE(fs::equivalent(copy, map)) << copy;
}

TEST_F(EditorSessionTest, AutosaveAfterAMinuteOfFrameTime) {
    struct Step {
        const char* what;
        float seconds;
        bool edit;
        bool gesture;
        int code;
    } steps[] = {
        {"clean, the clock runs", 59.9f, false, false, 0},
        {"first change after a minute: written at once", 0.2f, true, false, 1},
        {"same revision: nothing, the clock runs on", 61.0f, false, false, 0},
        {"a change once the minute has passed: at once", 0.016f, true, false, 1},
        {"change before a minute: waits", 30.0f, true, false, 0},
        {"the minute is reached while a gesture is open", 31.0f, false, true, 0},
        {"the frame after the gesture ends", 0.016f, false, false, 1},
    };
    for (const Step& s : steps) {
        if (s.edit) Edit(s.what);
        EXPECT_EQ(Tick(s.seconds, s.gesture), s.code) << s.what;
    }
    qc::Scene back;
    ASSERT_TRUE(qc::LoadScene(RecoveryPath(map), back));
    EXPECT_EQ(back.name, document.scene.name);
    EXPECT_EQ(session.checkpointRevision, document.revision);
    EXPECT_EQ(session.checkpointPath, map);
    // Clean again (undo to the saved state): the checkpoint goes.
    while (document.Undo()) {
    }
    EXPECT_FALSE(document.Dirty());
    EXPECT_EQ(Tick(0.016f), 0);
    EXPECT_FALSE(fs::exists(RecoveryPath(map)));
    // Off: nothing counts or is written.
    session.enabled = false;
    Edit();
    session.timer = 0.0f;
    EXPECT_EQ(Tick(120.0f), 0);
    EXPECT_FLOAT_EQ(session.timer, 0.0f);
}

TEST_F(EditorSessionTest, AFailedAutosaveWaitsAnotherMinute) {
    Edit();
    ASSERT_TRUE(test::WriteFileBytes(dir / "maps" / "recuperacao", "x"));
    EXPECT_EQ(Tick(60.0f), 2);
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(session.hasCheckpoint);
    EXPECT_EQ(Tick(1.0f), 0);
}

TEST_F(EditorSessionTest, RecoveryCodes) {
    // 0: no checkpoint.
    EXPECT_EQ(session.OfferRecovery(map, true, message), 0);
    // 1: equal to the map, deleted.
    ASSERT_TRUE(test::WriteFileBytes(RecoveryPath(map), Read(map)));
    EXPECT_EQ(session.OfferRecovery(map, true, message), 1);
    EXPECT_FALSE(fs::exists(RecoveryPath(map)));
    // 2: unreadable, shelved.
    ASSERT_TRUE(test::WriteFileBytes(RecoveryPath(map), "lixo"));
    EXPECT_EQ(session.OfferRecovery(map, true, message), 2);
    ASSERT_EQ(Backups(map).size(), 1u);
    EXPECT_TRUE(ShelvedRecovery(Backups(map).front()));
    // 3: unreadable and the backups folder cannot be made.
    fs::remove_all(dir / "maps" / "copias");
    ASSERT_TRUE(test::WriteFileBytes(dir / "maps" / "copias", "x"));
    ASSERT_TRUE(test::WriteFileBytes(RecoveryPath(map), "lixo"));
    EXPECT_EQ(session.OfferRecovery(map, true, message), 3);
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(fs::exists(RecoveryPath(map)));
    fs::remove(dir / "maps" / "copias");
    // 5: recoverable beside a map that may not be saved: kept, not offered.
    qc::Scene other = saved;
    other.name = "Recuperada";
    ASSERT_TRUE(test::WriteFileBytes(RecoveryPath(map), qc::SceneText(other)));
    EXPECT_EQ(session.OfferRecovery(map, false, message), 5);
    EXPECT_FALSE(session.recoveryOpen);
    EXPECT_TRUE(fs::exists(RecoveryPath(map)));
    // 4: the question opens; Recover applies one undo step.
    EXPECT_EQ(session.OfferRecovery(map, true, message), 4);
    EXPECT_TRUE(session.recoveryOpen);
    EXPECT_EQ(session.recoveryDetail, "há menos de um minuto");
    EXPECT_EQ(session.ResolveRecovery(document, map, SessionRecoveryChoice::Recover, message), 1);
    EXPECT_EQ(document.scene.name, "Recuperada");
    EXPECT_TRUE(document.Dirty());
    EXPECT_TRUE(session.hasCheckpoint);
    ASSERT_TRUE(document.Undo());
    EXPECT_EQ(document.scene.name, "Ilha");
    // 0 without an open question.
    EXPECT_EQ(session.ResolveRecovery(document, map, SessionRecoveryChoice::Recover, message), 0);
}

TEST_F(EditorSessionTest, AnswersOfTheRecoveryQuestion) {
    qc::Scene other = saved;
    other.name = "Recuperada";
    // Open the saved map: the copy is shelved.
    ASSERT_TRUE(test::WriteFileBytes(RecoveryPath(map), qc::SceneText(other)));
    ASSERT_EQ(session.OfferRecovery(map, true, message), 4);
    EXPECT_EQ(session.ResolveRecovery(document, map, SessionRecoveryChoice::OpenSaved, message), 3);
    EXPECT_FALSE(fs::exists(RecoveryPath(map)));
    EXPECT_EQ(Backups(map).size(), 1u);
    EXPECT_EQ(document.scene.name, "Ilha");
    // Already equal to the document: deleted.
    document.Reset(other);
    ASSERT_TRUE(test::WriteFileBytes(RecoveryPath(map), qc::SceneText(other)));
    ASSERT_EQ(session.OfferRecovery(map, true, message), 4);
    EXPECT_EQ(session.ResolveRecovery(document, map, SessionRecoveryChoice::Recover, message), 2);
    EXPECT_FALSE(fs::exists(RecoveryPath(map)));
}

TEST_F(EditorSessionTest, ACheckpointTheDocumentRefusesIsShelvedNotDeleted) {
    // Today's reader refuses what the document would; a stricter document
    // rule than the reader's is met by changing the scene read.
    qc::Scene other = saved;
    other.name = "Recuperada";
    const std::string text = qc::SceneText(other);
    ASSERT_TRUE(test::WriteFileBytes(RecoveryPath(map), text));
    ASSERT_EQ(session.OfferRecovery(map, true, message), 4);
    session.recoveryScene.terrain.width = -5.0f;
    const std::uint64_t revision = document.revision;
    EXPECT_EQ(session.ResolveRecovery(document, map, SessionRecoveryChoice::Recover, message), 5);
    EXPECT_EQ(document.revision, revision);
    ASSERT_EQ(Backups(map).size(), 1u);
    EXPECT_TRUE(ShelvedRecovery(Backups(map).front()));
    EXPECT_EQ(Read(Backups(map).front()), text);
    // When it cannot be set aside either, it stays where it was.
    ASSERT_TRUE(test::WriteFileBytes(RecoveryPath(map), text));
    fs::remove_all(dir / "maps" / "copias");
    ASSERT_TRUE(test::WriteFileBytes(dir / "maps" / "copias", "x"));
    ASSERT_EQ(session.OfferRecovery(map, true, message), 4);
    session.recoveryScene.terrain.width = -5.0f;
    EXPECT_EQ(session.ResolveRecovery(document, map, SessionRecoveryChoice::Recover, message), 6);
    EXPECT_EQ(Read(RecoveryPath(map)), text);
}

TEST_F(EditorSessionTest, LeaveStates) {
    EXPECT_FALSE(session.BeginLeave(document, SessionLeave::OpenMap, "b.scene", qc::Scene{}));
    EditorSession::PendingLeave pending = session.FinishLeave();
    EXPECT_EQ(pending.leave, SessionLeave::OpenMap);
    EXPECT_EQ(pending.target, fs::path("b.scene"));
    EXPECT_EQ(session.leave, SessionLeave::None);
    EXPECT_EQ(session.FinishLeave().leave, SessionLeave::None);
    // A close during an open-map question turns it into a close question.
    Edit();
    EXPECT_TRUE(session.BeginLeave(document, SessionLeave::OpenMap, "b.scene", qc::Scene{}));
    session.leaveError = "falhou";
    EXPECT_TRUE(session.CloseWithoutQuestion());
    EXPECT_EQ(session.leave, SessionLeave::CloseEditor);
    EXPECT_TRUE(session.leaveTarget.empty());
    session.CancelLeave();
    EXPECT_EQ(session.leave, SessionLeave::None);
    EXPECT_TRUE(session.leaveError.empty());
    EXPECT_FALSE(session.CloseWithoutQuestion());
    // Finishing a close deletes this run's checkpoint and approves the close.
    ASSERT_EQ(Tick(60.0f), 1);
    session.BeginLeave(document, SessionLeave::CloseEditor, {}, qc::Scene{});
    EXPECT_EQ(session.FinishLeave().leave, SessionLeave::CloseEditor);
    EXPECT_TRUE(session.closeNow);
    EXPECT_FALSE(fs::exists(RecoveryPath(map)));
}

TEST_F(EditorSessionTest, ACloseDuringTheRecoveryQuestionKeepsTheCheckpoint) {
    qc::Scene other = saved;
    other.name = "Recuperada";
    ASSERT_TRUE(test::WriteFileBytes(RecoveryPath(map), qc::SceneText(other)));
    ASSERT_EQ(session.OfferRecovery(map, true, message), 4);
    EXPECT_TRUE(session.CloseWithoutQuestion());
    EXPECT_TRUE(session.closeNow);
    EXPECT_TRUE(fs::exists(RecoveryPath(map)));
    EditorSession next;
    EXPECT_EQ(next.OfferRecovery(map, true, message), 4);
}

TEST_F(EditorSessionTest, TwoEditorsOnOneMapKeepTheirOwnCheckpoints) {
    Edit();
    ASSERT_EQ(Tick(60.0f), 1);
    const std::string first = Read(RecoveryPath(map));
    // A second editor starts on the same map while the first runs.
    const CheckpointOwner second{200, 5};
    running.insert(200);
    UseThisEditor(&second);
    EditorSession other;
    qc::SceneDocument otherDocument;
    otherDocument.Reset(saved);
    EXPECT_EQ(other.OfferRecovery(map, true, message), 0) << "a live checkpoint is no crash";
    qc::Scene next = otherDocument.scene;
    next.name = "Segunda";
    ASSERT_TRUE(otherDocument.Apply(std::move(next)));
    ASSERT_EQ(other.Autosave(otherDocument, map, true, false, 60.0f, message), 1) << message;
    EXPECT_EQ(Read(RecoveryPath(map)), first) << "the first editor's copy is not overwritten";
    const fs::path own = OwnCheckpointPath(map);
    EXPECT_EQ(own.filename().string(), "ilha.scene.200");
    EXPECT_EQ(Read(own), otherDocument.Text()) << "the second keeps its own beside it";
    other.Save(otherDocument, map, true);
    EXPECT_EQ(Read(RecoveryPath(map)), first) << "nor deleted by the second's save";
    EXPECT_FALSE(fs::exists(own)) << "the second's save drops its own";
    // The first editor is gone: its checkpoint is now offered.
    running.erase(100);
    EXPECT_EQ(other.OfferRecovery(map, true, message), 4);
}

// What another writer may have done to the map between this editor's read
// (or its own last save) and its next save, and what the save then does:
// only a file now holding other bytes than this editor knows, and other than
// it would write, stops the save, and the file stays as the other left it.
TEST_F(EditorSessionTest, ASaveAsksOnlyWhenAnotherWriterChangedTheMap) {
    const std::string loaded = Read(map);
    qc::Scene theirs = saved;
    theirs.name = "Obra";  // other bytes of the same size as "Ilha" would not do
    const std::string sameSize = [&] {
        qc::Scene s = saved;
        s.name = "Olha";
        return qc::SceneText(s);
    }();
    ASSERT_EQ(sameSize.size(), loaded.size());
    struct Case {
        const char* what;
        std::function<void()> meanwhile;  // after the load, before the save
        bool asks;
    };
    const Case cases[] = {
        {"nobody touched it", [] {}, false},
        {"another editor saved its own work",
         [&] { test::WriteFileBytes(map, qc::SceneText(theirs)); }, true},
        // Written within the same clock tick, with the same length: only the
        // bytes tell, whatever the file system's clock.
        {"the same length, other bytes",
         [&] {
             const auto stamp = fs::last_write_time(map);
             test::WriteFileBytes(map, sameSize);
             fs::last_write_time(map, stamp);
         },
         true},
        {"touched but not changed",
         [&] { fs::last_write_time(map, fs::last_write_time(map) + std::chrono::hours(1)); },
         false},
        {"deleted", [&] { fs::remove(map); }, false},
        {"already holding what this editor writes",
         [&] { test::WriteFileBytes(map, document.Text()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(test::WriteFileBytes(map, loaded));
        document.Reset(saved);
        session = EditorSession{};
        session.RememberDisk(map);
        Edit("Minha");
        c.meanwhile();
        const bool existed = fs::exists(map);
        const std::string before = existed ? Read(map) : std::string();
        const EditorSession::SaveResult result = session.Save(document, map, true);
        EXPECT_EQ(result.changedOnDisk, c.asks);
        EXPECT_EQ(result.saved, !c.asks);
        EXPECT_EQ(document.Dirty(), c.asks);
        EXPECT_EQ(Read(map), c.asks ? before : document.Text());
    }
}

// The editor's own saves move what it remembers: saving again finds no
// change, whatever the clock. Told to replace a changed file, the save
// writes and keeps the other writer's bytes among the copies. A map that was
// not there when entered and that someone then created is a change too.
TEST_F(EditorSessionTest, OwnSavesDoNotAskAndAReplaceKeepsTheOtherWorkAsACopy) {
    session.RememberDisk(map);
    for (const char* name : {"Uma", "Duas", "Tres"}) {
        Edit(name);
        const EditorSession::SaveResult result = session.Save(document, map, true);
        EXPECT_TRUE(result.saved) << name;
        EXPECT_FALSE(result.changedOnDisk) << name;
    }
    qc::Scene theirs = saved;
    theirs.name = "Obra";
    const std::string other = qc::SceneText(theirs);
    ASSERT_TRUE(test::WriteFileBytes(map, other));
    Edit("Quatro");
    ASSERT_TRUE(session.Save(document, map, true).changedOnDisk);
    EXPECT_EQ(Read(map), other);
    const EditorSession::SaveResult replaced = session.Save(document, map, true, true);
    EXPECT_TRUE(replaced.saved);
    EXPECT_EQ(Read(map), document.Text());
    ASSERT_FALSE(Backups(map).empty());
    EXPECT_EQ(Read(Backups(map).front()), other);
    Edit("Cinco");
    EXPECT_TRUE(session.Save(document, map, true).saved) << "the replace is now what it knows";

    const fs::path fresh = dir / "maps" / "nova.scene";
    EditorSession blank;
    blank.RememberDisk(fresh);
    ASSERT_TRUE(test::WriteFileBytes(fresh, other));
    EXPECT_TRUE(blank.Save(document, fresh, true).changedOnDisk);
    EXPECT_EQ(Read(fresh), other);
}

// The open marks: a second editor entering the map learns that the first
// holds it; a mark whose editor is gone is no hold and goes; an editor
// entering another map, or closing, takes its own mark away.
TEST_F(EditorSessionTest, AnEditorEnteringAMapAnotherHoldsIsTold) {
    EditorSession first;
    EXPECT_TRUE(first.HoldMap(map)) << "nobody else has it";
    const CheckpointOwner second{200, 5};
    running.insert(200);
    UseThisEditor(&second);
    EditorSession other;
    EXPECT_FALSE(other.HoldMap(map));
    UseThisEditor(&self);
    EXPECT_FALSE(first.HoldMap(map)) << "the first learns of the second the same way";
    // The second leaves for another map, then the first is killed.
    UseThisEditor(&second);
    EXPECT_TRUE(other.HoldMap(dir / "maps" / "costa.scene"));
    running.erase(100);
    const fs::path firstsMark = [&] {
        fs::path mark = RecoveryPath(map);
        mark += ".aberto.100";
        return mark;
    }();
    ASSERT_TRUE(fs::exists(firstsMark));
    EXPECT_TRUE(other.HoldMap(map)) << "a killed editor holds nothing";
    EXPECT_FALSE(fs::exists(firstsMark)) << "and its mark goes";
    other.ReleaseMap();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(RecoveryPath(map).parent_path())) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_TRUE(Checkpoints(map).empty()) << "an open mark is no checkpoint";
}

// The second editor on a map is killed with an unsaved change while the
// first still runs: a third editor is offered the second's checkpoint only
// once the second is gone, never the first's, and recovering it adopts that
// copy as its own.
TEST_F(EditorSessionTest, TheSecondEditorKilledWithUnsavedWorkIsOfferedItsCheckpoint) {
    Edit("Primeira");
    ASSERT_EQ(Tick(60.0f), 1);
    const std::string first = Read(RecoveryPath(map));
    const CheckpointOwner second{200, 5};
    const CheckpointOwner third{300, 9};
    running.insert(200);
    UseThisEditor(&second);
    EditorSession secondSession;
    qc::SceneDocument secondDocument;
    secondDocument.Reset(saved);
    qc::Scene changed = saved;
    changed.name = "Segunda";
    ASSERT_TRUE(secondDocument.Apply(std::move(changed)));
    ASSERT_EQ(secondSession.Autosave(secondDocument, map, true, false, 60.0f, message), 1);
    const fs::path secondsCopy = OwnCheckpointPath(map);

    running.insert(300);
    UseThisEditor(&third);
    EditorSession thirdSession;
    EXPECT_EQ(thirdSession.OfferRecovery(map, true, message), 0) << "both editors still run";
    running.erase(200);  // the second is killed
    ASSERT_EQ(thirdSession.OfferRecovery(map, true, message), 4);
    EXPECT_EQ(thirdSession.recoveryScene.name, "Segunda");
    EXPECT_EQ(thirdSession.recoveryFile, secondsCopy);
    qc::SceneDocument thirdDocument;
    thirdDocument.Reset(saved);
    ASSERT_EQ(
        thirdSession.ResolveRecovery(thirdDocument, map, SessionRecoveryChoice::Recover, message),
        1);
    EXPECT_EQ(thirdDocument.scene.name, "Segunda");
    EXPECT_TRUE(thirdDocument.Dirty());
    EXPECT_EQ(Read(RecoveryPath(map)), first) << "the running first editor's copy is untouched";
    // The adopted copy is the third's now: a fourth editor is offered nothing.
    const CheckpointOwner fourthOwner{600, 3};
    running.insert(600);
    UseThisEditor(&fourthOwner);
    EditorSession fourth;
    EXPECT_EQ(fourth.OfferRecovery(map, true, message), 0);
    UseThisEditor(&third);
    EXPECT_EQ(thirdSession.Save(thirdDocument, map, true).saved, true);
    EXPECT_FALSE(fs::exists(secondsCopy));
    EXPECT_EQ(Read(RecoveryPath(map)), first);

    // Gone editors' copies that hold the map, or no scene, are dealt with as
    // the map's own checkpoint is: deleted, or set aside.
    struct Case {
        std::uint32_t pid;
        bool readable;
        int code;
    };
    for (const Case c : {Case{400, true, 1}, Case{500, false, 2}}) {
        fs::path copy = RecoveryPath(map);
        copy += "." + std::to_string(c.pid);
        ASSERT_TRUE(test::WriteFileBytes(copy, c.readable ? Read(map) : "não é um mapa"));
        EditorSession later;
        EXPECT_EQ(later.OfferRecovery(map, true, message), c.code) << c.pid;
        EXPECT_FALSE(fs::exists(copy)) << c.pid;
    }
    ASSERT_FALSE(Backups(map).empty());
    EXPECT_TRUE(ShelvedRecovery(Backups(map).front()));
}

// An editor killed (SIGKILL) at varying moments while it saves a large map
// over and over: no backup is ever the map's own file, and the next save
// leaves no temporary of a copy cut short in the backup folder.
TEST_F(EditorSessionTest, AKillDuringSavesLeavesBackupsOfTheirOwn) {
    constexpr int kKillMicros[] = {300, 700, 1500, 3000, 5000, 8000, 12000, 20000, 35000, 60000};
    saved = qc::BlankScene("Ilha", 1024, 1024, false);
    ASSERT_TRUE(qc::SaveScene(map, saved));
    int cutInside = 0;
    for (const int micros : kKillMicros) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0;; ++i) {
                qc::Scene next = saved;
                next.name = "Versao " + std::to_string(i);
                document.Reset(saved);
                if (document.Apply(std::move(next))) session.Save(document, map, true);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << micros;
        for (const fs::path& copy : Backups(map)) {
            EXPECT_FALSE(fs::equivalent(copy, map)) << copy << " after " << micros << " us";
        }
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(BackupDirectory(map), ec)) {
            if (entry.path().extension() == ".tmp") ++cutInside;
        }
        // The next save, by an editor started again.
        qc::SceneDocument next;
        ASSERT_TRUE(qc::LoadScene(map, saved)) << micros;
        next.Reset(saved);
        qc::Scene changed = next.scene;
        changed.name = "Depois " + std::to_string(micros);
        ASSERT_TRUE(next.Apply(std::move(changed)));
        EditorSession restarted;
        ASSERT_TRUE(restarted.Save(next, map, true).saved) << micros;
        for (const auto& entry : fs::directory_iterator(BackupDirectory(map), ec)) {
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path() << " after " << micros;
        }
    }
    RecordProperty("kills_inside_a_copy", cutInside);
}

}  // namespace
}  // namespace quorin::editor
