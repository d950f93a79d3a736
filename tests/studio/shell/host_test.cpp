// The editor's side of the authoring service: what it answers about the
// open map and project, and how it saves and opens through the editor.

#include "studio/shell/host.h"

#include <gtest/gtest.h>

#include "core/foundation/jobs.h"
#include "core/platform/project.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "studio/shell/editor_settings.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "tests/support/ordinary_user.h"
#endif

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Sets up an editor, a world and a host over one scratch folder, with the project root inside it.
// Tests change these members directly and then ask the host, which was built on the same objects:
// a field set after construction, such as the project name or aiMayEdit, shows in its next answer.
// A test that needs a callback builds a second host over the same members.
class HostTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, not in the order of this list, so dir has
    // to stay above world, world and scheduler above runtime, and editor, world and project above
    // host.
    HostTest()
        : world(test::ScratchPaths(dir)),
          runtime(world, scheduler),
          host(editor, world, project, {}, {}, {}, {}) {
        // The root is filled in after the host exists, so the host has to read it when asked. Its
        // last folder name is what ProjectName falls back to.
        project.paths.root = dir.Path() / "ilha";
        std::filesystem::create_directories(project.paths.root / "maps");
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
    }
    // A destructor's body runs before the members go, so the runtime is released while the world
    // and the scheduler still exist.
    ~HostTest() override { runtime.Release(); }
    test::TempDir dir;
    qc::jobs::Scheduler scheduler{qc::jobs::SchedulerLimits{1, 1, 64, 64}};
    qc::World world;
    qc::WorldRuntime runtime;
    qc::ProjectContext project;
    MapEditor editor;
    EditorAuthoringHost host;
};

TEST_F(HostTest, AnswersAboutTheMapAndTheProject) {
    EXPECT_EQ(host.ProjectName(), "ilha");  // the descriptor has no name
    project.descriptor.name = "Ilha do Sul";
    EXPECT_EQ(host.ProjectName(), "Ilha do Sul");
    editor.mapPath.clear();
    // An empty map path does not stay empty in the answer: it resolves to the current folder.
    EXPECT_EQ(host.MapPath(), std::filesystem::absolute(".").lexically_normal());
    EXPECT_TRUE(host.AiAllowed());
    editor.aiMayEdit = false;
    EXPECT_FALSE(host.AiAllowed());
    EXPECT_FALSE(host.GestureOpen());
    editor.gesture.kind = Gesture::Drag;
    EXPECT_TRUE(host.GestureOpen());
}

TEST_F(HostTest, WithoutARendererQualityIsUnavailable) {
    EXPECT_FALSE(host.Quality().available);
    std::string message;
    EXPECT_FALSE(host.SetQuality(qc::QualityLevel(1), true, message));
    EXPECT_EQ(message, "O editor nao tem renderizador.");
}

TEST_F(HostTest, ASaveThatFailsSilentlyHasTheHostsSentence) {
    editor.session.enabled = true;
    // A map whose folder is a plain file cannot be written.
    test::WriteFileBytes(dir.Path() / "arquivo", "x");
    // The parent of this path is a regular file, so the write fails for root as well, where a
    // missing permission would not stop it.
    editor.mapPath = dir.Path() / "arquivo" / "mundo.scene";
    const auto result = host.Save();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.backup);
    EXPECT_FALSE(result.message.empty());
    EXPECT_TRUE(std::filesystem::path(result.file).is_absolute());
}

// A client's save of a map another editor saved since this one opened it
// is refused with the reason, asks the person nothing and leaves the other's
// file; so is the save before opening another map.
TEST_F(HostTest, AClientsSaveNeverReplacesAMapChangedOnDisk) {
    const std::filesystem::path map = project.paths.root / "maps" / "mundo.scene";
    ASSERT_TRUE(qc::SaveScene(map, world.document.scene));
    editor.mapPath = map;
    // Enter comes after the file is written and mapPath is set, so the version the editor starts
    // from is this one and the bytes written further down count as a later change.
    editor.Enter(world);
    // The edit leaves the document dirty. Without it the Open below would have nothing to save
    // first and would not be refused, as the clean document test shows.
    qc::Scene changed = world.document.scene;
    changed.name = "Da IA";
    ASSERT_TRUE(world.document.Apply(std::move(changed)));
    const std::string theirs = "obra de outro editor";
    ASSERT_TRUE(test::WriteFileBytes(map, theirs));
    const auto saved = host.Save();
    EXPECT_FALSE(saved.ok);
    EXPECT_TRUE(saved.changed_on_disk);
    EXPECT_NE(saved.message.find("mudou no disco"), std::string::npos) << saved.message;
    EXPECT_FALSE(editor.session.QuestionOpen());
    const std::filesystem::path other = project.paths.root / "maps" / "outro.scene";
    ASSERT_TRUE(qc::SaveScene(other, qc::BlankScene("Outro", 64.0f, 64.0f, false)));
    // The second argument asks for a save before opening. That save is refused, so Open has to
    // stop before it touches mapPath, the document or the file on disk.
    const auto opened = host.Open(other, true);
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(editor.mapPath, map);
    EXPECT_EQ(test::ReadFileBytes(map), theirs);
    EXPECT_TRUE(world.document.Dirty());
}

TEST_F(HostTest, OpenReadsAMapFileAndReportsBadOnes) {
    const std::filesystem::path good = project.paths.root / "maps" / "praia.scene";
    ASSERT_TRUE(qc::SaveScene(good, qc::BlankScene("Praia", 96.0f, 96.0f, false)));
    bool detached = false;
    // The last argument is called on a successful open. The lambda writes to a local by reference,
    // so detached is declared before the host that keeps the callback.
    EditorAuthoringHost opening(editor, world, project, {}, {}, {},
                                [&detached]() { detached = true; });
    const auto opened = opening.Open(good, false);
    EXPECT_TRUE(opened.ok) << opened.message;
    EXPECT_FALSE(opened.saved_before);
    EXPECT_TRUE(detached);
    EXPECT_EQ(editor.mapPath, good);
    EXPECT_TRUE(editor.mapWritable);
    EXPECT_EQ(world.document.scene.name, "Praia");
    EXPECT_EQ(editor.status, "Mapa praia.scene aberto pela IA.");

    const std::filesystem::path bad = project.paths.root / "maps" / "lixo.scene";
    // The bad file comes after a good open, so the last check can tell that a refused open keeps
    // the map already loaded.
    test::WriteFileBytes(bad, "isto nao e um mapa");
    const auto refused = opening.Open(bad, false);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "o arquivo nao e um mapa valido ou nao pode ser lido");
    EXPECT_EQ(world.document.scene.name, "Praia");
}

#ifndef _WIN32
// An AI client is told that a map could not be read and why, never that it
// is invalid: on opening one a sudo run left, and on saving over the map the
// editor started on without reading it.
TEST_F(HostTest, TheAiIsToldAMapWasNotReadNotThatItIsInvalid) {
    test::UserFolder place;
    const std::filesystem::path locked = place / "trancado.scene";
    ASSERT_TRUE(qc::SaveScene(locked, qc::BlankScene("Trancado", 64.0f, 64.0f, false)));
    // The bytes are read before the permission is taken away; afterwards an ordinary user could
    // not get them for the comparison at the end.
    const std::string bytes = test::ReadFileBytes(locked);
    test::HandToOrdinaryUser(place.Path());
    test::MakeUnreadableToOrdinaryUser(locked);
    // Root reads a file whatever its mode, so the refusal shows up only when the open runs as an
    // ordinary user.
    test::RunAsOrdinaryUser([&] {
        const auto refused = host.Open(locked, false);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.message, "O trancado.scene não pôde ser lido: sem permissão de leitura.");
        EXPECT_EQ(world.document.scene.name, "Novo mundo");
    });

    // These three fields put the editor by hand in the state of having started on a map it could
    // not read. Save answers with the mapUnreadable sentence and adds its own advice after it.
    editor.mapPath = locked;
    editor.mapWritable = false;
    editor.mapUnreadable = "O trancado.scene não pôde ser lido: sem permissão de leitura.";
    const auto saved = host.Save();
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.message,
              "O trancado.scene não pôde ser lido: sem permissão de leitura. Nada foi gravado "
              "sobre ele; abra outro mapa por Projeto > Abrir mapas.");
    // The bytes are compared only when the run switches users, because a process that is itself
    // the ordinary user has no right to read the locked file back.
    if (test::TheOrdinaryUser().switches) EXPECT_EQ(test::ReadFileBytes(locked), bytes);
}
#endif

TEST_F(HostTest, AWorldFolderGoesToTheOpener) {
    EditorAuthoringHost opening(editor, world, project, {}, {},
                                [](const std::filesystem::path&, std::string& message) {
                                    message = "a pasta nao tem manifesto";
                                    return false;
                                },
                                {});
    editor.status = "antes";
    // Nothing creates this folder, so it is the path alone that sends the request to the opener.
    // The opener's message comes back behind the host's own prefix.
    const auto result = opening.Open(project.paths.root / "maps" / "mundo.qrnworld", false);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "o mundo nao abriu: a pasta nao tem manifesto");
    EXPECT_EQ(editor.status, "antes");
}

TEST_F(HostTest, SavingFirstOnACleanDocumentDoesNotSave) {
    const std::filesystem::path good = project.paths.root / "maps" / "b.scene";
    ASSERT_TRUE(qc::SaveScene(good, qc::BlankScene("B", 64.0f, 64.0f, false)));
    // The fixture's Reset leaves the document clean, so asking for a save first is not an error
    // even though no map path is set: the save is skipped and saved_before stays false.
    const auto opened = host.Open(good, true);
    EXPECT_TRUE(opened.ok) << opened.message;
    EXPECT_FALSE(opened.saved_before);
}

TEST(HostPaths, AbsoluteOfEmptyIsTheCurrentFolder) {
    EXPECT_EQ(Absolute(""), std::filesystem::absolute(".").lexically_normal());
    EXPECT_EQ(Absolute("a/../b"), (std::filesystem::current_path() / "b").lexically_normal());
}

}  // namespace
}  // namespace quorin::editor

namespace quorin::editor {
namespace {

TEST_F(HostTest, QualityPresetsKeepTheirOwnSettingsAndSaveWhereAsked) {
    qc::QualityProfile profile = qc::QualityProfile::For(qc::QualityLevel(2));
    profile.options.frameLimit = 144;
    profile.options.bloom = 2;
    std::filesystem::path file = project.paths.root / "graphics.settings";
    // The control works on profile and file themselves, not on copies. Set changes both locals,
    // which is how the checks below see the new level and the moved path.
    QualityControl quality{profile, file, nullptr, world, nullptr, project};
    EXPECT_EQ(quality.Read().file, file.string());
    EXPECT_TRUE(quality.Read().available);

    std::string message;
    const qc::QualityProfile before = profile;
    // Level 3 is the custom one, which cannot be chosen as a preset. The refusal comes before
    // anything changes, even though a save was asked for.
    EXPECT_FALSE(quality.Set(qc::QualityLevel(3), true, message));
    EXPECT_EQ(message, "personalizado nao e um perfil para escolher: ajuste pelo painel Graficos.");
    EXPECT_EQ(profile.level, before.level);
    EXPECT_EQ(file, project.paths.root / "graphics.settings");

    EXPECT_TRUE(quality.Set(qc::QualityLevel(0), false, message));
    EXPECT_EQ(profile.level, qc::QualityLevel(0));
    EXPECT_EQ(profile.options.frameLimit, 144);
    EXPECT_EQ(profile.options.bloom, 2);
    EXPECT_EQ(file, project.paths.root / "graphics.settings");

    EXPECT_TRUE(quality.Set(qc::QualityLevel(1), true, message)) << message;
    EXPECT_EQ(file, project.paths.root / "maps" / "editor.graphics.settings");
    EXPECT_TRUE(std::filesystem::exists(file));

    // A folder where the file goes: applied, not written, and the path still moves.
    std::filesystem::remove_all(project.paths.root / "maps");
    std::filesystem::create_directories(project.paths.root / "maps" / "editor.graphics.settings");
    // The path is pointed elsewhere first, since it already held the maps location from the
    // previous step and a move to it would not show.
    file = project.paths.root / "outro.settings";
    EXPECT_FALSE(quality.Set(qc::QualityLevel(0), true, message));
    EXPECT_EQ(profile.level, qc::QualityLevel(0));
    EXPECT_EQ(file, project.paths.root / "maps" / "editor.graphics.settings");
    // Searching from position 0 for a match at 0 tests a prefix, which leaves the path and the
    // system's reason after it free to vary.
    EXPECT_EQ(message.rfind("O perfil foi aplicado, mas nao pode ser gravado em ", 0), 0u);
}

#ifndef _WIN32
// The AI client's quality.set with save, over an editor.graphics.settings
// that the start could not read (a `sudo` run left it): the preset holds for
// this run, the file keeps its bytes and mode, the path quality.get names
// stays, and the reply says why and that nothing was saved.
TEST(HostQualityFiles, ASaveOverAFileTheStartPassedOverIsRefused) {
    test::UserFolder folder;
    qc::ProjectContext project;
    project.paths.root = folder.Path();
    const std::filesystem::path own = project.paths.Maps() / "editor.graphics.settings";
    std::filesystem::create_directories(own.parent_path());
    test::HandToOrdinaryUser(own.parent_path());
    ASSERT_TRUE(qc::SaveQualityProfile(own, qc::QualityProfile::For(qc::QualityLevel(2))));
    test::MakeUnreadableToOrdinaryUser(own);
    // Bytes and state are taken after the mode was changed, so the closing comparison covers the
    // unreadable mode too.
    const std::string bytes = test::ReadFileBytes(own);
    const test::FileState before = test::StateOf(own);
    test::RunAsOrdinaryUser([&] {
        testing::internal::CaptureStdout();
        // The load has to run as the ordinary user as well: root would read the file, and
        // passedOver would have nothing to make Set refuse.
        StartQuality start = LoadStartQuality(project.paths);
        testing::internal::GetCapturedStdout();
        qc::World world(project.paths);
        QualityControl quality{start.profile, start.savePath, nullptr,          world,
                               nullptr,       project,        &start.passedOver};
        std::string message;
        EXPECT_FALSE(quality.Set(qc::QualityLevel(0), true, message));
        EXPECT_EQ(message, "O perfil foi aplicado so nesta sessao, sem gravar: o editor nao leu " +
                               own.string() +
                               " ao abrir (falta permissao de leitura) e nao grava por cima dele.");
        EXPECT_EQ(start.profile.level, qc::QualityLevel(0));
        // The start fell back to the general settings path when it passed over the project's file.
        // The refused save neither moves that path nor creates a file there.
        EXPECT_EQ(start.savePath, project.paths.GraphicsSettings());
        EXPECT_FALSE(std::filesystem::exists(project.paths.GraphicsSettings()));
    });
    EXPECT_EQ(test::ReadFileBytes(own), bytes);
    EXPECT_EQ(test::StateOf(own), before);
}
#endif

}  // namespace
}  // namespace quorin::editor
