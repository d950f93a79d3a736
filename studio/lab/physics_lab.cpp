// The laboratory's experiments and its fixed-step stepping.

#include "studio/lab/physics_lab.h"

#include <algorithm>
#include <chrono>

#include "core/gpu_assets/device_session.h"
#include "core/runtime/object_dynamics.h"

namespace quorin::editor {

namespace ph = core::physics;

// Runs a small physics world apart from the map's. Open copies the map's settings and builds an
// experiment; Build is the common way back to a fresh start, also used by SetExperiment, Restart
// and by Reconfigure when joints exist. Tick turns frame time into whole fixed steps, and both it
// and StepOnce advance the world through Step, which counts and times them. The experiments use no
// random numbers, so each build sets out the same bodies.
const char* const MixNames[5] = {"Geométrica", "Média", "Mínimo", "Máximo", "Produto"};

PhysicsLab::PhysicsLab() = default;

PhysicsLab::~PhysicsLab() { Close(); }

const char* PhysicsLab::ExperimentName(int index) {
    static const char* const names[5] = {"Queda", "Pilha de 10", "Rampa", "Corrente", "Bolas"};
    return index >= 0 && index < 5 ? names[index] : "?";
}

void PhysicsLab::Open(const core::PhysicsSettings& map) {
    settings = map;
    // This second copy stays as the map had it while settings is edited, so the panel can go back
    // to it.
    mapSettings = map;
    running = true;
    Build();
}

void PhysicsLab::SetExperiment(int index) {
    experiment = std::clamp(index, 0, 4);
    Build();
}

void PhysicsLab::Restart() { Build(); }

// half serves all three axes, giving a cube, and the lab's current friction and bounce go into the
// body.
ph::DynamicBody PhysicsLab::Crate(ph::Vec3 position, float half, float mass) const {
    ph::DynamicBody body;
    body.shape = ph::DynamicShape::Box;
    body.half = {half, half, half};
    body.motion = static_cast<std::uint8_t>(ph::MotionKind::Dynamic);
    body.position = position;
    body.mass = mass;
    body.bounce = bounce;
    body.friction = friction;
    return body;
}

ph::DynamicBody PhysicsLab::Ball(ph::Vec3 position, float radius, float mass) const {
    // A sphere keeps its radius in half, the way Crate has already filled it.
    ph::DynamicBody body = Crate(position, radius, mass);
    body.shape = ph::DynamicShape::Sphere;
    return body;
}

void PhysicsLab::Build() {
    world = ph::DynamicWorld();
    // The ground is remade too, so the triangles of an earlier ramp go with it. ramp keeps the
    // same triangles for drawing.
    ground = ph::CollisionWorld(4.0f);
    ground.height = [](float, float) { return 0.0f; };
    ramp.clear();
    std::string error;
    world.Configure(core::DynamicSettingsOf(settings), error);  // a refusal keeps the defaults
    auto add = [this](const ph::DynamicBody& body) {
        std::string refused;
        return world.Add(body, refused);
    };
    switch (experiment) {
        case 0:
            // Crates start 1.1 apart in height, from 3.0 to 10.7, over three columns and two rows,
            // so they land one after another and off centre.
            for (int i = 0; i < 8; ++i) {
                add(Crate(
                    {0.9f * static_cast<float>(i % 3) - 0.9f, 3.0f + 1.1f * static_cast<float>(i),
                     0.8f * static_cast<float>(i % 2) - 0.4f},
                    0.3f, 2.0f));
            }
            add(Ball({2.5f, 6.0f, 0.0f}, 0.3f, 1.0f));
            add(Ball({-2.5f, 8.0f, 0.5f}, 0.45f, 2.0f));
            break;
        case 1:
            for (int j = 0; j < 10; ++j) {
                // A crate is 0.6 tall and the spacing 0.61, so the pile starts with gaps of 1 cm
                // instead of overlaps; the lowest one, centred at 0.3, just touches the ground.
                add(Crate({0.0f, 0.3f + 0.61f * static_cast<float>(j), 0.0f}, 0.3f, 2.0f));
            }
            break;
        case 2: {
            // Two triangles form one slope falling from 4 to 0 over 8 units of X, about 27
            // degrees, and 6 units wide.
            ramp = {ph::Triangle{{-6.0f, 4.0f, -3.0f}, {2.0f, 0.0f, -3.0f}, {2.0f, 0.0f, 3.0f}},
                    ph::Triangle{{-6.0f, 4.0f, -3.0f}, {2.0f, 0.0f, 3.0f}, {-6.0f, 4.0f, 3.0f}}};
            for (const ph::Triangle& t : ramp) ground.Add(t);
            for (int i = 0; i < 3; ++i) {
                const float f = static_cast<float>(i);
                add(Crate({0.1f * f - 5.0f, 4.4f + 0.7f * f, f - 1.0f}, 0.3f, 2.0f));
            }
            add(Ball({-4.5f, 4.6f, 2.2f}, 0.3f, 1.0f));
            add(Ball({-4.0f, 4.6f, -2.2f}, 0.4f, 1.5f));
            break;
        }
        case 3: {
            ph::DynamicBodyId previous = 0;
            for (int i = 0; i < 8; ++i) {
                const float f = static_cast<float>(i);
                // Each link is 0.6 long and hinged at its top: link 0 spans 7.0 to 6.4, and link 1
                // hangs from 6.4. The first has previous 0, so no other link holds it.
                ph::DynamicBody link = Crate({0.0f, 6.7f - 0.6f * f, 0.0f}, 0.3f, 0.5f);
                link.half = {0.08f, 0.3f, 0.08f};
                const ph::DynamicBodyId id = add(link);
                ph::Joint joint;
                std::string refused;
                if (id != 0 && world.MakeJoint(ph::JointType::Hinge, id, previous,
                                               {0.0f, 7.0f - 0.6f * f, 0.0f}, {0.0f, 0.0f, 1.0f},
                                               joint, refused)) {
                    world.AddJoint(joint, refused);
                }
                previous = id;
            }
            ph::DynamicBody ball = Ball({-4.0f, 3.0f, 0.0f}, 0.35f, 1.5f);
            ball.velocity = {6.0f, 2.0f, 0.0f};
            add(ball);
            break;
        }
        default:
            for (int i = 0; i < 12; ++i) {
                ph::DynamicBody ball = Ball({1.2f * static_cast<float>(i % 4) - 1.8f,
                                             2.0f + 1.5f * static_cast<float>(i / 4),
                                             1.2f * static_cast<float>(i % 3) - 1.2f},
                                            0.3f + 0.05f * static_cast<float>(i % 3),
                                            1.0f + static_cast<float>(i % 2));
                // The remainders spread the speeds from -2 to 2 without chance: i = 3 gives -1 on
                // X and 2 on Z.
                ball.velocity = {static_cast<float>((7 * i) % 5) - 2.0f, 0.0f,
                                 static_cast<float>((3 * i) % 5) - 2.0f};
                add(ball);
            }
            break;
    }
    // Time left over from the previous experiment must not run steps in the new one.
    accumulator = 0.0f;
    steps = 0;
    lastStepMs = 0.0;
}

void PhysicsLab::Step() {
    const auto start = std::chrono::steady_clock::now();
    world.Step(ground, FixedStep);
    const auto end = std::chrono::steady_clock::now();
    ++steps;
    lastStepMs = static_cast<double>(
                     std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()) /
                 1000000.0;
}

void PhysicsLab::StepOnce() {
    // Pausing first keeps Tick from adding further steps after this one.
    running = false;
    Step();
}

void PhysicsLab::Tick(float dt) {
    if (!running) return;
    // A frame of 0.1 s or more at speed 2 adds 0.2 s, more than 8 steps' worth; dropping the rest
    // stops slow frames from piling up work for later ones.
    accumulator += std::min(dt, 0.1f) * speed;
    int ran = 0;
    while (accumulator >= FixedStep) {
        Step();
        accumulator -= FixedStep;
        if (++ran == MaxStepsPerTick) {
            accumulator = 0.0f;
            break;
        }
    }
}

void PhysicsLab::DropCrate() {
    const std::uint32_t s = static_cast<std::uint32_t>(steps);
    std::string refused;
    // The step count picks the spot: at step 12, X is 0.4 * 2 - 0.8 = 0 and Z is 0.4 * 1 - 0.8 =
    // -0.4.
    world.Add(Crate({0.4f * static_cast<float>(s % 5) - 0.8f, 9.0f,
                     0.4f * static_cast<float>((s / 7) % 5) - 0.8f},
                    0.3f, 2.0f),
              refused);
}

void PhysicsLab::Kick() {
    for (const ph::DynamicBodyId id : world.Ids()) {
        const ph::DynamicBody& body = world.Get(id);
        if (!ph::IsDynamic(body)) continue;
        // Scaling the impulse by mass gives equal changes of speed: 2 kg receives (5, 6, 1) and
        // still gains (2.5, 3, 0.5) m/s.
        const float m = body.mass;
        world.Wake(id);
        world.ApplyImpulse(id, {2.5f * m, 3.0f * m, 0.5f * m});
    }
}

void PhysicsLab::Reconfigure() {
    // The carrying over below copies bodies only and gives them new ids, so joints would be lost;
    // the experiment is built again instead.
    if (!world.JointIds().empty()) {
        Build();
        return;
    }
    std::vector<ph::DynamicBody> bodies;
    for (const ph::DynamicBodyId id : world.Ids()) bodies.push_back(world.Get(id));
    ph::DynamicWorld next;
    std::string error;
    next.Configure(core::DynamicSettingsOf(settings), error);
    for (ph::DynamicBody& body : bodies) {
        body.friction = friction;
        body.bounce = bounce;
        std::string refused;
        // The low 16 bits of an id hold the slot number counted from 1, so 0x00020003 leads to
        // slots[2]. An id of 0 is a refusal, and that body is left out.
        const ph::DynamicBodyId id = next.Add(body, refused);
        if (id == 0) continue;
        // Adding starts a body awake and unsupported; this one goes on where it
        // was, its rest counter and sleep included.
        ph::DynamicBody& stored = next.slots[(id & 0xFFFFu) - 1u].body;
        stored.stillSteps = body.stillSteps;
        stored.onGround = body.onGround;
        stored.asleep = body.asleep;
    }
    world = std::move(next);
}

void PhysicsLab::Close() {
    if (target.id != 0) core::ReleaseRenderTexture(target, 0);
}

}  // namespace quorin::editor
