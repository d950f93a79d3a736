// The editor context: the four references and the index and runtime checks
// of its render-state questions.

#include <gtest/gtest.h>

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

// Asks the same EditorContext questions of a world with no WorldRuntime and then of one that has
// it. Without a runtime, most of the answers checked are empty and Assets() throws; with one,
// previews are remembered and only bad indices give empty answers.
TEST(EditorContext, WithoutARuntimeThereAreNoDoorsAndNoPreview) {
    test::TempDir dir;
    qc::World world(test::ScratchPaths(dir));
    world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
    MapEditor editor;
    EditorContext& ctx = editor.Context(world);
    // Taken before Doors() to show that asking does not count as an edit of the document.
    const std::uint64_t revision = world.document.revision;
    EXPECT_EQ(ctx.Doors(), nullptr);
    EXPECT_EQ(world.document.revision, revision);
    // Accepted without a throw but not kept, as the empty answer below shows.
    ctx.PreviewCharacterClip(3, "andar");
    EXPECT_EQ(ctx.CharacterPreviewClip(3), "");
    EXPECT_FLOAT_EQ(ctx.Height(1.0f, 2.0f), world.Height(1.0f, 2.0f));
    EXPECT_THROW(ctx.Assets(), std::logic_error);
}

TEST(EditorContext, RenderStateQuestionsCheckTheirIndices) {
    test::TempDir dir;
    qc::jobs::Scheduler scheduler(qc::jobs::SchedulerLimits{1, 1, 64, 64});
    qc::World world(test::ScratchPaths(dir));
    world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
    qc::WorldRuntime runtime(world, scheduler);
    {
        // The inner scope destroys the editor and its context before the runtime is released.
        MapEditor editor;
        EditorContext& ctx = editor.Context(world);
        for (int layer : {-1, 4}) {
            const Texture t = ctx.LayerTexture(layer);
            EXPECT_EQ(t.id, 0u);
            EXPECT_EQ(t.width, 0);
            EXPECT_EQ(t.height, 0);
        }
        // The count is one past the last index, so the check holds however many species there are.
        const int species = ctx.PlantCount();
        EXPECT_EQ(ctx.PlantCards(species), 0);
        EXPECT_FALSE(ctx.PlantSheetLoaded(species));
        EXPECT_EQ(ctx.PlantTriangles(species), 0);
        EXPECT_EQ(ctx.PlantCards(-1), 0);
        EXPECT_FALSE(ctx.Skybox().loaded);
        ctx.PreviewCharacterClip(3, "andar");
        EXPECT_EQ(ctx.CharacterPreviewClip(3), "andar");
        // A preview belongs to one index: setting 3 leaves 4 empty.
        EXPECT_EQ(ctx.CharacterPreviewClip(4), "");
        EXPECT_EQ(&ctx.Assets(), &world.Assets());
    }
    runtime.Release();
}

}  // namespace
}  // namespace quorin::editor
