// quorin_studio under the test display after a crash: a person's edit left
// running past a minute of frame time is autosaved into "recuperacao"; after
// the program is killed the next start asks to recover it (picture), Enter
// recovers the killed document unsaved, Ctrl+Z gives the saved map back and
// Ctrl+Y the recovered one; answered "Abrir o salvo", the saved map opens and
// the checkpoint is set aside in "copias"; a checkpoint that breaks the map's
// rules is kept there too, never applied nor deleted. Projeto > Cópias de
// segurança lists that set-aside checkpoint and the copy a save kept, and
// opens the copy into the map. Ended by SIGTERM (a logout) with an unsaved
// change and killed two seconds later, the editor has written the checkpoint
// first, and the next start offers it. What a killed editor leaves in its
// private temporary folder (its pipe socket and its geometry pages) is gone
// soon after the next start, a running editor's stays, and an editor that
// ends normally leaves nothing there. Of two editors on one map, the second
// says on entering that the first holds it, and the later save asks before
// replacing what the other saved (picture); so does the later save of two
// editors on one partitioned world.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/scene/scene_file.h"
#include "core/scene/scene_format.h"
#include "core/scene/scene_validation.h"
#include "studio/documents/backups.h"
#include "tests/authoring/service/inspection/world_session_fixture.h"
#include "tests/support/test_support.h"

// Last: it brings Xlib, whose macros would rename the engine's names.
#include "tests/studio/documents/safety_program_support.h"

namespace {

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

using namespace quorin::test::program;

// The map the killed sessions start from: a stone on a small island.
qc::Scene IslandWithAStone() {
    qc::Scene scene = qc::BlankScene("Ilha", 64.0f, 64.0f, false);
    qc::SceneObject stone;
    stone.id = scene.nextId++;
    stone.asset = "pedra";
    stone.name = "Pedra";
    stone.x = 4.0f;
    stone.z = 4.0f;
    scene.objects.push_back(stone);
    return scene;
}

// A person's edit (Ctrl+A and Delete take the stone away), the editor left
// running until its autosave has written the checkpoint, then killed: the
// checkpoint is the killed session's text, still on disk and no longer held
// by a running editor.
class KilledSession : public SafetyProgram {
protected:
    void EditWaitForTheAutosaveAndKill() {
        ASSERT_TRUE(qc::Valid(IslandWithAStone()));
        ASSERT_TRUE(qc::SaveScene(map, IslandWithAStone()));
        before = quorin::test::ReadFileBytes(map);
        StartWithProbes();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Shows([](const Probes& p) { return !p.dirty; }, 30)) << Said();
        for (int tries = 0; tries < 6 && !Now().dirty; ++tries) {
            Chord(window, "ctrl", "a");
            Key(window, "Delete");
            Shows([](const Probes& p) { return p.dirty; }, 10);
        }
        ASSERT_TRUE(Now().dirty) << Now().Message() << "\n" << Said();
        const fs::path checkpoint = quorin::editor::RecoveryPath(map);
        // The idle editor goes on counting frame time; a frame counts at most
        // 0.1 s, so a loaded machine only makes the minute longer.
        ASSERT_TRUE(Until(
            [&] {
                return fs::exists(checkpoint) && quorin::editor::CheckpointHeldElsewhere(map);
            },
            240))
            << Now().Message() << "\n" << Said();
        const auto took = std::chrono::steady_clock::now() - startedAt;
        EXPECT_GE(took, 60s) << "checkpoint antes de um minuto de quadros";
        edited = quorin::test::ReadFileBytes(checkpoint);
        qc::Scene written;
        ASSERT_TRUE(qc::ReadScene(edited, written)) << edited.substr(0, 200);
        EXPECT_TRUE(written.objects.empty());
        EXPECT_EQ(written.name, "Ilha");
        ASSERT_NE(edited, before);
        EXPECT_EQ(quorin::test::ReadFileBytes(map), before)
            << "o salvamento automatico gravou o mapa";
        Kill();
        if (HasFatalFailure()) return;
        EXPECT_EQ(quorin::test::ReadFileBytes(checkpoint), edited);
        EXPECT_TRUE(fs::exists(OwnerMark()));
        EXPECT_FALSE(quorin::editor::CheckpointHeldElsewhere(map));
    }
    std::string before;  // the saved map's text
    std::string edited;  // the killed session's checkpoint
};

TEST_F(KilledSession, RecoversAfterTheAutosaveOrShelvesTheCheckpoint) {
    EditWaitForTheAutosaveAndKill();
    if (HasFatalFailure()) return;
    // The disk as the kill left it, for the second answer below.
    const fs::path crashed = project.Path() / "queda";
    fs::copy(map.parent_path() / "recuperacao", crashed, fs::copy_options::recursive);

    // Restarted, the editor asks; Enter recovers the killed session's work
    // as one step over the saved map, unsaved.
    StartWithProbes();
    if (HasFatalFailure()) return;
    AwaitRecoveryQuestion();
    if (HasFatalFailure()) return;
    Picture("recuperar-apos-queda.png");
    const long saved = Now().revision;
    AnswerRecover();
    if (HasFatalFailure()) return;
    EXPECT_NE(Now().revision, saved);
    EXPECT_TRUE(Shows(
        [](const Probes& p) {
            return ShowsMessage(p.Message(),
                                "Alterações recuperadas. Ctrl Z volta ao mapa salvo; Ctrl S "
                                "grava.");
        },
        30))
        << Now().Message();
    Picture("recuperado-apos-queda.png");
    EXPECT_EQ(quorin::test::ReadFileBytes(map), before) << "recuperar gravou o mapa";
    // The running editor adopted the checkpoint as its own.
    EXPECT_TRUE(quorin::editor::CheckpointHeldElsewhere(map));

    // Ctrl+S writes exactly the killed session's text.
    ASSERT_TRUE(ChordUntilMapHolds("ctrl", "s", edited)) << Now().Message() << "\n" << Said();
    ASSERT_TRUE(Shows([](const Probes& p) { return !p.dirty; }, 30)) << Now().Message();
    EXPECT_FALSE(fs::exists(quorin::editor::RecoveryPath(map)));
    // One Ctrl+Z gives the saved map's text back, Ctrl+Y the recovered one.
    const long recovered = Now().revision;
    for (int tries = 0; tries < 6 && !(Now().dirty && Now().revision != recovered); ++tries) {
        Chord(window, "ctrl", "z");
        Shows([&](const Probes& p) { return p.dirty && p.revision != recovered; }, 10);
    }
    ASSERT_TRUE(Now().dirty && Now().revision != recovered) << Now().Message();
    ASSERT_TRUE(ChordUntilMapHolds("ctrl", "s", before)) << Now().Message() << "\n" << Said();
    const long undone = Now().revision;
    for (int tries = 0; tries < 6 && !(Now().dirty && Now().revision != undone); ++tries) {
        Chord(window, "ctrl", "y");
        Shows([&](const Probes& p) { return p.dirty && p.revision != undone; }, 10);
    }
    ASSERT_TRUE(Now().dirty && Now().revision != undone) << Now().Message();
    ASSERT_TRUE(ChordUntilMapHolds("ctrl", "s", edited)) << Now().Message() << "\n" << Said();
    // Saved, the editor closes without a question and leaves no checkpoint.
    ASSERT_TRUE(Shows([](const Probes& p) { return !p.dirty; }, 30)) << Now().Message();
    int code = -1;
    for (int tries = 0; tries < 4 && code == -1; ++tries) {
        AskToClose(display, window);
        code = Wait(30);
    }
    ASSERT_EQ(code, 0) << Said();
    window = 0;
    EXPECT_FALSE(fs::exists(quorin::editor::RecoveryPath(map)));
    EXPECT_FALSE(fs::exists(OwnerMark()));

    // The same start again, answered "Abrir o salvo": the saved map stays
    // open as it is, and the checkpoint is set aside among the copies.
    ASSERT_TRUE(quorin::test::WriteFileBytes(map, before));
    fs::remove_all(map.parent_path() / "copias");
    fs::remove_all(map.parent_path() / "recuperacao");
    fs::copy(crashed, map.parent_path() / "recuperacao", fs::copy_options::recursive);
    StartWithProbes();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Shows(RecoveryAsked, 60)) << Now().Message() << "\n" << Said();
    const long opened = Now().revision;
    for (int tries = 0; tries < 6; ++tries) {
        const Probes shown = Now();
        if (!RecoveryAsked(shown)) break;
        const auto [x, y] = shown.probes.at("TestPromptButton/1");
        Click(x, y);
        Shows([](const Probes& p) { return !RecoveryAsked(p); }, 10);
    }
    ASSERT_FALSE(RecoveryAsked(Now())) << Said();
    EXPECT_TRUE(Shows(
        [](const Probes& p) {
            return ShowsMessage(p.Message(), "Mapa salvo aberto. O checkpoint ficou em Projeto > "
                                             "Cópias de segurança.");
        },
        30))
        << Now().Message();
    Picture("abrir-o-salvo.png");
    EXPECT_FALSE(Now().dirty);
    EXPECT_EQ(Now().revision, opened);
    EXPECT_EQ(quorin::test::ReadFileBytes(map), before);
    EXPECT_FALSE(fs::exists(quorin::editor::RecoveryPath(map)));
    EXPECT_FALSE(fs::exists(OwnerMark()));
    const std::vector<fs::path> copies = quorin::editor::Backups(map);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies.front().parent_path(), map.parent_path() / "copias" / "mundo");
    const std::string name = copies.front().filename().string();
    EXPECT_EQ(name.size(), 36u) << name;
    EXPECT_TRUE(name.ends_with("-recuperacao.scene")) << name;
    EXPECT_TRUE(quorin::editor::ShelvedRecovery(copies.front()));
    EXPECT_EQ(quorin::test::ReadFileBytes(copies.front()), edited);
}

// A checkpoint that is scene text but breaks the map's own rules (a stone far
// outside the island) is never applied nor deleted: the editor opens the
// saved map, says where the copy went, and the copy keeps its bytes.
TEST_F(SafetyProgram, AnInvalidCheckpointIsKeptAmongTheCopies) {
    const qc::Scene saved = qc::BlankScene("Ilha", 64.0f, 64.0f, false);
    ASSERT_TRUE(qc::SaveScene(map, saved));
    const std::string before = quorin::test::ReadFileBytes(map);
    qc::Scene broken = IslandWithAStone();
    broken.objects.front().x = 1000.0f;
    ASSERT_FALSE(qc::Valid(broken));
    const std::string text = qc::SceneText(broken);
    qc::Scene read;
    ASSERT_FALSE(qc::ReadScene(text, read)) << "o leitor aceitou um mapa invalido";
    ASSERT_TRUE(quorin::test::WriteFileBytes(quorin::editor::RecoveryPath(map), text));
    StartWithProbes();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Shows(
        [](const Probes& p) {
            return ShowsMessage(p.Message(),
                                "Um checkpoint automático ilegível deste mapa foi guardado em "
                                "Projeto > Cópias de segurança.");
        },
        60))
        << Now().Message() << "\n" << Said();
    Picture("checkpoint-invalido.png");
    EXPECT_FALSE(RecoveryAsked(Now()));
    EXPECT_FALSE(Now().dirty);
    EXPECT_EQ(quorin::test::ReadFileBytes(map), before);
    EXPECT_FALSE(fs::exists(quorin::editor::RecoveryPath(map)));
    const std::vector<fs::path> copies = quorin::editor::Backups(map);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(quorin::editor::ShelvedRecovery(copies.front()));
    EXPECT_EQ(quorin::test::ReadFileBytes(copies.front()), text);
}

// Projeto > Cópias de segurança lists what is on disk: the checkpoint set
// aside at the start as "Recuperação guardada em", and the copy a save kept
// of the file it replaced as "Antes do save de", each by its date and time.
// Clicking the copy puts it back into the open map, which Ctrl+S then writes.
TEST_F(SafetyProgram, TheBackupsMenuListsTheCopiesAndOpensOne) {
    ASSERT_TRUE(qc::SaveScene(map, IslandWithAStone()));
    const std::string before = quorin::test::ReadFileBytes(map);
    qc::Scene broken = IslandWithAStone();
    broken.objects.front().x = 1000.0f;
    ASSERT_TRUE(
        quorin::test::WriteFileBytes(quorin::editor::RecoveryPath(map), qc::SceneText(broken)));
    StartWithProbes();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Shows([](const Probes& p) { return !p.dirty; }, 30)) << Said();
    ASSERT_EQ(quorin::editor::Backups(map).size(), 1u) << Now().Message();

    // The stone taken away and saved: the file with the stone is kept.
    for (int tries = 0; tries < 6 && !Now().dirty; ++tries) {
        Chord(window, "ctrl", "a");
        Key(window, "Delete");
        Shows([](const Probes& p) { return p.dirty; }, 10);
    }
    ASSERT_TRUE(Now().dirty) << Now().Message() << "\n" << Said();
    for (int tries = 0; tries < 6 && quorin::test::ReadFileBytes(map) == before; ++tries) {
        Chord(window, "ctrl", "s");
        Until([&] { return quorin::test::ReadFileBytes(map) != before; }, 15);
    }
    ASSERT_NE(quorin::test::ReadFileBytes(map), before) << Now().Message() << "\n" << Said();
    const std::vector<fs::path> copies = quorin::editor::Backups(map);
    ASSERT_EQ(copies.size(), 2u);
    ASSERT_FALSE(quorin::editor::ShelvedRecovery(copies[0]));
    ASSERT_TRUE(quorin::editor::ShelvedRecovery(copies[1]));
    ASSERT_EQ(quorin::test::ReadFileBytes(copies[0]), before);
    const std::string kept =
        "TestMenuItem/Antes do save de " + quorin::editor::BackupLabel(copies[0]);
    const std::string shelved =
        "TestMenuItem/Recuperação guardada em " + quorin::editor::BackupLabel(copies[1]);

    // Projeto, then its submenu of copies.
    const std::string backups = "TestMenuItem/Cópias de segurança";
    for (int tries = 0; tries < 6 && !Now().ProbeShown(kept); ++tries) {
        if (!Now().ProbeShown(backups)) {
            const auto [x, y] = Now().probes.at("TestMenuTitle/0");
            Click(x, y);
            Shows([&](const Probes& p) { return p.ProbeShown(backups); }, 10);
        }
        if (Now().ProbeShown(backups)) {
            const auto [x, y] = Now().probes.at(backups);
            Click(x, y);
            Shows([&](const Probes& p) { return p.ProbeShown(kept); }, 10);
        }
    }
    ASSERT_TRUE(Now().ProbeShown(kept)) << Now().Message() << "\n" << Said();
    EXPECT_TRUE(Now().ProbeShown(shelved)) << shelved;
    Picture("copias-de-seguranca.png");

    // The copy opens into the map, unsaved, and Ctrl+S writes it.
    const std::string opened = "Cópia de " + quorin::editor::BackupLabel(copies[0]) +
                               " aberta no editor. Ctrl Z volta; Ctrl S grava por cima do mapa.";
    for (int tries = 0; tries < 4 && Now().ProbeShown(kept); ++tries) {
        const auto [x, y] = Now().probes.at(kept);
        Click(x, y);
        Shows([&](const Probes& p) { return !p.ProbeShown(kept); }, 10);
    }
    ASSERT_TRUE(Shows([&](const Probes& p) { return ShowsMessage(p.Message(), opened); }, 30))
        << Now().Message();
    EXPECT_TRUE(Now().dirty);
    ASSERT_TRUE(ChordUntilMapHolds("ctrl", "s", before)) << Now().Message() << "\n" << Said();
}

// A desktop's logout: SIGTERM, then SIGKILL two seconds later. The question
// the editor opens has nobody to answer it; the change must already be in
// the checkpoint, which the next start offers back.
TEST_F(SafetyProgram, ASigtermKeepsTheUnsavedChangeForTheNextStart) {
    ASSERT_TRUE(qc::SaveScene(map, IslandWithAStone()));
    const std::string before = quorin::test::ReadFileBytes(map);
    StartWithProbes();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Shows([](const Probes& p) { return !p.dirty; }, 30)) << Said();
    for (int tries = 0; tries < 6 && !Now().dirty; ++tries) {
        Chord(window, "ctrl", "a");
        Key(window, "Delete");
        Shows([](const Probes& p) { return p.dirty; }, 10);
    }
    ASSERT_TRUE(Now().dirty) << Now().Message() << "\n" << Said();
    const fs::path checkpoint = quorin::editor::RecoveryPath(map);
    ASSERT_FALSE(fs::exists(checkpoint)) << "o checkpoint de um minuto veio antes do sinal";
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    // The desktop waits two seconds; a loaded machine's frame alone can take
    // that long, so the kill waits for the editor to have taken the signal:
    // the question it opens is drawn after the checkpoint is written.
    std::this_thread::sleep_for(2s);
    Until([&] { return Ended(pid) || Now().ProbeShown("TestPromptButton/2"); }, 60);
    EXPECT_FALSE(Ended(pid)) << "o editor terminou sem perguntar\n" << Said();
    if (pid > 0) Kill();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(fs::exists(checkpoint)) << Said();
    qc::Scene written;
    ASSERT_TRUE(qc::ReadScene(quorin::test::ReadFileBytes(checkpoint), written));
    EXPECT_TRUE(written.objects.empty());
    EXPECT_EQ(quorin::test::ReadFileBytes(map), before) << "o sinal gravou o mapa";

    StartWithProbes();
    if (HasFatalFailure()) return;
    AwaitRecoveryQuestion();
    if (HasFatalFailure()) return;
    AnswerRecover();
    if (HasFatalFailure()) return;
    EXPECT_EQ(quorin::test::ReadFileBytes(map), before);
}

// Kills and reaps, when the case ends, an editor the fixture no longer holds.
struct Ender {
    pid_t pid;
    ~Ender() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// The editor window of process `owner` (its _NET_WM_PID), or 0: with two
// editors open, the title alone does not say whose window it is.
Window WindowOf(Display* display, Window from, pid_t owner) {
    char* name = nullptr;
    if (XFetchName(display, from, &name) && name != nullptr) {
        const bool titled = std::string(name) == kTitle;
        XFree(name);
        if (titled) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            const Atom property = XInternAtom(display, "_NET_WM_PID", True);
            long found = -1;
            if (property != None &&
                XGetWindowProperty(display, from, property, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &count, &after, &data) == Success &&
                data != nullptr && count == 1) {
                found = *reinterpret_cast<long*>(data);
            }
            if (data != nullptr) XFree(data);
            if (found == owner) return from;
        }
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window window = 0;
    if (XQueryTree(display, from, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && window == 0; ++i) {
            window = WindowOf(display, children[i], owner);
        }
        if (children) XFree(children);
    }
    return window;
}

// Two editors on one map: the first keeps the map's checkpoint, the second
// its own beside it. Killed with an unsaved change, the second's work is
// offered to the next start while the first still runs, and the first's
// checkpoint, whose editor is alive, is neither offered nor touched.
TEST_F(SafetyProgram, ASecondEditorOnTheMapKeepsItsOwnCheckpointForTheNextStart) {
    ASSERT_TRUE(qc::SaveScene(map, IslandWithAStone()));
    const std::string before = quorin::test::ReadFileBytes(map);
    const fs::path firstProbes = project.Path() / "sondas-primeiro.txt";
    const auto first = [&] { return Probes::Read(firstProbes); };
    // Each editor changes the map and takes a SIGTERM, which writes its
    // checkpoint and leaves it at the leave question.
    const auto changeAndTerminate = [&](const std::function<Probes()>& now) {
        ASSERT_TRUE(Until([&] { return now().frame > 0 && !now().dirty; }, 120)) << Said();
        for (int tries = 0; tries < 6 && !now().dirty; ++tries) {
            Chord(window, "ctrl", "a");
            Key(window, "Delete");
            Until([&] { return now().dirty; }, 10);
        }
        ASSERT_TRUE(now().dirty) << now().Message() << "\n" << Said();
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        ASSERT_TRUE(Until([&] { return Ended(pid) || now().ProbeShown("TestPromptButton/2"); }, 90))
            << Said();
        ASSERT_FALSE(Ended(pid)) << "o editor terminou sem perguntar\n" << Said();
    };

    Start({}, {{"QUORIN_SONDAS", firstProbes.string()}});
    if (HasFatalFailure()) return;
    const pid_t firstEditor = pid;
    Ender ender{firstEditor};
    changeAndTerminate(first);
    if (HasFatalFailure()) return;
    const fs::path mapsCheckpoint = quorin::editor::RecoveryPath(map);
    ASSERT_TRUE(fs::exists(mapsCheckpoint)) << Said();
    const std::string firstsWork = quorin::test::ReadFileBytes(mapsCheckpoint);

    // The second editor, on the same map, while the first waits at its question.
    pid = -1;
    window = 0;
    StartWithProbes();
    if (HasFatalFailure()) return;
    ASSERT_NE(pid, firstEditor);
    window = 0;
    ASSERT_TRUE(Until(
        [&] { return (window = WindowOf(display, DefaultRootWindow(display), pid)) != 0; }, 60));
    const pid_t secondEditor = pid;
    changeAndTerminate([&] { return Now(); });
    if (HasFatalFailure()) return;
    fs::path own = mapsCheckpoint;
    own += "." + std::to_string(secondEditor);
    ASSERT_TRUE(fs::exists(own)) << "o segundo editor nao guardou o seu checkpoint\n" << Said();
    EXPECT_EQ(quorin::test::ReadFileBytes(mapsCheckpoint), firstsWork);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
    window = 0;

    // The next start, the first editor still running: the killed one's work
    // is offered and recovered, unsaved.
    StartWithProbes();
    if (HasFatalFailure()) return;
    window = 0;
    ASSERT_TRUE(Until(
        [&] { return (window = WindowOf(display, DefaultRootWindow(display), pid)) != 0; }, 60));
    AwaitRecoveryQuestion();
    if (HasFatalFailure()) return;
    AnswerRecover();
    if (HasFatalFailure()) return;
    EXPECT_EQ(quorin::test::ReadFileBytes(map), before);
    EXPECT_FALSE(Ended(firstEditor));
    EXPECT_EQ(quorin::test::ReadFileBytes(mapsCheckpoint), firstsWork)
        << "o checkpoint do editor que ainda roda mudou";
}

// Two editors on one map, as a person leaves one open and starts another:
// the second says on entering that the first has the map open, takes the
// stone away and saves; the first then turns the stone and presses Ctrl+S,
// and is asked instead of saving over the second's work; Escape leaves the
// file as the second saved it and the first's change unsaved.
// Two editors on one document: the first started with its own probe file,
// then the second, which saves first; the first's save then meets the change.
class TwoEditors : public SafetyProgram {
protected:
    void StartBoth() {
        firstProbes = project.Path() / "sondas-primeiro.txt";
        Start({}, {{"QUORIN_SONDAS", firstProbes.string()}});
        if (HasFatalFailure()) return;
        firstEditor = pid;
        ender.pid = firstEditor;
        ASSERT_TRUE(Until([&] { return First().frame > 0; }, 120)) << Said();
        pid = -1;
        window = 0;
        StartWithProbes();
        if (HasFatalFailure()) return;
        ASSERT_NE(pid, firstEditor);
        ASSERT_TRUE(Until(
            [&] { return (second = WindowOf(display, DefaultRootWindow(display), pid)) != 0; },
            60));
    }
    Probes First() const { return Probes::Read(firstProbes); }
    // The second editor takes every object away and saves until `file` changes;
    // returns what it wrote there.
    std::string SecondDeletesAllAndSaves(const fs::path& file) {
        const std::string before = quorin::test::ReadFileBytes(file);
        for (int tries = 0; tries < 6 && !Now().dirty; ++tries) {
            Chord(second, "ctrl", "a");
            Key(second, "Delete");
            Until([&] { return Now().dirty; }, 10);
        }
        EXPECT_TRUE(Now().dirty) << Now().Message() << "\n" << Said();
        for (int tries = 0; tries < 6 && quorin::test::ReadFileBytes(file) == before; ++tries) {
            Chord(second, "ctrl", "s");
            Until([&] { return quorin::test::ReadFileBytes(file) != before; }, 15);
        }
        const std::string written = quorin::test::ReadFileBytes(file);
        EXPECT_NE(written, before) << Now().Message() << "\n" << Said();
        return written;
    }
    // Back to the first editor: it turns every object a step and saves until it
    // asks `asked`, its question's button `lastButton` on screen.
    void FirstEditsAndSavesUntilAsked(const std::string& asked, int lastButton) {
        gDump = firstProbes;
        window = WindowOf(display, DefaultRootWindow(display), firstEditor);
        ASSERT_NE(window, 0u);
        RunTool({"xdotool", "windowraise", std::to_string(window)});  // for the picture
        for (int tries = 0; tries < 6 && !First().dirty; ++tries) {
            Chord(window, "ctrl", "a");
            Key(window, "q");
            Until([&] { return First().dirty; }, 10);
        }
        ASSERT_TRUE(First().dirty) << First().Message();
        const std::string button = "TestPromptButton/" + std::to_string(lastButton);
        const auto askedNow = [&] {
            const Probes p = First();
            return p.ProbeShown(button) && ShowsMessage(p.Message(), asked);
        };
        for (int tries = 0; tries < 6 && !askedNow(); ++tries) {
            Chord(window, "ctrl", "s");
            Until(askedNow, 15);
        }
        ASSERT_TRUE(askedNow()) << First().Message();
    }
    // Escape answers the question: nothing is written and the edit stays.
    void FirstCancels(const std::string& kept) {
        ASSERT_TRUE(PressUntil(
            window, "Escape", [&] { return !First().ProbeShown("TestPromptButton/0"); }, 60))
            << First().Message();
        EXPECT_TRUE(ShowsMessage(First().Message(), kept)) << First().Message();
        EXPECT_TRUE(First().dirty);
        EXPECT_FALSE(Ended(firstEditor));
    }

    fs::path firstProbes;
    pid_t firstEditor = -1;
    Ender ender{-1};
    Window second = 0;
};

TEST_F(TwoEditors, TheLaterOfTwoEditorsOnAMapAsksBeforeReplacingTheOthersSave) {
    ASSERT_TRUE(qc::SaveScene(map, IslandWithAStone()));
    StartBoth();
    if (HasFatalFailure()) return;
    const std::string held =
        "Outro editor em execução também está com mundo.scene aberto: se os dois salvarem, cada "
        "um pergunta antes de substituir o que o outro gravou.";
    // The notice leads the status line, however much of it the bar has room for.
    const auto tellsHeld = [&](const Probes& p) {
        const std::string shown = p.Message();
        const std::string ellipsis = "\xe2\x80\xa6";
        if (shown.rfind(held, 0) == 0) return true;
        return shown.size() > 40 + ellipsis.size() &&
               shown.compare(shown.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0 &&
               held.rfind(shown.substr(0, shown.size() - ellipsis.size()), 0) == 0;
    };
    ASSERT_TRUE(Shows(tellsHeld, 30)) << Now().Message() << "\n" << Said();
    const std::string secondsWork = SecondDeletesAllAndSaves(map);
    if (HasFailure()) return;
    qc::Scene saved;
    ASSERT_TRUE(qc::ReadScene(secondsWork, saved));
    EXPECT_TRUE(saved.objects.empty());

    FirstEditsAndSavesUntilAsked(
        "O arquivo mundo.scene mudou no disco depois que este editor o "
        "abriu ou salvou: salve como, substitua ou cancele.",
        2);
    if (HasFatalFailure()) return;
    EXPECT_EQ(quorin::test::ReadFileBytes(map), secondsWork) << "a pergunta veio depois de gravar";
    Picture("pergunta-substituir.png");
    FirstCancels(
        "Nada foi gravado: mundo.scene continua como o outro editor ou programa o deixou, e as "
        "suas alterações continuam no editor.");
    EXPECT_EQ(quorin::test::ReadFileBytes(map), secondsWork);
}

// A partitioned world of cells -2 .. 2 with a stone in cell 0_0, saved once.
void MakeWorldWithAStone(const fs::path& folder) {
    qc::partition::NewWorld spec;
    spec.minX = spec.minZ = -2;
    spec.maxX = spec.maxZ = 2;
    qc::partition::WorldStore made;
    const qc::Error created = qc::partition::CreateWorld(folder, spec, made);
    ASSERT_TRUE(created.Ok()) << created.message;
    qc::jobs::Scheduler scheduler;
    qc::SceneDocument document;  // outlives the session attached to it
    quorin::authoring::WorldSession session(scheduler);
    std::string notes, error;
    ASSERT_TRUE(session.Open(folder, notes).Ok());
    ASSERT_TRUE(session.Attach(document, 0, 0, error)) << error;
    quorin::authoring::test::AddToWorld(document, session, IslandWithAStone().objects.front());
    if (::testing::Test::HasFatalFailure()) return;
    const qc::Error saved = session.Save(document);
    ASSERT_TRUE(saved.Ok()) << saved.message;
    session.Detach(document);
}

// On a world, the later save would commit a manifest made before the other's,
// and the cells that one saved would drop out of it.
TEST_F(TwoEditors, TheLaterOfTwoEditorsOnAWorldAsksBeforeReplacingTheOthersSave) {
    const fs::path folder = project.Path() / "maps" / "campos.qrnworld";
    MakeWorldWithAStone(folder);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(
        quorin::test::WriteFileBytes(project.Path() / "maps" / "active.txt", "campos.qrnworld\n"));
    const fs::path manifest = folder / "world.qrnworld";
    StartBoth();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Shows([](const Probes& p) { return p.frame > 0; }, 60)) << Said();
    const std::string secondsWork = SecondDeletesAllAndSaves(manifest);
    if (HasFailure()) return;

    FirstEditsAndSavesUntilAsked(
        "O mundo campos.qrnworld mudou no disco depois que este editor o "
        "abriu ou salvou: substitua ou cancele.",
        1);
    if (HasFatalFailure()) return;
    EXPECT_EQ(quorin::test::ReadFileBytes(manifest), secondsWork)
        << "a pergunta veio depois de gravar";
    Picture("pergunta-substituir-mundo.png");
    FirstCancels(
        "Nada foi gravado: o mundo campos.qrnworld continua como o outro editor ou programa o "
        "deixou, e as suas alterações continuam no editor.");
    EXPECT_EQ(quorin::test::ReadFileBytes(manifest), secondsWork);
}

// The entries of the editors' private temporary folder that belong to
// `owner`: its bridge's pipe socket and its geometry stream's page folder.
std::vector<fs::path> LeftoversOf(const std::string& runtime, pid_t owner) {
    std::vector<fs::path> found;
    std::error_code error;
    const std::string id = std::to_string(owner) + "-";
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(runtime) / "quorin", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("quorin-editor-" + id, 0) == 0 ||
            name.rfind("quorin-geometry-" + id, 0) == 0) {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Both kinds are there: the socket and the page folder.
bool BothKinds(const std::vector<fs::path>& entries) {
    bool socket = false, pages = false;
    for (const fs::path& p : entries) {
        const std::string name = p.filename().string();
        if (name.rfind("quorin-editor-", 0) == 0) socket = true;
        if (name.rfind("quorin-geometry-", 0) == 0) pages = true;
    }
    return socket && pages;
}

TEST_F(SafetyProgram, AKilledEditorsLeftoversGoAtTheNextStartARunningOnesStay) {
    ASSERT_FALSE(runtime.empty());
    ASSERT_TRUE(qc::SaveScene(map, qc::BlankScene("Ilha", 64.0f, 64.0f, false)));
    Start();
    if (HasFatalFailure()) return;
    const pid_t killed = pid;
    ASSERT_TRUE(Until([&] { return BothKinds(LeftoversOf(runtime, killed)); }, 120)) << Said();
    const std::vector<fs::path> left = LeftoversOf(runtime, killed);
    Kill();
    if (HasFatalFailure()) return;
    for (const fs::path& p : left) EXPECT_TRUE(fs::exists(p)) << p;

    // The next start removes the killed editor's, and makes its own.
    Start();
    if (HasFatalFailure()) return;
    const pid_t running = pid;
    const Window runningWindow = window;
    EXPECT_TRUE(Until(
        [&] {
            for (const fs::path& p : left) {
                if (fs::exists(fs::symlink_status(p))) return false;
            }
            return true;
        },
        30))
        << Said();
    ASSERT_TRUE(Until([&] { return BothKinds(LeftoversOf(runtime, running)); }, 120)) << Said();
    const std::vector<fs::path> kept = LeftoversOf(runtime, running);

    // A third editor started beside it keeps the running one's. The
    // fixture now ends the third; the running one is ended here.
    Ender ender{running};
    pid = -1;
    window = 0;
    Start();
    if (HasFatalFailure()) return;
    const pid_t third = pid;
    ASSERT_TRUE(Until([&] { return BothKinds(LeftoversOf(runtime, third)); }, 120)) << Said();
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(LeftoversOf(runtime, running), kept);

    // The running one closed as a person closes it leaves nothing.
    AskToClose(display, runningWindow);
    int status = 0;
    const bool ended = Until([&] { return ::waitpid(running, &status, WNOHANG) == running; }, 120);
    ASSERT_TRUE(ended) << "o editor nao fechou";
    ender.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(LeftoversOf(runtime, running).empty());
    EXPECT_EQ(pid, third);
}

}  // namespace
