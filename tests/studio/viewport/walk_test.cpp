// Walk mode against the world's real static collision and doors, and the
// collision view's rule for ground one can step on.

#include "studio/viewport/walk.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/foundation/jobs.h"
#include "core/runtime/door_system.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "studio/shell/commands.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Runs the editor's walk mode step by step against a world with a live runtime. Boxes go into the
// scene, SetWalking places the walker at the camera's target, WalkStep moves it in fixed steps and
// WalkInteract swings doors. The walker's position leads and the camera's target follows 1.6 m
// above it. Results are read from that position and from the status line, whose Portuguese texts
// are compared word for word, so a change of wording in the editor must be repeated here. The last
// two tests need no fixture: one leaves out the runtime, the other checks single triangles.
const char* const kWalking =
    "Andando: WASD anda para onde a câmera olha, Shift corre, E abre e fecha portas, botão "
    "direito gira a câmera, Esc sai. A colisão é a que o jogo recebe.";

// Because the asset collides as a 1 m box, the scales are the size in metres: 4, 3, 4 is a block 3
// m high.
qc::SceneObject Box(int id, float x, float z, float sx, float sy, float sz) {
    qc::SceneObject o;
    o.id = id;
    o.asset = "caixa";  // not in the library: collides as a 1 m box
    o.name = "caixa " + std::to_string(id);
    o.x = x;
    o.z = z;
    o.scaleX = sx;
    o.scaleY = sy;
    o.scaleZ = sz;
    return o;
}

// The order of the members matters: the runtime is built from the world and the scheduler, so both
// are declared before it and outlive it.
class WalkTest : public ::testing::Test {
protected:
    WalkTest() : world(test::ScratchPaths(dir)), runtime(world, scheduler) {
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
    }
    // Runs before any member is destroyed, so the runtime lets go while the editor, world and
    // scheduler still exist.
    ~WalkTest() override { runtime.Release(); }

    void Objects(std::vector<qc::SceneObject> objects) {
        qc::Scene scene = world.document.scene;
        scene.objects = std::move(objects);
        scene.nextId = 100;
        // The whole scene is swapped through the document rather than edited in place.
        world.document.Replace(std::move(scene));
    }
    // Walks for `seconds` in steps of 0.05 s, facing along -z (yaw 0).
    void Walk(float seconds, float forward, float right, bool run = false) {
        // The small margin absorbs rounding in the running sum; without it a sum just short of the
        // end could add one more step. One second is 20 steps.
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.05f) {
            editor.WalkStep(ctx(), 0.05f, forward, right, run);
        }
    }
    void StartAt(float x, float z) {
        editor.camera.target = {x, 1.0f, z};
        editor.camera.yaw = 0.0f;
        // Walking starts from the camera's target, so the target must be set first.
        editor.SetWalking(ctx(), true);
        ASSERT_TRUE(editor.walking) << editor.status;
        Walk(0.5f, 0.0f, 0.0f);  // settle on the ground
    }
    EditorContext& ctx() { return editor.Context(world); }

    test::TempDir dir;
    qc::jobs::Scheduler scheduler{qc::jobs::SchedulerLimits{1, 1, 64, 64}};
    qc::World world;
    qc::WorldRuntime runtime;
    MapEditor editor;
};

// The distance is held between 3 and 12 only at the start: 40 becomes 12, 1 becomes 3 and 7 stays.
// Each case takes a fresh editor, with two other modes switched on so that starting has something
// to turn off.
TEST_F(WalkTest, StartingLeavesFlightAndClampsTheDistance) {
    struct Case {
        bool flying;
        float distance, want;
    } cases[] = {{true, 40.0f, 12.0f}, {false, 1.0f, 3.0f}, {false, 7.0f, 7.0f}};
    for (const Case& c : cases) {
        MapEditor e;
        EditorContext& context = e.Context(world);
        e.camera.distance = c.distance;
        if (c.flying) e.SetFlying(context, true);
        e.terrainMode = true;
        e.physicsMode = true;
        e.SetWalking(context, true);
        EXPECT_TRUE(e.walking);
        EXPECT_FALSE(e.camera.flying);
        EXPECT_FALSE(e.terrainMode || e.physicsMode || e.environmentMode || e.charactersMode);
        EXPECT_EQ(e.status, kWalking);
        EXPECT_FLOAT_EQ(e.camera.distance, c.want);
        EXPECT_NEAR(e.camera.target.y, e.walker.position.y + 1.6f, 1e-4f);
        // The wheel may zoom further afterwards.
        e.camera.Zoom(-20.0f, context.document.scene.terrain);
        EXPECT_GT(e.camera.distance, 12.0f);
        e.SetWalking(context, false);
        EXPECT_EQ(e.status, "Câmera em órbita.");
        EXPECT_FALSE(e.walking);
    }
}

// The target at height 1 lies inside the 3 m block, yet the walker must come out on top of it.
// Settling without input then shows that the roof carries it.
TEST_F(WalkTest, StartsOnARoofRatherThanTheGroundUnderIt) {
    Objects({Box(1, 0.0f, 0.0f, 4.0f, 3.0f, 4.0f)});
    editor.camera.target = {0.0f, 1.0f, 0.0f};
    editor.SetWalking(ctx(), true);
    ASSERT_TRUE(editor.walking);
    EXPECT_GT(editor.walker.position.y, 2.5f);
    Walk(0.5f, 0.0f, 0.0f);
    EXPECT_GT(editor.walker.position.y, 2.5f);  // it stays up there
}

TEST_F(WalkTest, WalksAtItsSpeedAlongTheViewAndStopsAtTheEdge) {
    StartAt(0.0f, 20.0f);
    const qc::physics::Vec3 from = editor.walker.position;
    Walk(1.0f, 1.0f, 1.0f);  // W and D together
    const float dx = editor.walker.position.x - from.x, dz = editor.walker.position.z - from.z;
    // Two keys together must not add up: the diagonal covers 4 m in a second, not 4 times the
    // square root of 2, about 5.7. Running doubles the pace to 8.
    EXPECT_NEAR(std::hypot(dx, dz), 4.0f, 0.25f);
    EXPECT_GT(dx, 0.0f);
    EXPECT_LT(dz, 0.0f);
    EXPECT_NEAR(editor.camera.target.x, editor.walker.position.x, 1e-5f);
    EXPECT_NEAR(editor.camera.target.y, editor.walker.position.y + 1.6f, 1e-5f);
    const qc::physics::Vec3 before = editor.walker.position;
    Walk(1.0f, 1.0f, 0.0f, true);
    EXPECT_NEAR(before.z - editor.walker.position.z, 8.0f, 0.4f);
    Walk(10.0f, 0.0f, 1.0f, true);  // into the east edge
    // The 64 m map ends at x = 32, and the walker stops its radius of 0.3 m short of that.
    EXPECT_NEAR(editor.walker.position.x, 32.0f - 0.3f, 1e-4f);
}

TEST_F(WalkTest, AWallStopsTheWalker) {
    Objects({Box(1, 0.0f, 0.0f, 4.0f, 4.0f, 1.0f)});
    StartAt(0.0f, 6.0f);
    // Four seconds at 4 m/s would carry the walker from z = 6 to about -10, so it would pass the
    // wall if nothing stopped it.
    Walk(4.0f, 1.0f, 0.0f);
    // The wall's face is at z = 0.5; the body keeps its radius from it.
    EXPECT_GT(editor.walker.position.z, 0.5f + 0.25f);
    // The upper bound shows that it did reach the wall instead of stopping early.
    EXPECT_LT(editor.walker.position.z, 1.5f);
}

// The walker stands 0.8 m from the leaf throughout and only the yaw changes, so the two answers
// differ by facing alone. Yaw 0 looks along -z, towards the leaf at z = 5, and pi looks away from
// it.
TEST_F(WalkTest, EOpensADoorInFrontAndReportsTheOthers) {
    StartAt(0.0f, 5.8f);
    editor.WalkInteract(ctx());
    EXPECT_EQ(editor.status, "Este mapa não tem portas.");

    qc::SceneObject leaf = Box(1, 0.0f, 5.0f, 1.2f, 2.0f, 0.1f);
    leaf.door = qc::SceneDoor{};
    leaf.door->pivot_x = -0.5f;
    Objects({leaf});
    editor.camera.yaw = 3.1415927f;  // looking away
    editor.WalkInteract(ctx());
    EXPECT_EQ(editor.status, "Nenhuma porta ao alcance, na sua frente.");
    editor.camera.yaw = 0.0f;
    const std::uint64_t revision = world.document.revision;
    editor.WalkInteract(ctx());
    EXPECT_EQ(editor.status, "Porta aberta.");
    EXPECT_EQ(world.document.revision, revision);  // a door's swing is no edit
    Walk(1.0f, 0.0f, 0.0f);                        // the leaf swings while walking
    ASSERT_NE(ctx().Doors(), nullptr);
    // The door may swing to either side, so only the size of the angle is checked.
    EXPECT_FLOAT_EQ(std::fabs(ctx().Doors()->doors[0].angle), 90.0f);
    editor.WalkInteract(ctx());
    EXPECT_EQ(editor.status, "Porta fechada.");
}

TEST_F(WalkTest, EscAndTheCommandSwitchWalking) {
    editor.Execute(ctx(), Command::ToggleWalk, 0);
    EXPECT_TRUE(editor.walking);
    EXPECT_EQ(editor.status, kWalking);
    editor.Execute(ctx(), Command::ToggleWalk, 0);
    EXPECT_FALSE(editor.walking);
    EXPECT_EQ(editor.status, "Câmera em órbita.");
}

// No WorldRuntime is made here, so there is no collision to walk on. The refusal has to come
// before the distance is clamped: it stays 40 instead of becoming 12.
TEST(WalkWithoutRuntimeTest, RefusesAndLosesNothing) {
    test::TempDir dir;
    qc::World world(test::ScratchPaths(dir));
    world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
    MapEditor editor;
    EditorContext& ctx = editor.Context(world);
    editor.camera.distance = 40.0f;
    editor.SetWalking(ctx, true);
    EXPECT_FALSE(editor.walking);
    EXPECT_FLOAT_EQ(editor.camera.distance, 40.0f);
    EXPECT_EQ(editor.status, "Não dá para andar agora: a colisão do mapa ainda não foi carregada.");
    editor.WalkInteract(ctx);
    EXPECT_EQ(editor.status, "Este mapa não tem portas.");
}

// What counts is the vertical part of the unit normal, regardless of sign, so the winding does not
// matter. At 45° it is 0.707 and passes; at 50° it is 0.643 and falls just under 0.65. Three
// points on one line have no normal and are not ground.
TEST(WalkableTriangleTest, GroundIsANormalSteeperThanPointSixFive) {
    const float r45 = 0.7853982f, r50 = 0.8726646f;
    struct Case {
        const char* what;
        Vector3 a, b, c;
        bool walkable;
    } cases[] = {
        {"flat", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, true},
        {"flat, wound the other way", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, true},
        {"45°", {0, 0, 0}, {0, 0, 1}, {std::cos(r45), std::sin(r45), 0}, true},
        {"50°", {0, 0, 0}, {0, 0, 1}, {std::cos(r50), std::sin(r50), 0}, false},
        {"wall", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, false},
        {"degenerate", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(WalkableTriangle(c.a, c.b, c.c), c.walkable) << c.what;
}

}  // namespace
}  // namespace quorin::editor
