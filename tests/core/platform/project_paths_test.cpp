/*
 * Checks the folders derived from a project's root and the one active project that the whole
 * process shares. The first access to that project discovers it from the working folder, and later
 * reads return the same held object until SetActiveProject replaces its contents. Since this state
 * lasts from test to test, the tests depend on their order: the discovery test must come before
 * the others that touch the active project, and later ones set the project they need.
 */
#include "core/platform/project_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/platform/active_project.h"
#include "core/platform/paths.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace quorin::core;
using quorin::test::TempDir;
using quorin::test::WorkingFolder;
using quorin::test::WriteFileBytes;

TEST(ProjectPaths, AccessorsFromRoot) {
    // An empty root gives relative paths, which then follow the working folder.
    const ProjectPaths relative;
    EXPECT_EQ(relative.Maps().string(), "maps");
    EXPECT_EQ(relative.Library().string(), "assets/biblioteca");
    EXPECT_EQ(relative.Trees().string(), "assets/models/arvores");
    EXPECT_EQ(relative.GraphicsSettings().string(), "graphics.settings");

    ProjectPaths p;
    p.root = "/jogos/vale";
    EXPECT_EQ(p.Assets(), "/jogos/vale/assets");
    EXPECT_EQ(p.Maps(), "/jogos/vale/maps");
    EXPECT_EQ(p.Scripts(), "/jogos/vale/scripts");
    EXPECT_EQ(p.Replays(), "/jogos/vale/replays");
    EXPECT_EQ(p.GraphicsSettings(), "/jogos/vale/graphics.settings");
    EXPECT_EQ(p.Audio(), "/jogos/vale/assets/audio");
    EXPECT_EQ(p.Terrain(), "/jogos/vale/assets/terrain");
    EXPECT_EQ(p.Library(), "/jogos/vale/assets/biblioteca");
    EXPECT_EQ(p.Trees(), "/jogos/vale/assets/models/arvores");
}

// Runs first in this program: nothing has set the active project yet.
TEST(ActiveProject, FirstReaderDiscoversOnce) {
    TempDir dir;
    // The assets folder is what lets discovery accept this folder; the descriptor beside it
    // supplies the name.
    fs::create_directories(dir / "jogo" / "assets");
    WriteFileBytes(dir / "jogo" / "projeto.quorin", "nome Achado\n");
    fs::path found;
    {
        WorkingFolder here(dir / "jogo");
        // Taken from the system instead of from dir, because the system's answer has symbolic
        // links resolved and the two texts may differ.
        found = fs::current_path();
        // This first call triggers the discovery, so it has to happen while the working folder is
        // still "jogo".
        EXPECT_TRUE(BesideProject());
        EXPECT_EQ(GraphicsPath(), found / "graphics.settings");
    }
    // The working folder moved away; the held project stays, and its paths
    // still name the folder it was found in.
    EXPECT_TRUE(BesideProject());
    EXPECT_EQ(ActiveProject().descriptor.name, "Achado");
    EXPECT_EQ(ActiveProject().paths.root, found);
    EXPECT_EQ(LibraryDirectory(), found / "assets" / "biblioteca");
    EXPECT_EQ(TerrainDirectory(), found / "assets" / "terrain");
    EXPECT_EQ(TreesDirectory(), found / "assets" / "models" / "arvores");
}

TEST(ActiveProject, SetReplacesInPlace) {
    // The reference is taken before the change. It must stay valid and show the new values, so the
    // held object is assigned to and never exchanged for another.
    ProjectContext& held = ActiveProject();
    ProjectContext next;
    next.descriptor.name = "Outro";
    next.paths.root = "/outro";
    next.fallback = true;
    SetActiveProject(next);
    EXPECT_EQ(&ActiveProject(), &held);
    EXPECT_EQ(held.descriptor.name, "Outro");
    EXPECT_EQ(held.paths.root, "/outro");
    // The project set above is marked as a fallback, and that is what makes BesideProject false.
    EXPECT_FALSE(BesideProject());
    EXPECT_EQ(GraphicsPath(), fs::path("/outro/graphics.settings"));
}

// The child can report only through its exit code, so all checks are folded into ok and become 0
// or 1. The working folder holds an assets folder that discovery would accept, so getting
// "Escolhido" back shows that the set project was kept. TempDir sits in an inner scope because
// _Exit runs no destructors.
TEST(ActiveProject, SetBeforeAnyReaderSkipsDiscovery) {
    // A fresh process, so that nothing was discovered before.
    EXPECT_EXIT(
        {
            bool ok = false;
            {
                TempDir dir;
                fs::create_directories(dir / "assets");
                fs::current_path(dir.Path());
                ProjectContext set;
                set.descriptor.name = "Escolhido";
                set.paths.root = "/escolhido";
                SetActiveProject(set);
                ok = ActiveProject().descriptor.name == "Escolhido" &&
                     ActiveProject().paths.root == "/escolhido" && BesideProject();
            }
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ActiveProject, AssetPathSearchesRootThenProgramFolder) {
    TempDir dir;
    WriteFileBytes(dir / "raiz" / "ambos.txt", "r");
    WriteFileBytes(dir / "programa" / "ambos.txt", "p");
    WriteFileBytes(dir / "programa" / "so_programa.txt", "p");
    ProjectContext c;
    c.paths.root = dir / "raiz";
    c.paths.programFolder = dir / "programa";
    // Replaces whatever project the earlier tests left behind.
    SetActiveProject(c);
    // The file is in both folders and the project's copy wins; the next one is only beside the
    // program. A name found in neither comes back as given.
    EXPECT_EQ(AssetPath("ambos.txt"), (dir / "raiz" / "ambos.txt").string());
    EXPECT_EQ(AssetPath("so_programa.txt"), (dir / "programa" / "so_programa.txt").string());
    EXPECT_EQ(AssetPath("nenhum.txt"), "nenhum.txt");
}
