// The map's bodies simulated in place: fixed steps per frame, the reset, and
// the poses written back into the map as one undo step, with the same steps
// on one worker and on four.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/foundation/jobs.h"
#include "core/runtime/object_dynamics.h"
#include "core/scene/object_pose.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Steps the bodies of a map through the editor and checks how frame time becomes fixed steps and
// how the resulting poses go back into the document. A test fills the map, resets the simulation
// so that it starts from those objects, runs some frames and then applies the poses or reads the
// runtime's dynamics. Applying needs at least one step since the last reset. The last test repeats
// one scene with different worker counts and compares the final states bit by bit.
qc::SceneObject Body(int id, float x, float y, float z, qc::SceneObject::Body kind) {
    qc::SceneObject o;
    o.id = id;
    o.asset = "caixa";
    o.x = x;
    o.y = y;
    o.z = z;
    o.body = kind;
    o.mass = 2.0f;
    return o;
}

class SimulationTest : public ::testing::Test {
protected:
    // The scheduler takes the worker count as its second limit. The runtime is built in the body,
    // after the document holds its blank map.
    explicit SimulationTest(std::uint32_t workers = 1)
        : scheduler(qc::jobs::SchedulerLimits{1, workers, 64, 64}), world(test::ScratchPaths(dir)) {
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        runtime = std::make_unique<qc::WorldRuntime>(world, scheduler);
        ctx = &editor.Context(world);
        editor.physicsMode = true;
    }
    // Runs before the members are destroyed, so the release happens while world and scheduler are
    // still there.
    ~SimulationTest() override { runtime->Release(); }
    void Map(std::vector<qc::SceneObject> objects) {
        qc::Scene scene = world.document.scene;
        for (auto& o : objects) {
            scene.objects.push_back(o);
            // Keeps the next free id above the ids given by hand: with bodies 1, 2 and 3 it
            // becomes 4.
            scene.nextId = std::max(scene.nextId, o.id + 1);
        }
        world.document.Reset(std::move(scene));
        // Starts the simulation over from the new objects, since the map was replaced beneath it.
        editor.ResetSimulation(*ctx);
    }
    // Feeds frames of exactly one step's length, so 240 frames are 240 steps or 4 simulated
    // seconds. Pausing at the end keeps the poses, ready to be applied.
    void Run(int frames) {
        editor.SetSimulating(*ctx, true);
        for (int i = 0; i < frames; ++i) editor.StepSimulation(*ctx, 1.0f / 60.0f);
        editor.SetSimulating(*ctx, false);
    }

    test::TempDir dir;
    qc::jobs::Scheduler scheduler;
    qc::World world;
    std::unique_ptr<qc::WorldRuntime> runtime;
    MapEditor editor;
    EditorContext* ctx = nullptr;
};

TEST_F(SimulationTest, StepsPerFrame) {
    Map({Body(1, 0, 6, 0, qc::SceneObject::BodyDynamic)});
    struct Case {
        std::vector<float> frames;
        std::uint64_t steps;
    };
    // A step lasts 1/60 s. A frame of 0.1 s would hold six steps but runs 4, the most for one
    // frame, and so does 0.5 s. One frame of 0.01 s is too short for a step; two add up to 0.02 s
    // and run one.
    const Case cases[] = {
        {{1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f}, 3},
        {{0.1f}, 4},
        {{0.5f}, 4},
        {{0.01f}, 0},
        {{0.01f, 0.01f}, 1},
    };
    for (const Case& c : cases) {
        // Empties the waiting time too. Otherwise the 0.01 s left by the fourth case would be
        // added to the fifth and spoil the remainder checked after the loop.
        editor.ResetSimulation(*ctx);
        editor.SetSimulating(*ctx, true);
        // The runtime's counter is read first and only the difference is compared, so the test
        // does not depend on where the counter starts.
        const std::uint64_t before = runtime->dynamics->steps;
        for (float dt : c.frames) editor.StepSimulation(*ctx, dt);
        EXPECT_EQ(runtime->dynamics->steps - before, c.steps) << c.frames.size();
        EXPECT_EQ(editor.physicsPanel.stepped, c.steps > 0);
    }
    // After 0.1 s the remainder was dropped; after two 0.01 s frames about
    // 0.0033 s waits for the next frame.
    EXPECT_NEAR(editor.physicsPanel.accumulator, 0.02f - 0.016666668f, 1e-6f);
    editor.SetSimulating(*ctx, false);
    EXPECT_EQ(editor.status, "Simulação pausada. Reiniciar devolve as poses do mapa.");
    EXPECT_EQ(editor.physicsPanel.accumulator, 0.0f);
    EXPECT_TRUE(editor.physicsPanel.stepped);  // "Aplicar" stays available
    // Paused: nothing moves.
    const std::uint64_t frozen = runtime->dynamics->steps;
    // The same 0.1 s ran four steps above; here the counter has to stand still.
    editor.StepSimulation(*ctx, 0.1f);
    EXPECT_EQ(runtime->dynamics->steps, frozen);
}

TEST_F(SimulationTest, ApplyWritesTheRestingPosesAsOneUndoStep) {
    qc::SceneObject scaled = Body(1, 0, 6, 0, qc::SceneObject::BodyDynamic);
    // A scale other than 1 shows that applying writes the pose and leaves the size alone.
    scaled.scaleX = scaled.scaleY = scaled.scaleZ = 2.0f;
    qc::SceneObject locked = Body(2, 8, 6, 0, qc::SceneObject::BodyDynamic);
    locked.locked = true;
    Map({scaled, locked, Body(3, -8, 6, 0, qc::SceneObject::BodyKinematic)});
    editor.ApplySimulatedPoses(*ctx);
    EXPECT_EQ(editor.status,
              "Simule antes: Aplicar poses grava no mapa onde a simulação deixou os corpos.");
    Run(240);
    // Counted just before applying, so the difference is the apply's own undo step.
    const std::size_t undo = world.document.undoScenes.size();
    editor.ApplySimulatedPoses(*ctx);
    EXPECT_EQ(editor.status,
              "1 corpo gravado na pose em que a simulação os deixou. Ctrl Z desfaz.");
    EXPECT_EQ(world.document.undoScenes.size(), undo + 1);
    const qc::SceneObject* fallen = world.document.Find(1);
    ASSERT_NE(fallen, nullptr);
    EXPECT_LT(fallen->y, 6.0f);  // a root's y is its height above the ground
    // The upper bound shows that the body fell; this one shows that the ground held it.
    EXPECT_GT(fallen->y, -0.5f);
    EXPECT_EQ(fallen->scaleX, 2.0f);
    EXPECT_EQ(fallen->scaleY, 2.0f);
    EXPECT_EQ(world.document.Find(2)->y, 6.0f);  // locked stays
    EXPECT_EQ(world.document.Find(3)->y, 6.0f);  // kinematic stays
    EXPECT_FALSE(editor.physicsPanel.stepped);
    EXPECT_FALSE(editor.physicsPanel.simulating);
    // The success reset the state: a second apply needs a new simulation.
    editor.ApplySimulatedPoses(*ctx);
    EXPECT_EQ(editor.status,
              "Simule antes: Aplicar poses grava no mapa onde a simulação deixou os corpos.");
    world.document.Undo();
    EXPECT_EQ(world.document.Find(1)->y, 6.0f);
}

TEST_F(SimulationTest, NothingDynamicToApply) {
    qc::SceneObject locked = Body(2, 8, 6, 0, qc::SceneObject::BodyDynamic);
    locked.locked = true;
    Map({locked, Body(3, -8, 6, 0, qc::SceneObject::BodyKinematic)});
    // Some steps have to run first, or the refusal would be the one about simulating before
    // applying.
    Run(10);
    editor.ApplySimulatedPoses(*ctx);
    EXPECT_EQ(editor.status,
              "Nenhum corpo dinâmico para aplicar (travados e cinemáticos ficam como estão).");
}

TEST_F(SimulationTest, ChildPoseIsStoredRelativeToTheParentsNewPose) {
    qc::SceneObject parent = Body(1, 0, 4, 0, qc::SceneObject::BodyDynamic);
    // The child's position is relative to its parent: 3 to the side and at the same height.
    qc::SceneObject child = Body(2, 3, 0, 0, qc::SceneObject::BodyDynamic);
    child.parent = 1;
    Map({parent, child});
    Run(90);
    const qc::ObjectDynamics& d = *runtime->dynamics;
    const qc::ObjectDynamics::Entry* childEntry = d.Find(2);
    ASSERT_NE(childEntry, nullptr);
    // Copied before applying, because a successful apply resets the simulation's state.
    const qc::physics::Vec3 bodyAt = d.world.Get(childEntry->body).position;
    editor.ApplySimulatedPoses(*ctx);
    // A search from the end limited to position 0 tests only whether the text starts this way.
    ASSERT_EQ(editor.status.rfind("2 corpos gravados", 0), 0u) << editor.status;
    qc::ObjectPose pose;
    const qc::SceneObject* stored = world.document.Find(2);
    // Works out the child's place in the world from the stored map, through its parent's new pose,
    // the way a reader of the map would.
    ASSERT_TRUE(qc::WorldPose(
        world.document.scene, *stored, [this](float x, float z) { return ctx->Height(x, z); },
        pose));
    // The body's position is the centre of its shape while the object's pose is its origin, so the
    // offset is turned by the pose and added before comparing.
    const Vector3 centre =
        pose.Direction({childEntry->centre.x, childEntry->centre.y, childEntry->centre.z});
    EXPECT_NEAR(pose.position.x + centre.x, bodyAt.x, 1e-3f);
    EXPECT_NEAR(pose.position.y + centre.y, bodyAt.y, 1e-3f);
    EXPECT_NEAR(pose.position.z + centre.z, bodyAt.z, 1e-3f);
    EXPECT_EQ(stored->parent, 1);
}

// The same scene stepped on one worker and on four ends in the same bits.
TEST(SimulationThreadsTest, OneAndFourWorkersAgree) {
    // Builds its own folder, scheduler, world and editor on every call, so the two runs share no
    // state and differ only in the worker count.
    auto run = [](std::uint32_t workers) {
        test::TempDir dir;
        qc::jobs::Scheduler scheduler(qc::jobs::SchedulerLimits{1, workers, 64, 64});
        qc::World world(test::ScratchPaths(dir));
        qc::Scene scene = qc::BlankScene("Novo mundo", 64.0f, 64.0f, false);
        for (int i = 0; i < 24; ++i) {
            // Staggers the bodies in x and z while they rise by 1.1. For i = 5 that gives x -0.6,
            // y 7.5 and z 0.7.
            scene.objects.push_back(Body(
                i + 1, static_cast<float>(i % 4) * 0.9f - 1.5f, 2.0f + 1.1f * static_cast<float>(i),
                static_cast<float>(i % 3) * 0.7f - 0.7f, qc::SceneObject::BodyDynamic));
        }
        scene.nextId = 30;
        world.document.Reset(std::move(scene));
        std::vector<float> state;
        {
            qc::WorldRuntime runtime(world, scheduler);
            MapEditor editor;
            EditorContext& ctx = editor.Context(world);
            editor.physicsMode = true;
            editor.ResetSimulation(ctx);
            editor.SetSimulating(ctx, true);
            for (int f = 0; f < 120; ++f) editor.StepSimulation(ctx, 1.0f / 60.0f);
            for (const auto& e : runtime.dynamics->entries) {
                const auto& b = runtime.dynamics->world.Get(e.body);
                // Seven floats for a body, three of position and four of rotation, so 24 bodies
                // give 168.
                state.insert(state.end(), {b.position.x, b.position.y, b.position.z, b.rotation.x,
                                           b.rotation.y, b.rotation.z, b.rotation.w});
            }
            runtime.Release();
        }
        return state;
    };
    const std::vector<float> one = run(1), four = run(4);
    // Guards the comparison below, which would also succeed on two empty lists.
    ASSERT_EQ(one.size(), 24u * 7u);
    ASSERT_EQ(one.size(), four.size());
    // Compares the bytes, so a difference in the last bit of one float fails, and even 0 against
    // -0 counts as different.
    EXPECT_EQ(std::memcmp(one.data(), four.data(), one.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace quorin::editor
