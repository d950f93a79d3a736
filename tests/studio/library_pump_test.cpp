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

// Drives a MapEditor over a scratch world whose library holds three bare entries. Each test sets
// the editor's placing, viewer, preview or request fields by hand, then asks for the needed
// assets, runs one pump slice or queries the settled state. Lambdas that count or record replace
// the photo and thumbnail callbacks, so the results show how much work a call did and for which
// asset.
class LibraryPumpTest : public ::testing::Test {
protected:
    LibraryPumpTest() : world(test::ScratchPaths(dir)), runtime(world, scheduler) {
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        qc::AssetLibrary& library = world.Assets();
        // The order fixes the indices used below: pedra is 0, arvore 1 and casa 2.
        for (const char* id : {"pedra", "arvore", "casa"}) {
            qc::SceneAsset entry;
            entry.id = id;
            library.entries.push_back(entry);
        }
    }
    // Release runs in the destructor body, while the world and the scheduler the runtime was built
    // on still exist.
    ~LibraryPumpTest() override { runtime.Release(); }
    // Declaration order matters: world is built from dir, and runtime from world and scheduler, so
    // each follows what it uses and is destroyed before it.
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
    // Viewer index 1 gives arvore, the ghost gives casa and the awaited asset gives pedra; the
    // object with an empty asset adds nothing.
    EXPECT_EQ(editor.NeededAssets(ctx), (std::set<std::string>{"arvore", "casa", "pedra"}));
    editor.viewer.viewerIndex = 3;  // equal to the number of assets
    editor.library.awaitingAsset = false;
    // Index 3 is one past the last entry and must be ignored, and awaitedAsset still holds pedra
    // but counts only while awaitingAsset is set.
    EXPECT_EQ(editor.NeededAssets(ctx), (std::set<std::string>{"casa"}));
    editor.viewer.viewerIndex = -1;
    editor.gesture.placing.clear();
    EXPECT_TRUE(editor.NeededAssets(ctx).empty());
}

TEST_F(LibraryPumpTest, OutsideOnDemandNothingIsTrimmedSavedOrPhotographed) {
    qc::AssetLibrary& library = world.Assets();
    library.onDemand = false;
    library.indexFile = dir / "indice.txt";
    // The index is marked as changed so that a missing file afterwards means the save was skipped,
    // not that there was nothing to save.
    library.indexDirty = true;
    editor.KeepLibrary(world, 1000.0);
    EXPECT_FALSE(std::filesystem::exists(library.indexFile));
    int photos = 0;
    editor.previews.takePhoto = [&photos](EditorContext&, const std::string&) {
        ++photos;
        return true;
    };
    editor.previews.photoRequests.push_back("pedra");
    EXPECT_FALSE(editor.PumpThumbnails(world, 4.0));
    EXPECT_EQ(photos, 0);
}

TEST_F(LibraryPumpTest, OnDemandPhotosOnlyWhatTheMapNeeds) {
    qc::AssetLibrary& library = world.Assets();
    library.onDemand = true;
    library.listFromIndex = true;
    qc::Scene scene = world.document.scene;
    qc::SceneObject rock;
    // The id is taken from the copied scene, so its counter has already moved on when the copy is
    // put back with Reset.
    rock.id = scene.nextId++;
    rock.asset = "pedra";
    scene.objects.push_back(rock);
    world.document.Reset(scene);
    std::vector<std::string> taken;
    editor.previews.takePhoto = [&taken](EditorContext&, const std::string& id) {
        taken.push_back(id);
        return true;
    };
    // casa is queued first but no object uses it, so the pump has to choose by need and not by
    // place in the queue.
    editor.previews.photoRequests = {"casa", "pedra"};
    editor.previews.photoRunActive = true;
    EXPECT_TRUE(editor.PumpThumbnails(world, 4.0));
    EXPECT_EQ(taken, std::vector<std::string>{"pedra"});
    EXPECT_EQ(editor.previews.photosTaken, 1);
    ASSERT_EQ(editor.previews.photoRequests.size(), 1u);  // "casa" waits until needed
}

TEST_F(LibraryPumpTest, ThumbnailsRunInSlicesAndAlwaysFinishTheOneStarted) {
    int made = 0;
    editor.previews.renderThumbnail = [&made](EditorContext&, int) { ++made; };
    editor.previews.thumbnailQueue = {0, 1, 2};
    EXPECT_TRUE(editor.PumpThumbnails(world, -1.0));  // a budget already spent still makes one
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(editor.PumpThumbnails(world, 1000.0));
    // One from the spent budget plus the two left in the queue make three; the next call finds the
    // queue empty and returns false.
    EXPECT_EQ(made, 3);
    EXPECT_FALSE(editor.PumpThumbnails(world, 1000.0));
}

TEST_F(LibraryPumpTest, SettledWaitsForPlacementThumbnailsAndPhotos) {
    EXPECT_TRUE(editor.LibrarySettled(world));
    editor.library.awaitingAsset = true;  // a placement waits for its model
    EXPECT_FALSE(editor.LibrarySettled(world));
    editor.library.awaitingAsset = false;
    editor.previews.thumbnailQueue.push_back(0);
    EXPECT_FALSE(editor.LibrarySettled(world));
    editor.previews.thumbnailQueue.clear();
    editor.previews.photoRequests.push_back("pedra");
    EXPECT_FALSE(editor.LibrarySettled(world));
    editor.previews.photoRequests.clear();
    // With no photo run active, a single load request is enough to keep the library unsettled.
    world.Assets().requests.push_back({"arvore", dir / "arvore"});
    EXPECT_FALSE(editor.LibrarySettled(world));
    // One outstanding load does not hold up a photo run that has nothing else left.
    editor.previews.photoRunActive = true;
    EXPECT_TRUE(editor.LibrarySettled(world));
    // The photo queue is empty here, yet a photo still being taken must hold the run open.
    editor.previews.photoInProgress = true;
    EXPECT_FALSE(editor.LibrarySettled(world));
}

}  // namespace
}  // namespace quorin::editor
