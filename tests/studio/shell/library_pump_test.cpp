// What the editor keeps of the asset library: the assets it needs, the
// thumbnail and photo slices, the trim and the settled test.

#include <gtest/gtest.h>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/jobs.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

class LibraryPumpTest : public ::testing::Test {
protected:
    LibraryPumpTest() : world(test::ScratchPaths(dir)), runtime(world, scheduler) {
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        qc::AssetLibrary& library = world.Assets();
        for (const char* id : {"pedra", "arvore", "casa"}) {
            qc::SceneAsset entry;
            entry.id = id;
            library.entries.push_back(entry);
        }
    }
    ~LibraryPumpTest() override { runtime.Release(); }
    test::TempDir dir;
    qc::jobs::Scheduler scheduler{qc::jobs::SchedulerLimits{1, 1, 64, 64}};
    qc::World world;
    qc::WorldRuntime runtime;
    MapEditor editor;
};

TEST_F(LibraryPumpTest, NeededAssetsArePlacementAwaitedAndViewed) {
    EditorContext& ctx = editor.Context(world);
    EXPECT_TRUE(editor.NeededAssets(ctx).empty());
    qc::SceneObject ghost;
    ghost.asset = "casa";
    editor.gesture.placing.push_back(ghost);
    editor.gesture.placing.push_back(qc::SceneObject{});  // no asset
    editor.library.awaitedAsset = "pedra";
    editor.library.awaitingAsset = true;
    editor.viewer.viewerIndex = 1;
    EXPECT_EQ(editor.NeededAssets(ctx), (std::set<std::string>{"arvore", "casa", "pedra"}));
    editor.viewer.viewerIndex = 3;  // equal to the number of assets
    editor.library.awaitingAsset = false;
    EXPECT_EQ(editor.NeededAssets(ctx), (std::set<std::string>{"casa"}));
    editor.viewer.viewerIndex = -1;
    editor.gesture.placing.clear();
    EXPECT_TRUE(editor.NeededAssets(ctx).empty());
}

TEST_F(LibraryPumpTest, OutsideOnDemandNothingIsTrimmedSavedOrPhotographed) {
    qc::AssetLibrary& library = world.Assets();
    library.onDemand = false;
    library.indexFile = dir / "indice.txt";
    library.indexDirty = true;
    editor.KeepLibrary(world, 1000.0);
    EXPECT_FALSE(std::filesystem::exists(library.indexFile));
    editor.previews.photos.wanted.push_back("pedra");
    EXPECT_FALSE(editor.PumpThumbnails(world, 4.0));
    // The photo service was not stepped: the wish is still there.
    EXPECT_EQ(editor.previews.photos.wanted, std::deque<std::string>{"pedra"});
    EXPECT_EQ(editor.previews.photos.shots, 0);
}

TEST_F(LibraryPumpTest, OnDemandStepsThePhotoWork) {
    qc::AssetLibrary& library = world.Assets();
    library.onDemand = true;
    library.listFromIndex = true;
    // Entries without a package cannot have a photo: a step lets their wishes go.
    editor.previews.photos.Want(library, 0);
    editor.previews.photos.Want(library, 2);
    ASSERT_EQ(editor.previews.photos.wanted.size(), 2u);
    EXPECT_FALSE(editor.PumpThumbnails(world, 4.0));
    EXPECT_TRUE(editor.previews.photos.wanted.empty());
    EXPECT_TRUE(editor.previews.photos.pending.empty());
    EXPECT_EQ(editor.previews.photos.shots, 0);
}

TEST_F(LibraryPumpTest, ThumbnailsRunInSlicesAndAlwaysFinishTheOneStarted) {
    const qc::AssetLibrary& library = world.Assets();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(editor.previews.Thumbnail(library, i).has_value());
    ASSERT_EQ(editor.previews.queue.size(), 3u);
    // A budget already spent still finishes one; entries with neither model
    // nor package keep an empty result.
    EXPECT_TRUE(editor.PumpThumbnails(world, -1.0));
    EXPECT_TRUE(editor.previews.thumbs[0].stored);
    EXPECT_FALSE(editor.previews.thumbs[1].stored);
    EXPECT_EQ(editor.previews.queue.size(), 2u);
    EXPECT_TRUE(editor.PumpThumbnails(world, 1000.0));
    EXPECT_TRUE(editor.previews.thumbs[2].stored);
    EXPECT_FALSE(editor.PumpThumbnails(world, 1000.0));
}

TEST_F(LibraryPumpTest, SettledWaitsForPlacementThumbnailsAndPhotos) {
    EXPECT_TRUE(editor.LibrarySettled(world));
    editor.library.awaitingAsset = true;  // a placement waits for its model
    EXPECT_FALSE(editor.LibrarySettled(world));
    editor.library.awaitingAsset = false;
    editor.previews.queue.push_back(0);
    EXPECT_FALSE(editor.LibrarySettled(world));
    editor.previews.queue.clear();
    editor.previews.photos.wanted.push_back("pedra");
    EXPECT_FALSE(editor.LibrarySettled(world));
    editor.previews.photos.wanted.clear();
    world.Assets().requests.push_back({"arvore", dir / "arvore"});
    EXPECT_FALSE(editor.LibrarySettled(world));
    // One outstanding load does not hold up a photo run that has nothing else left.
    editor.previews.photos.sweep = true;
    EXPECT_TRUE(editor.LibrarySettled(world));
    editor.previews.photos.pending = "arvore";  // its package loads for the photo
    EXPECT_FALSE(editor.LibrarySettled(world));
    // Once the sweep has gone over the catalogue, the library's own queue counts again.
    editor.previews.photos.pending.clear();
    editor.previews.photos.sweepDone = true;
    EXPECT_FALSE(editor.LibrarySettled(world));
}

}  // namespace
}  // namespace quorin::editor
