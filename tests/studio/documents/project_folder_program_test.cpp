// quorin_studio under the test display, started from inside its project
// folder as the launcher starts it: Ctrl+Shift+S answered with the suggested
// name writes the open map in the maps folder (the dialog stand-in, like
// zenity, keeps the folder only when it is given as an absolute path) and the
// next start opens what was saved; the title bar names the project folder;
// a start on a new map of the sample says nothing about new packages, while a
// package compiled during the run is said to be new; and a map its person made
// read-only is not saved over.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/scene/scene_file.h"
#include "core/scene/scene_format.h"
#include "studio/sample/sample_description.h"
#include "studio/sample/sample_project.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/ordinary_user_reports.h"
#include "tests/support/test_support.h"

// Last: it brings Xlib, whose macros would rename the engine's names.
#include "tests/studio/documents/safety_program_support.h"

namespace {

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

using namespace quorin::test::program;

class ProjectFolderProgram : public SafetyProgram {
protected:
    // The file dialog, first on the editor's PATH: it notes its arguments
    // and answers as a person who presses OK on what it suggests. A name
    // given with an absolute folder is kept whole; otherwise the dialog shows
    // its own working folder with the name's last part, as zenity does.
    std::vector<std::pair<std::string, std::string>> DialogOnPath() {
        const fs::path bin = tools.Path() / "bin";
        fs::create_directories(bin);
        const fs::path script = bin / "zenity";
        quorin::test::WriteFileBytes(
            script,
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$0.args\"\n"
            "for a in \"$@\"; do case \"$a\" in --filename=*) f=\"${a#--filename=}\";; esac; "
            "done\n"
            "case \"$f\" in /*) printf '%s\\n' \"$f\";; "
            "*) printf '%s/%s\\n' \"$PWD\" \"$(basename \"$f\")\";; esac\n");
        fs::permissions(script, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        return {{"PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
                {"QUORIN_SONDAS", ProbeFile().string()}};
    }
    void StartInProject(std::vector<std::pair<std::string, std::string>> environment) {
        std::error_code gone;
        fs::remove(ProbeFile(), gone);
        window = 0;
        Start({}, std::move(environment));
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Shows([](const Probes& p) { return p.frame > 0; }, 120)) << Said();
    }
    // The focus leaves the window and comes back, as after a switch to
    // another program: the editor re-reads its library.
    void FocusAgain() {
        RunTool({"xdotool", "windowfocus", "--sync", std::to_string(DefaultRootWindow(display))});
        std::this_thread::sleep_for(1s);
        RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
        HoldFor(1s, 2);
    }
    static bool Counts(const Probes& p, const std::string& objects) {
        for (const auto& [slot, text] : p.bar) {
            if (text == objects) return true;
        }
        return false;
    }
    quorin::test::TempDir tools;
};

TEST_F(ProjectFolderProgram, SaveAsWithTheSuggestedNameStaysInTheMapsFolder) {
    qc::Scene saved = qc::BlankScene("Ilha", 64.0f, 64.0f, false);
    qc::SceneObject stone;
    stone.id = saved.nextId++;
    stone.asset = "pedra";
    stone.name = "Pedra";
    saved.objects.push_back(stone);
    ASSERT_TRUE(qc::SaveScene(map, saved));
    const std::string folder = project.Path().filename().string();
    StartInProject(DialogOnPath());
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Shows([&](const Probes& p) { return p.title == folder + " | mundo.scene"; }, 30))
        << Now().title;
    ASSERT_TRUE(Shows([](const Probes& p) { return Counts(p, "1 objetos"); }, 30)) << Said();

    for (int tries = 0; tries < 6 && !Now().dirty; ++tries) {
        Chord(window, "ctrl", "a");
        Key(window, "Delete");
        Shows([](const Probes& p) { return p.dirty; }, 10);
    }
    ASSERT_TRUE(Now().dirty) << Now().Message() << "\n" << Said();
    const char* const said = "Mapa salvo como mundo.scene: o editor continua neste arquivo.";
    for (int tries = 0; tries < 4 && Now().dirty; ++tries) {
        Chord(window, "ctrl+shift", "s");
        Shows([](const Probes& p) { return !p.dirty; }, 15);
    }
    ASSERT_TRUE(
        Shows([&](const Probes& p) { return !p.dirty && ShowsMessage(p.Message(), said); }, 30))
        << Now().Message() << "\n"
        << Said();
    const std::string asked = quorin::test::ReadFileBytes(tools.Path() / "bin" / "zenity.args");
    const fs::path maps = fs::canonical(project.Path()) / "maps";
    EXPECT_NE(asked.find("--filename=" + (maps / "mundo.scene").string() + "\n"), std::string::npos)
        << asked;
    EXPECT_FALSE(fs::exists(project.Path() / "mundo.scene"));
    qc::Scene written;
    ASSERT_TRUE(qc::LoadScene(map, written));
    EXPECT_TRUE(written.objects.empty());
    EXPECT_EQ(Now().title, folder + " | mundo.scene");
    Picture("pasta-do-projeto-salvar-como.png");

    // The next start opens the map just saved.
    Kill();
    StartInProject({{"QUORIN_SONDAS", ProbeFile().string()}});
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Shows([](const Probes& p) { return Counts(p, "0 objetos"); }, 30))
        << Now().Message() << "\n"
        << Said();
    EXPECT_EQ(Now().title, folder + " | mundo.scene");
}

TEST_F(ProjectFolderProgram, ANewMapOfTheSampleStartsWithoutNewPackages) {
    quorin::editor::sample::SampleDescription description;
    std::string error;
    ASSERT_TRUE(quorin::editor::sample::ReadSampleDescription(
        quorin::test::ReadFileBytes(QUORIN_SAMPLE_DESCRIPTION), description, error))
        << error;
    quorin::editor::sample::SampleReport report;
    ASSERT_TRUE(quorin::editor::sample::MakeSampleProject(description, project.Path(), {}, {},
                                                          report, error))
        << error;
    fs::copy_file(QUORIN_SUITE_GRAPHICS, project.Path() / "graphics.settings",
                  fs::copy_options::overwrite_existing);
    // A new map that uses none of the library's packages, open at start.
    const fs::path fresh = project.Path() / "maps" / "novo.scene";
    ASSERT_TRUE(qc::SaveScene(fresh, qc::BlankScene("Novo", 64.0f, 64.0f, false)));
    ASSERT_TRUE(qc::RememberMap(fresh));
    const fs::path objects = project.Path() / "assets" / "biblioteca" / "objetos";
    fs::rename(objects / "amostra_caixote", tools.Path() / "amostra_caixote");

    StartInProject({{"QUORIN_SONDAS", ProbeFile().string()}});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Shows([](const Probes& p) { return Counts(p, "0 objetos"); }, 30)) << Said();
    FocusAgain();
    FocusAgain();
    EXPECT_EQ(Now().Message().find("pacote"), std::string::npos) << Now().Message();

    // A package compiled while the editor runs is new.
    fs::rename(tools.Path() / "amostra_caixote", objects / "amostra_caixote");
    const char* const said = "Biblioteca atualizada automaticamente: 1 pacote novo.";
    for (int tries = 0; tries < 4 && !ShowsMessage(Now().Message(), said); ++tries) {
        FocusAgain();
        Shows([&](const Probes& p) { return ShowsMessage(p.Message(), said); }, 10);
    }
    EXPECT_TRUE(ShowsMessage(Now().Message(), said)) << Now().Message() << "\n" << Said();
}

// A map its person made read-only stays as it is: Ctrl+S says it could not
// be replaced, the edits stay in the editor, and the file keeps its bytes and
// its rights. The editor runs as an ordinary user, as a person runs it.
TEST_F(ProjectFolderProgram, AReadOnlyMapIsNotSavedOver) {
    qc::Scene saved = qc::BlankScene("Ilha", 64.0f, 64.0f, false);
    qc::SceneObject stone;
    stone.id = saved.nextId++;
    stone.asset = "pedra";
    stone.name = "Pedra";
    saved.objects.push_back(stone);
    ASSERT_TRUE(qc::SaveScene(map, saved));
    const std::string before = quorin::test::ReadFileBytes(map);
    // What the editor writes as that user: the project, a home and its
    // temporary folder.
    const fs::path home = project.Path() / "casa";
    fs::create_directories(home);
    quorin::test::HandToOrdinaryUser(project.Path());
    if (!runtime.empty()) quorin::test::HandToOrdinaryUser(runtime);
    quorin::test::LetOrdinaryUserWriteSanitizerReports();
    ASSERT_EQ(::chmod(map.c_str(), 0444), 0);
    const quorin::test::OrdinaryUser user = quorin::test::TheOrdinaryUser();
    std::vector<std::pair<std::string, std::string>> environment = {
        {"QUORIN_SONDAS", ProbeFile().string()},
        {"HOME", home.string()},
        {"TMPDIR", runtime.empty() ? home.string() : runtime}};
    std::error_code gone;
    fs::remove(ProbeFile(), gone);
    window = 0;
    if (user.switches) {
        Start({"--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
               "--clear-groups", "--", QUORIN_STUDIO},
              std::move(environment), "/usr/bin/setpriv");
    } else {
        Start({}, std::move(environment));
    }
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Shows([](const Probes& p) { return p.frame > 0; }, 120)) << Said();
    ASSERT_TRUE(Shows([](const Probes& p) { return Counts(p, "1 objetos"); }, 30)) << Said();

    for (int tries = 0; tries < 6 && !Now().dirty; ++tries) {
        Chord(window, "ctrl", "a");
        Key(window, "Delete");
        Shows([](const Probes& p) { return p.dirty; }, 10);
    }
    ASSERT_TRUE(Now().dirty) << Now().Message() << "\n" << Said();
    const std::string refused =
        "Falha ao salvar: não foi possível substituir mundo.scene; ele pode";
    auto answered = [&](const Probes& p) {
        return p.Message().rfind(refused, 0) == 0 || p.Message().rfind("Mapa salvo", 0) == 0;
    };
    for (int tries = 0; tries < 4 && !answered(Now()); ++tries) {
        Chord(window, "ctrl", "s");
        Shows(answered, 15);
    }
    EXPECT_EQ(Now().Message().rfind(refused, 0), 0u) << Now().Message() << "\n" << Said();
    EXPECT_TRUE(Now().dirty);
    EXPECT_TRUE(quorin::test::ReadFileBytes(map) == before) << "o mapa foi regravado";
    struct stat st {};
    ASSERT_EQ(::stat(map.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(st.st_uid, user.uid);
    EXPECT_EQ(quorin::test::TemporariesBeside(map), std::vector<std::string>{});
    Picture("mapa-somente-leitura.png");
}

}  // namespace
