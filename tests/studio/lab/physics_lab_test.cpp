// The physics laboratory's experiments, stepping, drops, kicks and new
// settings carried over, and writing its settings into the map.

#include "studio/lab/physics_lab.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace ph = quorin::core::physics;
namespace qc = quorin::core;

// Drives PhysicsLab directly, without a window or drawing, and then through the editor for the
// exchange with the map. SetExperiment and Restart build the physics world anew; Tick turns frame
// time into fixed steps, while Step and StepOnce advance without it. Changes to the settings or
// friction reach the bodies through Reconfigure, which keeps the stack going but rebuilds the
// chain. The checks rely on Ids() listing bodies in the order they were added, so the last one is
// the newest.
TEST(PhysicsLabTest, ExperimentsByName) {
    // A name outside 0 to 4 is "?", whereas SetExperiment below takes the nearest valid number: 9
    // becomes 4 and -3 becomes 0.
    const std::pair<int, const char*> names[] = {{0, "Queda"},    {1, "Pilha de 10"}, {2, "Rampa"},
                                                 {3, "Corrente"}, {4, "Bolas"},       {5, "?"},
                                                 {-1, "?"}};
    for (const auto& [index, name] : names) EXPECT_STREQ(PhysicsLab::ExperimentName(index), name);
    PhysicsLab lab;
    struct Built {
        int asked, chosen;
        std::size_t bodies, joints, ramp;
    };
    const Built cases[] = {{0, 0, 10, 0, 0}, {1, 1, 10, 0, 0}, {2, 2, 5, 0, 2},  {3, 3, 9, 8, 0},
                           {4, 4, 12, 0, 0}, {9, 4, 12, 0, 0}, {-3, 0, 10, 0, 0}};
    // One lab goes through the whole table, so the counts also show that bodies, joints and ramp
    // pieces of the previous experiment are gone.
    for (const Built& c : cases) {
        lab.SetExperiment(c.asked);
        EXPECT_EQ(lab.experiment, c.chosen) << c.asked;
        EXPECT_EQ(lab.world.Ids().size(), c.bodies) << c.asked;
        EXPECT_EQ(lab.world.JointIds().size(), c.joints) << c.asked;
        EXPECT_EQ(lab.ramp.size(), c.ramp) << c.asked;
    }
    // The stack's lowest crate rests on the floor with 1 cm gaps above it.
    lab.SetExperiment(1);
    const std::vector<ph::DynamicBodyId> ids = lab.world.Ids();
    EXPECT_FLOAT_EQ(lab.world.Get(ids[0]).position.y, 0.3f);
    // A crate is 0.6 high, so centres are 0.61 apart with the gap: the tenth lies at 0.3 + 5.49 =
    // 5.79.
    EXPECT_FLOAT_EQ(lab.world.Get(ids[9]).position.y, 0.3f + 0.61f * 9.0f);
    EXPECT_EQ(lab.world.Get(ids[0]).friction, 0.6f);
    EXPECT_EQ(lab.world.Get(ids[0]).bounce, 0.2f);
    // The chain's thrown ball.
    lab.SetExperiment(3);
    const ph::DynamicBody& ball = lab.world.Get(lab.world.Ids().back());
    EXPECT_EQ(ball.shape, ph::DynamicShape::Sphere);
    EXPECT_EQ(ball.velocity.x, 6.0f);
    EXPECT_EQ(ball.velocity.y, 2.0f);
}

// Tick adds the frame time, limited and then scaled by the speed, to an accumulator and spends it
// in steps of 1/60 s. At most 8 steps run in one tick.
TEST(PhysicsLabTest, FixedStepsPerTick) {
    PhysicsLab lab;
    lab.Open(qc::PhysicsSettings{});
    struct Case {
        float speed;
        std::vector<float> frames;
        std::uint64_t steps;
        // What the accumulator must hold afterwards; a negative value means it is not compared.
        float left;
    };
    const Case cases[] = {
        {1.0f, {1.0f / 60.0f}, 1, -1.0f},
        {2.0f, {0.1f}, 8, 0.0f},   // 0.2 s counted: 8 steps, the rest dropped
        {1.0f, {0.5f}, 6, -1.0f},  // a long frame counts as 0.1 s
        {0.25f, {1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f}, 0, -1.0f},
        {0.25f, {1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f}, 1, -1.0f},
    };
    // At speed 0.25 a frame is worth a quarter step: three frames give 0.75 and no step, five give
    // 1.25 and one. Four would land on the boundary itself, where rounding decides.
    for (const Case& c : cases) {
        // Restart also empties the accumulator. Otherwise the 0.75 step left by the fourth case
        // would join the 1.25 of the fifth and make two steps.
        lab.Restart();
        lab.speed = c.speed;
        for (float dt : c.frames) lab.Tick(dt);
        EXPECT_EQ(lab.steps, c.steps) << c.speed;
        // An exact comparison works because the remainder is set to 0 when the step limit is
        // reached, not computed.
        if (c.left >= 0.0f) EXPECT_EQ(lab.accumulator, c.left) << c.speed;
        EXPECT_LT(lab.accumulator, PhysicsLab::FixedStep);
    }
    // Paused: ticks do nothing, "Passo" runs exactly one step and stays paused.
    lab.Restart();
    lab.running = false;
    // Enough time for at least one step even at speed 0.25, so a count of 0 comes from the pause.
    lab.Tick(0.1f);
    EXPECT_EQ(lab.steps, 0u);
    // Set to running first, so that the check below shows StepOnce doing the pausing.
    lab.running = true;
    lab.StepOnce();
    EXPECT_EQ(lab.steps, 1u);
    EXPECT_FALSE(lab.running);
    EXPECT_GE(lab.lastStepMs, 0.0);
}

TEST(PhysicsLabTest, DropsKicksAndNewSettings) {
    PhysicsLab lab;
    lab.Open(qc::PhysicsSettings{});
    lab.SetExperiment(1);
    lab.DropCrate();
    // A copy, since the world goes on changing its bodies in the steps that follow.
    const ph::DynamicBody first = lab.world.Get(lab.world.Ids().back());
    EXPECT_FLOAT_EQ(first.position.x, -0.8f);
    EXPECT_FLOAT_EQ(first.position.y, 9.0f);
    EXPECT_FLOAT_EQ(first.position.z, -0.8f);
    for (int i = 0; i < 8; ++i) lab.Step();
    lab.DropCrate();
    const ph::DynamicBody second = lab.world.Get(lab.world.Ids().back());
    // The second crate falls in another place: 1.2 further along x and 0.4 along z.
    EXPECT_FLOAT_EQ(second.position.x, 0.4f);
    EXPECT_FLOAT_EQ(second.position.z, -0.4f);

    // A kick gives every dynamic body the same velocity change.
    std::vector<ph::Vec3> before;
    // Velocities are paired with bodies by position in Ids(), which holds because a kick neither
    // adds nor removes any.
    for (auto id : lab.world.Ids()) before.push_back(lab.world.Get(id).velocity);
    lab.Kick();
    std::size_t i = 0;
    for (auto id : lab.world.Ids()) {
        const ph::DynamicBody& b = lab.world.Get(id);
        // The tolerance covers the rounding of adding to a velocity and subtracting it again.
        EXPECT_NEAR(b.velocity.x - before[i].x, 2.5f, 1e-4f);
        EXPECT_NEAR(b.velocity.y - before[i].y, 3.0f, 1e-4f);
        EXPECT_NEAR(b.velocity.z - before[i].z, 0.5f, 1e-4f);
        // A sleeping body has to wake, or its new velocity would not move it.
        EXPECT_FALSE(b.asleep);
        ++i;
    }

    // New gravity in the stack: the bodies go on where they were; new friction
    // reaches every body, the dropped crates too.
    for (int s = 0; s < 30; ++s) lab.Step();
    std::vector<ph::DynamicBody> kept;
    // Whole bodies are copied, so sleep state and still-step count can be compared as well as the
    // motion.
    for (auto id : lab.world.Ids()) kept.push_back(lab.world.Get(id));
    const std::uint64_t steps = lab.steps;
    lab.settings.gravity = 5.0f;
    lab.friction = 0.1f;
    lab.Reconfigure();
    // The step count is unchanged, which tells carrying on apart from a restart.
    EXPECT_EQ(lab.steps, steps);
    ASSERT_EQ(lab.world.Ids().size(), kept.size());
    i = 0;
    for (auto id : lab.world.Ids()) {
        const ph::DynamicBody& b = lab.world.Get(id);
        // Compared byte by byte: the state must be carried over as it is, without even a rounding
        // difference.
        EXPECT_EQ(std::memcmp(&b.position, &kept[i].position, sizeof b.position), 0);
        EXPECT_EQ(std::memcmp(&b.velocity, &kept[i].velocity, sizeof b.velocity), 0);
        EXPECT_EQ(b.asleep, kept[i].asleep);
        // Keeping this count means a body about to fall asleep does not begin its wait again.
        EXPECT_EQ(b.stillSteps, kept[i].stillSteps);
        EXPECT_EQ(b.friction, 0.1f);
        ++i;
    }
    EXPECT_FLOAT_EQ(lab.world.settings.gravity, 5.0f);

    // The chain starts over instead.
    lab.SetExperiment(3);
    // The steps make the count non-zero, so the 0 below can come only from starting over.
    for (int s = 0; s < 20; ++s) lab.Step();
    lab.settings.gravity = 30.0f;
    lab.Reconfigure();
    EXPECT_EQ(lab.steps, 0u);
    EXPECT_EQ(lab.world.JointIds().size(), 8u);
}

TEST(PhysicsLabTest, KickLeavesKinematicBodiesAlone) {
    PhysicsLab lab;
    lab.Open(qc::PhysicsSettings{});
    // Crate just describes a body. The motion kind is changed before Add puts it into the world.
    ph::DynamicBody moving = lab.Crate({0, 5, 0}, 0.3f, 2.0f);
    moving.motion = static_cast<std::uint8_t>(ph::MotionKind::Kinematic);
    std::string error;
    const ph::DynamicBodyId id = lab.world.Add(moving, error);
    // An id of 0 means that Add refused the body, with the reason in the error text.
    ASSERT_NE(id, 0u) << error;
    lab.Kick();
    // No step runs between adding and checking, so gravity plays no part; a kick that reached the
    // body would show as 3.0.
    EXPECT_EQ(lab.world.Get(id).velocity.y, 0.0f);
}

// Unlike a fixture that opens the lab itself, this one leaves it closed, so the test can check
// what opening does.
class LabMapTest : public ::testing::Test {
protected:
    LabMapTest() : world(qc::ProjectPaths{}) {
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        ctx = &editor.Context(world);
    }
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
};

TEST_F(LabMapTest, ApplyWritesTheSettingsAsOneUndoStep) {
    editor.OpenPhysicsLab(*ctx);
    ASSERT_TRUE(editor.labOpen);
    ASSERT_TRUE(editor.lab);
    EXPECT_EQ(editor.status,
              "Laboratório de física: escolha um experimento, mexa na gravidade e no resto e veja "
              "na hora. Aplicar ao mapa grava a configuração no mapa. Espaço pausa, R reinicia, "
              "Esc fecha.");
    // A lab just opened holds the map's own settings, so there is nothing to write.
    editor.ApplyLabToMap(*ctx);
    EXPECT_EQ(editor.status, "O mapa já tem esta configuração.");
    const std::size_t undo = world.document.undoScenes.size();
    // Two fields change together, yet applying them must add a single undo step.
    editor.lab->settings.gravity = 9.5f;
    editor.lab->settings.restitutionMix = 1;
    editor.ApplyLabToMap(*ctx);
    EXPECT_EQ(editor.status, "Configuração da física gravada no mapa. Ctrl Z desfaz.");
    EXPECT_EQ(world.document.scene.physics.gravity, 9.5f);
    EXPECT_EQ(world.document.scene.physics.restitutionMix, 1);
    EXPECT_EQ(world.document.undoScenes.size(), undo + 1);
    // Applying also updates the lab's copy of the map's settings, the state that counts as already
    // written.
    EXPECT_TRUE(SamePhysicsSettings(editor.lab->mapSettings, editor.lab->settings));
    // This undoes the document directly. The map returns to 20.0, and the reopened lab must show
    // that value, not the 9.5 it last held.
    world.document.Undo();
    EXPECT_EQ(world.document.scene.physics.gravity, 20.0f);
    // Reopening rebuilds from the map's settings.
    editor.ClosePhysicsLab();
    EXPECT_EQ(editor.status, "Laboratório fechado.");
    EXPECT_FALSE(editor.labOpen);
    editor.OpenPhysicsLab(*ctx);
    EXPECT_EQ(editor.lab->settings.gravity, 20.0f);
    EXPECT_TRUE(editor.lab->running);
}

}  // namespace
}  // namespace quorin::editor
