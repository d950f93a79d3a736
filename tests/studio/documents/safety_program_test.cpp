// quorin_studio under the test display keeps the open map safe: started on a
// map with a checkpoint left by a killed session it asks to recover it (the
// picture lands in the gallery), Enter recovers it, a window close with
// unsaved changes asks first (picture), Escape keeps the editor open, and
// Enter saves with a copy of the previous file and closes. The title bar's
// close button and the palette's "Sair" ask the same question with unsaved
// changes, and "Não salvar" then closes leaving the map as it was. A close
// sent while the splash loads the map, or while the map is being saved, is
// kept until the loop takes it. F2 saves the changed map and starts the game runtime found beside
// the program, and F2 again stops it. The maps dialog, opened from the command palette, takes Tab,
// typing, clicks and Ctrl+V, refuses a bad size and a too narrow height range without writing
// anything, and creates and opens "mapa_1.scene". The program's screen-probe dump tells where its
// controls are and what its status line says.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/project_descriptor.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_format.h"
#include "core/scene/scene_validation.h"
#include "studio/documents/backups.h"
#include "tests/support/test_support.h"

// Last: it brings Xlib, whose macros would rename the engine's names.
#include "tests/studio/documents/safety_program_support.h"

namespace {

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

using namespace quorin::test::program;

TEST_F(SafetyProgram, RecoveryAndTheQuestionBeforeClosing) {
    const qc::Scene saved = qc::BlankScene("Ilha", 64.0f, 64.0f, false);
    ASSERT_TRUE(qc::SaveScene(map, saved));
    const std::string before = quorin::test::ReadFileBytes(map);
    qc::Scene lost = saved;
    lost.name = "Perdida";
    ASSERT_TRUE(
        quorin::test::WriteFileBytes(quorin::editor::RecoveryPath(map), qc::SceneText(lost)));
    Start();
    Picture("pergunta-recuperar.png");
    // Return recovers the killed session's work; the editor then marks the
    // checkpoint as its own.
    ASSERT_TRUE(PressUntil(
        window, "Return", [&] { return quorin::editor::CheckpointHeldElsewhere(map); }, 120))
        << quorin::test::ReadFileBytes(project.Path() / "saida.txt");
    AskToClose(display, window);
    Picture("pergunta-fechar.png");
    Key(window, "Escape");  // the editor stays open with its changes
    EXPECT_EQ(Wait(3), -1) << quorin::test::ReadFileBytes(project.Path() / "saida.txt");
    EXPECT_EQ(quorin::test::ReadFileBytes(map), before);
    AskToClose(display, window);
    std::this_thread::sleep_for(3s);
    // Return saves and closes.
    int code = -1;
    for (int tries = 0; tries < 4 && code == -1; ++tries) {
        Key(window, "Return");
        code = Wait(20);
    }
    ASSERT_EQ(code, 0) << quorin::test::ReadFileBytes(project.Path() / "saida.txt");
    qc::Scene written;
    ASSERT_TRUE(qc::LoadScene(map, written));
    EXPECT_EQ(written.name, "Perdida");
    const std::vector<fs::path> copies = quorin::editor::Backups(map);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(quorin::test::ReadFileBytes(copies.front()), before);
    EXPECT_FALSE(fs::exists(quorin::editor::RecoveryPath(map)));
}

// The ways out that run the editor's own quit command: with an unsaved
// change each one asks first and the editor goes on; nothing reaches the
// map until the question is answered.
TEST_F(SafetyProgram, TheTitleBarsCloseAndThePalettesSairAskFirst) {
    qc::Scene saved = qc::BlankScene("Ilha", 64.0f, 64.0f, false);
    qc::SceneObject stone;
    stone.id = saved.nextId++;
    stone.asset = "pedra";
    stone.name = "Pedra";
    stone.x = 4.0f;
    stone.z = 4.0f;
    saved.objects.push_back(stone);
    ASSERT_TRUE(qc::SaveScene(map, saved));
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
    auto leaveAsked = [](const Probes& p) { return p.ProbeShown("TestPromptButton/2"); };
    auto escapeTheQuestion = [&] {
        // Once, as for Return below: a later Escape would close the palette.
        Key(window, "Escape");
        return Until([&] { return !leaveAsked(Now()); }, 60);
    };

    // The close button at the right end of the title bar.
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    for (int tries = 0; tries < 4 && !leaveAsked(Now()) && !Ended(pid); ++tries) {
        Click(attributes.width - 22, 15);
        Until([&] { return leaveAsked(Now()) || Ended(pid); }, 10);
    }
    ASSERT_EQ(Wait(2), -1) << "o botao fechar encerrou o editor sem perguntar\n" << Said();
    ASSERT_TRUE(leaveAsked(Now())) << Now().Message() << "\n" << Said();
    EXPECT_TRUE(Now().dirty);
    ASSERT_TRUE(escapeTheQuestion()) << Said();
    EXPECT_EQ(Wait(1), -1) << Said();

    // "Sair" found in the command palette.
    bool palette = false;
    for (int tries = 0; tries < 6 && !palette; ++tries) {
        Chord(window, "ctrl", "k");
        palette = Shows([](const Probes& p) { return p.ProbeShown("TestPaletteRow/0"); }, 10);
    }
    ASSERT_TRUE(palette) << Said();
    Type(window, "sair");
    // One press only: the editor shows every press, however slow its frames,
    // so a second one would answer the question this one opens (with Save).
    Key(window, "Return");
    ASSERT_TRUE(Until([&] { return leaveAsked(Now()) || Ended(pid); }, 60)) << Said();
    EXPECT_EQ(Wait(2), -1) << "o Sair da paleta encerrou o editor sem perguntar\n" << Said();
    ASSERT_TRUE(leaveAsked(Now())) << Now().Message();
    EXPECT_EQ(quorin::test::ReadFileBytes(map), before);

    // "Não salvar" closes, and the map keeps its stone.
    int code = -1;
    for (int tries = 0; tries < 4 && code == -1; ++tries) {
        const Probes shown = Now();
        if (shown.ProbeShown("TestPromptButton/1")) {
            const auto [x, y] = shown.probes.at("TestPromptButton/1");
            Click(x, y);
        }
        code = Wait(20);
    }
    ASSERT_EQ(code, 0) << Said();
    window = 0;
    EXPECT_EQ(quorin::test::ReadFileBytes(map), before);
    EXPECT_FALSE(fs::exists(quorin::editor::RecoveryPath(map)));
}

// A window close that arrives while the splash is still loading the map is
// read by one of the splash's frames; the loop takes it once it runs, and
// the clean map closes without a second request.
TEST_F(SafetyProgram, ACloseDuringTheMapsLoadIsNotLost) {
    ASSERT_TRUE(qc::SaveScene(map, qc::BlankScene("Ilha", 64.0f, 64.0f, false)));
    const std::string before = quorin::test::ReadFileBytes(map);
    std::atomic<bool> sent{false}, stop{false};
    std::thread closer([&] {
        Display* own = XOpenDisplay(nullptr);
        if (own == nullptr) return;
        while (!stop && !sent) {
            const Window found = FindWindow(own, DefaultRootWindow(own));
            if (found != 0) {
                AskToClose(own, found);
                sent = true;
            }
            std::this_thread::sleep_for(50ms);
        }
        XCloseDisplay(own);
    });
    Start();
    stop = true;
    closer.join();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(sent);
    const int code = Wait(120);
    EXPECT_EQ(code, 0) << "o pedido de fechar feito durante o carregamento se perdeu\n" << Said();
    if (code != -1) window = 0;
    EXPECT_EQ(quorin::test::ReadFileBytes(map), before);
}

// A window close that arrives while the editor writes the map (sent as soon
// as the save's copy of the previous file appears) waits for the loop, which
// takes it once the save is done: the map, clean again, closes without a
// question and holds the saved change.
TEST_F(SafetyProgram, ACloseDuringASaveIsNotLost) {
    const qc::Scene saved = qc::BlankScene("Ilha", 64.0f, 64.0f, false);
    ASSERT_TRUE(qc::SaveScene(map, saved));
    // The unsaved change comes from a killed session's checkpoint; its many
    // objects make the text the save validates and writes a long one.
    qc::Scene changed = saved;
    changed.name = "Salva";
    for (int i = 0; i < 500; ++i) {
        qc::SceneObject stone;
        stone.id = changed.nextId++;
        stone.asset = "pedra";
        stone.name = "Pedra " + std::to_string(i);
        stone.x = static_cast<float>(i % 40) - 20.0f;
        stone.z = static_cast<float>(i / 40) - 10.0f;
        changed.objects.push_back(stone);
    }
    ASSERT_TRUE(qc::Valid(changed));
    ASSERT_TRUE(
        quorin::test::WriteFileBytes(quorin::editor::RecoveryPath(map), qc::SceneText(changed)));
    StartWithProbes();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PressUntil(
        window, "Return",
        [&] { return quorin::editor::CheckpointHeldElsewhere(map) && Now().dirty; }, 120))
        << Now().Message() << "\n" << Said();
    ASSERT_TRUE(quorin::editor::Backups(map).empty());

    std::atomic<bool> sent{false}, stop{false};
    std::thread closer([&] {
        Display* own = XOpenDisplay(nullptr);
        if (own == nullptr) return;
        while (!stop && !sent) {
            if (!quorin::editor::Backups(map).empty()) {
                AskToClose(own, window);
                sent = true;
            }
            std::this_thread::sleep_for(1ms);
        }
        XCloseDisplay(own);
    });
    for (int tries = 0; tries < 6 && !sent; ++tries) {
        Chord(window, "ctrl", "s");
        Until([&] { return sent.load(); }, 15);
    }
    stop = true;
    closer.join();
    ASSERT_TRUE(sent) << Now().Message() << "\n" << Said();
    const int code = Wait(120);
    EXPECT_EQ(code, 0) << "o pedido de fechar feito durante o salvamento se perdeu\n"
                       << Now().Message() << "\n"
                       << Said();
    if (code != -1) window = 0;
    qc::Scene written;
    ASSERT_TRUE(qc::LoadScene(map, written));
    EXPECT_EQ(written.name, "Salva");
    EXPECT_EQ(written.objects.size(), changed.objects.size());
    EXPECT_FALSE(fs::exists(quorin::editor::RecoveryPath(map)));
}

TEST_F(SafetyProgram, F2SavesTheChangedMapPlaysItAndF2StopsIt) {
    // The editor starts the runtime the project names from its own program
    // folder: a copy of the program in a folder of its own, the stand-in
    // runtime beside it.
    const fs::path programs = project.Path() / "programa";
    fs::create_directories(programs);
    const fs::path editor = programs / "quorin_studio";
    std::error_code linked;
    fs::create_hard_link(QUORIN_STUDIO, editor, linked);
    if (linked) ASSERT_TRUE(fs::copy_file(QUORIN_STUDIO, editor)) << linked.message();
    ASSERT_TRUE(fs::copy_file(QUORIN_PLAY_STAND_IN, programs / "quorin_play"));
    quorin::core::ProjectDescriptor descriptor;
    descriptor.name = "Ilha";
    descriptor.editor = "quorin_studio";
    descriptor.runtime = "quorin_play";
    ASSERT_TRUE(quorin::test::WriteFileBytes(project.Path() / "projeto.quorin",
                                             quorin::core::WriteProjectDescriptor(descriptor)));
    const qc::Scene saved = qc::BlankScene("Ilha", 64.0f, 64.0f, false);
    ASSERT_TRUE(qc::SaveScene(map, saved));
    qc::Scene changed = saved;
    changed.name = "Ilha mudada";
    const std::string edited = qc::SceneText(changed);
    ASSERT_TRUE(quorin::test::WriteFileBytes(quorin::editor::RecoveryPath(map), edited));
    const fs::path arguments = project.Path() / "argumentos.txt";
    Start({}, {{"QUORIN_PLAY_ARGV", arguments.string()}, {"QUORIN_SONDAS", ProbeFile().string()}},
          editor.string());
    // The recovered work is the unsaved change that F2 has to save first.
    ASSERT_TRUE(PressUntil(
        window, "Return", [&] { return quorin::editor::CheckpointHeldElsewhere(map); }, 120))
        << Said();
    ASSERT_TRUE(Shows([](const Probes& p) { return p.dirty; }, 30)) << Said();
    ASSERT_NE(quorin::test::ReadFileBytes(map), edited);

    // F2 toggles: pressed again before the first press was taken it would
    // stop the runtime it started, so each F2 is pressed once and waited for.
    Key(window, "F2");
    ASSERT_TRUE(Until(
        [&] {
            play = ChildNamed(pid, "quorin_play");
            return play > 0 && fs::exists(arguments);
        },
        120))
        << Said();
    EXPECT_EQ(quorin::test::ReadFileBytes(map), edited) << "F2 nao gravou o mapa antes do teste";
    std::vector<std::string> lines;
    {
        std::ifstream in(arguments);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 2u) << quorin::test::ReadFileBytes(arguments);
    EXPECT_EQ(lines[0], "--mapa");
    EXPECT_TRUE(fs::path(lines[1]).is_absolute()) << lines[1];
    std::error_code same;
    EXPECT_TRUE(fs::equivalent(lines[1], map, same)) << lines[1];
    EXPECT_TRUE(Shows(
        [](const Probes& p) {
            return !p.dirty &&
                   ShowsMessage(p.Message(),
                                "Teste aberto em outra janela. F2 encerra; o progresso é temporário.");
        },
        30))
        << Now().Message();

    const pid_t started = play;
    Key(window, "F2");
    ASSERT_TRUE(Until([&] { return Ended(started); }, 120)) << Said();
    play = -1;
    EXPECT_TRUE(Shows(
        [](const Probes& p) {
            return ShowsMessage(p.Message(), "Encerrando o teste. O mapa continua aberto.");
        },
        30))
        << Now().Message();
    // Stopped, not started again, and the editor goes on with the saved map.
    EXPECT_EQ(ChildNamed(pid, "quorin_play"), -1);
    EXPECT_EQ(Wait(1), -1) << Said();
    EXPECT_EQ(quorin::test::ReadFileBytes(map), edited);
}

TEST_F(SafetyProgram, MapsDialogTakesTheKeyboardRefusesAndCreatesAMap) {
    const qc::Scene saved = qc::BlankScene("Ilha", 64.0f, 64.0f, false);
    ASSERT_TRUE(qc::SaveScene(map, saved));
    const std::string before = quorin::test::ReadFileBytes(map);
    const fs::path maps = map.parent_path();
    // Nothing but the open map and the editor's own lists lies beside it.
    auto onlyTheMap = [&] {
        for (const fs::directory_entry& entry : fs::directory_iterator(maps)) {
            const std::string name = entry.path().filename().string();
            if (name != "mundo.scene" && name != "recentes.settings" &&
                name != "editor.settings" && name != "active.txt" && name != "copias" &&
                name != "recuperacao") {
                ADD_FAILURE() << "sobra na pasta dos mapas: " << name;
                return false;
            }
        }
        return quorin::test::ReadFileBytes(map) == before;
    };
    Start({}, {{"QUORIN_SONDAS", ProbeFile().string()}});
    ASSERT_TRUE(Shows([](const Probes& p) { return p.frame > 0; }, 60)) << Said();

    // As a person finds it: the command palette, "novo mapa", Enter.
    bool palette = false;
    for (int tries = 0; tries < 6 && !palette; ++tries) {
        Chord(window, "ctrl", "k");
        palette = Shows([](const Probes& p) { return p.ProbeShown("TestPaletteRow/0"); }, 10);
    }
    ASSERT_TRUE(palette) << Said();
    Type(window, "novo mapa");
    ASSERT_TRUE(PressUntil(
        window, "Return",
        [&] { return Now().Has("Mapas/Camadas de material", 0) && Now().Has("Mapas/Campo", 0); },
        60))
        << Said();
    // The pointer rests on the dimmed view, where it raises no tooltip.
    const auto [ox, oy] = Origin();
    RunTool({"xdotool", "mousemove", "--sync", std::to_string(ox + 960), std::to_string(oy + 150)});
    Picture("mapas-programa-novo.png");
    // The other tab shows the open map: no layers row there.
    for (int tries = 0; tries < 4 && Now().Has("Mapas/Camadas de material", 0); ++tries) {
        ClickAnchor("Mapas/Aba", 0);
        Shows([](const Probes& p) { return !p.Has("Mapas/Camadas de material", 0); }, 10);
    }
    ASSERT_FALSE(Now().Has("Mapas/Camadas de material", 0));
    Picture("mapas-programa-atual.png");
    ASSERT_TRUE(Shows([](const Probes& p) { return p.Has("Mapas/Campo", 0); }, 10));
    for (int tries = 0; tries < 4 && !Now().Has("Mapas/Camadas de material", 0); ++tries) {
        ClickAnchor("Mapas/Aba", 1);
        Shows([](const Probes& p) { return p.Has("Mapas/Camadas de material", 0); }, 10);
    }
    ASSERT_TRUE(Now().Has("Mapas/Camadas de material", 0));

    auto apply = [&] {
        const Probes p = Now();
        const auto it = p.probes.find("TestMapsApply");
        ASSERT_TRUE(it != p.probes.end() && it->second.first >= 0);
        Click(it->second.first, it->second.second);
    };
    // A refusal is only seen on the status line: the apply click is repeated
    // (refused again, nothing written) until the message shows.
    auto refusedWith = [&](const std::string& message) {
        for (int tries = 0; tries < 4; ++tries) {
            apply();
            if (Shows([&](const Probes& p) { return ShowsMessage(p.Message(), message); }, 20)) {
                return true;
            }
        }
        return false;
    };
    // A click on a field focuses it with its whole text selected, so what is
    // typed next replaces it; clicked again while another field shows focus.
    // The field may show focus already (the one typed in last), so the
    // click counts only once its text is marked for replacing.
    auto focus = [&](int field) {
        for (int tries = 0; tries < 4; ++tries) {
            ClickAnchor("Mapas/Campo", field);
            if (Until([&] { return FocusedField() == field && MarkedForReplacing(field); }, 8)) {
                break;
            }
        }
        ASSERT_EQ(FocusedField(), field);
        ASSERT_TRUE(MarkedForReplacing(field)) << field;
    };

    // Tab walks the fields from the name; a digit typed then replaces the
    // width: 5 m is refused and nothing is written.
    ASSERT_TRUE(PressUntil(window, "Tab", [&] { return FocusedField() == 0; }, 60));
    ASSERT_TRUE(PressUntil(window, "Tab", [&] { return FocusedField() == 1; }, 60));
    Type(window, "5");
    EXPECT_TRUE(refusedWith("Largura e comprimento: digite valores entre 8 e 2048 metros."))
        << Now().Message();
    EXPECT_TRUE(onlyTheMap());
    ASSERT_TRUE(Now().Has("Mapas/Campo", 0)) << "a recusa fechou o dialogo";
    Picture("mapas-programa-recusa.png");

    // A good width, and heights less than 4 m apart: refused too.
    focus(1);
    Type(window, "96");
    focus(3);
    Type(window, "10");
    focus(4);
    Type(window, "13");
    EXPECT_TRUE(refusedWith("Alturas do relevo: entre -4000 e 8000 m, com pelo menos 4 m entre a "
                            "mínima e a máxima."))
        << Now().Message();
    EXPECT_TRUE(onlyTheMap());

    // Heights 10 to 50 and a name pasted with Ctrl+V, accents kept.
    focus(4);
    Type(window, "50");
    const fs::path clip = project.Path() / "nome.txt";
    ASSERT_TRUE(quorin::test::WriteFileBytes(clip, "Baía do Norte"));
    ASSERT_EQ(RunTool({"xclip", "-selection", "clipboard", "-i", clip.string()}), 0);
    focus(0);
    // The paste replaces the marked name; a press lost in a slow frame
    // leaves the mark, and only then is it pressed again.
    for (int tries = 0; tries < 4 && MarkedForReplacing(0); ++tries) {
        Chord(window, "ctrl", "v");
        Until([&] { return !MarkedForReplacing(0); }, 8);
    }
    ASSERT_FALSE(MarkedForReplacing(0));
    Picture("mapas-programa-colado.png");
    EXPECT_TRUE(onlyTheMap());
    // A triple click on "Criar e abrir mapa", as a person gives one: the first
    // click creates and opens the map, which starts in the terrain mode with
    // the raise brush where the button stood; the rest of the click sculpts
    // nothing there.
    const fs::path made = maps / "mapa_1.scene";
    const auto multipleClick = [&](int x, int y, int clicks) {
        const auto [ox, oy] = Origin();
        RunTool({"xdotool", "mousemove", "--sync", std::to_string(ox + x), std::to_string(oy + y)});
        std::this_thread::sleep_for(300ms);
        for (int i = 0; i < clicks; ++i) {
            RunTool({"xdotool", "mousedown", "1"});
            std::this_thread::sleep_for(60ms);
            RunTool({"xdotool", "mouseup", "1"});
            std::this_thread::sleep_for(60ms);
        }
    };
    for (int tries = 0; tries < 3 && !fs::exists(made); ++tries) {
        const Probes p = Now();
        const auto it = p.probes.find("TestMapsApply");
        ASSERT_TRUE(it != p.probes.end() && it->second.first >= 0);
        multipleClick(it->second.first, it->second.second, 3);
        Until([&] { return fs::exists(made); }, 20);
    }
    ASSERT_TRUE(fs::exists(made)) << Now().Message() << "\n" << Said();
    // The new map is opened, which closes the dialog.
    EXPECT_TRUE(Shows(
        [](const Probes& p) { return !p.Has("Mapas/Campo", 0) && p.bar.count(1) && p.bar.at(1) == "Baía do Norte"; },
        60))
        << Now().Message();
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(Now().dirty) << "the rest of the triple click sculpted the new map";
    EXPECT_FALSE(fs::exists(maps / "mapa_2.scene"));
    qc::Scene created;
    ASSERT_TRUE(qc::LoadScene(made, created));
    EXPECT_EQ(created.name, "Baía do Norte");
    EXPECT_FLOAT_EQ(created.terrain.width, 96.0f);
    EXPECT_FLOAT_EQ(created.terrain.depth, 128.0f);
    EXPECT_FLOAT_EQ(created.terrain.minHeight, 10.0f);
    EXPECT_FLOAT_EQ(created.terrain.maxHeight, 50.0f);
    EXPECT_TRUE(qc::Valid(created));
    EXPECT_EQ(quorin::test::ReadFileBytes(map), before) << "criar um mapa mudou o aberto";

    // A double click on the other map's row in the dialog: the first click
    // opens it, the second lands where the row stood and sculpts nothing.
    bool listed = false;
    for (int tries = 0; tries < 6 && !listed; ++tries) {
        Chord(window, "ctrl", "k");
        if (!Shows([](const Probes& p) { return p.ProbeShown("TestPaletteRow/0"); }, 10)) continue;
        Type(window, "novo mapa");
        listed = PressUntil(
            window, "Return",
            [&] { return Now().ProbeShown("TestMapRow/0") && Now().ProbeShown("TestMapRow/1"); },
            30);
    }
    ASSERT_TRUE(listed) << Said();
    // The rows are in name order: mapa_1, then mundo.
    const std::pair<int, int> row = Now().probes.at("TestMapRow/1");
    for (int tries = 0; tries < 3 && Now().Has("Mapas/Campo", 0); ++tries) {
        multipleClick(row.first, row.second, 2);
        Shows([](const Probes& p) { return !p.Has("Mapas/Campo", 0); }, 20);
    }
    EXPECT_TRUE(Shows([](const Probes& p) { return p.bar.count(1) && p.bar.at(1) == "Ilha"; }, 60))
        << Now().Message();
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(Now().dirty) << "the rest of the double click sculpted the opened map";
    EXPECT_EQ(quorin::test::ReadFileBytes(map), before);
}

// A person's quick Ctrl+S lets Ctrl go a moment before S, as xdotool's
// ctrl+s sends it: the idle editor often wakes on Ctrl alone and then reads
// the S with Ctrl's release. Ten edits, each followed by one such chord, are
// ten saves.
TEST_F(SafetyProgram, TenQuickCtrlSAfterTenEditsAreTenSaves) {
    const qc::Scene saved = qc::BlankScene("Ilha", 64.0f, 64.0f, false);
    ASSERT_TRUE(qc::SaveScene(map, saved));
    StartWithProbes();
    if (HasFatalFailure()) return;
    // T: the terrain mode, whose relief tool raises the ground where it is clicked.
    ASSERT_TRUE(PressUntil(
        window, "t", [&] { return Now().Message().rfind("Terreno: escolha Relevo", 0) == 0; }, 60))
        << Now().Message();
    int saves = 0;
    for (int edit = 0; edit < 10; ++edit) {
        // A stroke somewhere else each time.
        for (int tries = 0; tries < 4 && !Now().dirty; ++tries) {
            Click(700 + edit * 50, 500 + tries * 60);
            Shows([](const Probes& p) { return p.dirty; }, 15);
        }
        ASSERT_TRUE(Now().dirty) << "edit " << edit << " changed nothing\n" << Said();
        std::this_thread::sleep_for(1s);  // idle again, so Ctrl's press wakes it
        RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
        RunTool({"xdotool", "key", "ctrl+s"});
        if (Shows([](const Probes& p) { return !p.dirty; }, 20)) ++saves;
        // A lost chord leaves the map changed: saved here so the next edit counts alone.
        if (Now().dirty) Chord(window, "ctrl", "s");
        ASSERT_TRUE(Shows([](const Probes& p) { return !p.dirty; }, 30)) << Said();
    }
    EXPECT_EQ(saves, 10);
}

// A name typed while one frame lasts a second (the editor stopped while the
// keys go in, so it reads them all at once) arrives whole in the new map's
// name field: characters past sixteen in one frame wait for the next.
TEST_F(SafetyProgram, ANameTypedInASlowFrameArrivesWhole) {
    const qc::Scene saved = qc::BlankScene("Ilha", 64.0f, 64.0f, false);
    ASSERT_TRUE(qc::SaveScene(map, saved));
    StartWithProbes();
    if (HasFatalFailure()) return;
    bool palette = false;
    for (int tries = 0; tries < 6 && !palette; ++tries) {
        Chord(window, "ctrl", "k");
        palette = Shows([](const Probes& p) { return p.ProbeShown("TestPaletteRow/0"); }, 10);
    }
    ASSERT_TRUE(palette) << Said();
    Type(window, "novo mapa");
    ASSERT_TRUE(PressUntil(
        window, "Return", [&] { return Now().Has("Mapas/Campo", 0); }, 60))
        << Said();
    ASSERT_TRUE(PressUntil(
        window, "Tab", [&] { return FocusedField() == 0; }, 60));
    ASSERT_TRUE(MarkedForReplacing(0));
    // The field's whole 24 characters, eight past one frame's sixteen.
    const std::string name = "porto_velho_da_baia_1234";
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    RunTool({"xdotool", "type", "--delay", "30", "--", name});
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    std::this_thread::sleep_for(2s);
    const fs::path made = map.parent_path() / "mapa_1.scene";
    for (int tries = 0; tries < 3 && !fs::exists(made); ++tries) {
        const Probes p = Now();
        const auto it = p.probes.find("TestMapsApply");
        ASSERT_TRUE(it != p.probes.end() && it->second.first >= 0);
        Click(it->second.first, it->second.second);
        Until([&] { return fs::exists(made); }, 20);
    }
    ASSERT_TRUE(fs::exists(made)) << Now().Message() << "\n" << Said();
    qc::Scene created;
    ASSERT_TRUE(qc::LoadScene(made, created));
    EXPECT_EQ(created.name, name);
}

}  // namespace
