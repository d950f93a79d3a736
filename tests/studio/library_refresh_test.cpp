// The editor re-reads its library when it gets the focus back: packages
// compiled meanwhile by another program join the catalogue and the status
// line says how many came.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/jobs.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "studio/sample/sample_description.h"
#include "studio/sample/sample_project.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;

bool Listed(const qc::AssetLibrary& library, const std::string& id) {
    for (const qc::SceneAsset& entry : library.entries) {
        if (entry.id == id) return true;
    }
    return false;
}

TEST(LibraryRefresh, PackagesCompiledMeanwhileJoinAndTheStatusCountsThem) {
    test::TempDir dir;
    const fs::path project = dir / "amostra";
    sample::SampleDescription description;
    std::string error;
    ASSERT_TRUE(sample::ReadSampleDescription(test::ReadFileBytes(QUORIN_SAMPLE_DESCRIPTION),
                                              description, error))
        << error;
    sample::SampleReport report;
    ASSERT_TRUE(sample::MakeSampleProject(description, project, {}, {}, report, error)) << error;
    // Three packages leave the library before the editor reads it.
    const fs::path objects = project / "assets" / "biblioteca" / "objetos";
    const fs::path aside = dir / "fora";
    fs::create_directories(aside);
    for (const char* id : {"amostra_caixote", "amostra_barril", "amostra_poste"}) {
        fs::rename(objects / id, aside / id);
    }

    qc::jobs::Scheduler scheduler{qc::jobs::SchedulerLimits{1, 1, 64, 64}};
    qc::World world(test::ScratchPaths(dir));
    qc::WorldRuntime runtime(world, scheduler);
    qc::AssetLibrary& library = world.Assets();
    library.SetFolders(project / "assets" / "biblioteca", project / "assets" / "models" / "arvores",
                       project);
    library.onDemand = true;
    library.listFromIndex = true;
    library.Refresh();
    const std::size_t first = library.entries.size();
    EXPECT_EQ(first, 5u);
    EXPECT_FALSE(Listed(library, "amostra_caixote"));

    MapEditor editor;
    // Nothing new: the focus says nothing.
    editor.status = "antes";
    editor.Activated(world);
    EXPECT_EQ(editor.status, "antes");
    EXPECT_EQ(library.entries.size(), first);

    // One package compiled meanwhile.
    fs::rename(aside / "amostra_caixote", objects / "amostra_caixote");
    editor.Activated(world);
    EXPECT_EQ(editor.status, "Biblioteca atualizada automaticamente: 1 pacote novo.");
    EXPECT_EQ(library.entries.size(), first + 1);
    EXPECT_TRUE(Listed(library, "amostra_caixote"));

    // The person's re-read, with nothing and then with two new packages.
    EditorContext& ctx = editor.Context(world);
    editor.RefreshLibrary(ctx, true);
    EXPECT_EQ(editor.status,
              "Biblioteca relida: nenhum pacote novo. Pacotes com problema aparecem no log.");
    fs::rename(aside / "amostra_barril", objects / "amostra_barril");
    fs::rename(aside / "amostra_poste", objects / "amostra_poste");
    editor.RefreshLibrary(ctx, true);
    EXPECT_EQ(editor.status, "Biblioteca relida: 2 pacotes novos.");
    EXPECT_TRUE(Listed(library, "amostra_barril"));
    EXPECT_TRUE(Listed(library, "amostra_poste"));

    // A package that went away keeps its slot and counts as nothing new.
    fs::remove_all(objects / "amostra_poste");
    editor.status = "depois";
    editor.Activated(world);
    EXPECT_EQ(editor.status, "depois");
    EXPECT_EQ(library.entries.size(), first + 3);

    runtime.Release();
}

// The authoring service registers a package it published in the catalogue
// before it tells the editor; the notice still counts it as new, once.
TEST(LibraryRefresh, APackageTheServiceRegisteredBeforeItsNoticeCountsAsNew) {
    test::TempDir dir;
    const fs::path project = dir / "amostra";
    sample::SampleDescription description;
    std::string error;
    ASSERT_TRUE(sample::ReadSampleDescription(test::ReadFileBytes(QUORIN_SAMPLE_DESCRIPTION),
                                              description, error))
        << error;
    sample::SampleReport report;
    ASSERT_TRUE(sample::MakeSampleProject(description, project, {}, {}, report, error)) << error;
    const fs::path objects = project / "assets" / "biblioteca" / "objetos";
    fs::rename(objects / "amostra_caixote", dir / "amostra_caixote");

    qc::jobs::Scheduler scheduler{qc::jobs::SchedulerLimits{1, 1, 64, 64}};
    qc::World world(test::ScratchPaths(dir));
    qc::WorldRuntime runtime(world, scheduler);
    qc::AssetLibrary& library = world.Assets();
    library.SetFolders(project / "assets" / "biblioteca", project / "assets" / "models" / "arvores",
                       project);
    library.onDemand = true;
    library.listFromIndex = true;
    library.Refresh();
    MapEditor editor;
    editor.Activated(world);
    const std::size_t seen = library.entries.size();

    // The service's registration: the entry is in the catalogue already.
    fs::rename(dir / "amostra_caixote", objects / "amostra_caixote");
    library.Refresh();
    ASSERT_EQ(library.entries.size(), seen + 1);
    editor.Activated(world);
    EXPECT_EQ(editor.status, "Biblioteca atualizada automaticamente: 1 pacote novo.");
    editor.status = "depois";
    editor.Activated(world);
    EXPECT_EQ(editor.status, "depois");
    runtime.Release();
}

// The world loads only the packages its map uses; the rest of the library is
// listed when an interactive editor starts, so the first focus of an
// unchanged project says nothing, and a package compiled later is new.
TEST(LibraryRefresh, AnInteractiveStartListsTheLibraryAsFirstLoaded) {
    test::TempDir dir;
    const fs::path project = dir / "amostra";
    sample::SampleDescription description;
    std::string error;
    ASSERT_TRUE(sample::ReadSampleDescription(test::ReadFileBytes(QUORIN_SAMPLE_DESCRIPTION),
                                              description, error))
        << error;
    sample::SampleReport report;
    ASSERT_TRUE(sample::MakeSampleProject(description, project, {}, {}, report, error)) << error;
    const fs::path objects = project / "assets" / "biblioteca" / "objetos";
    fs::rename(objects / "amostra_caixote", dir / "amostra_caixote");

    qc::jobs::Scheduler scheduler{qc::jobs::SchedulerLimits{1, 1, 64, 64}};
    qc::World world(test::ScratchPaths(dir));
    qc::WorldRuntime runtime(world, scheduler);
    qc::AssetLibrary& library = world.Assets();
    library.SetFolders(project / "assets" / "biblioteca", project / "assets" / "models" / "arvores",
                       project);
    library.onDemand = true;
    library.listFromIndex = true;
    ASSERT_TRUE(library.entries.empty());

    MapEditor editor;
    editor.interactive = true;
    editor.Init(world, {});
    EXPECT_EQ(library.entries.size(), 7u);
    EXPECT_TRUE(Listed(library, "amostra_barril"));
    editor.status = "antes";
    editor.Activated(world);
    EXPECT_EQ(editor.status, "antes");

    fs::rename(dir / "amostra_caixote", objects / "amostra_caixote");
    editor.Activated(world);
    EXPECT_EQ(editor.status, "Biblioteca atualizada automaticamente: 1 pacote novo.");
    EXPECT_TRUE(Listed(library, "amostra_caixote"));
    runtime.Release();
}

}  // namespace
}  // namespace quorin::editor
