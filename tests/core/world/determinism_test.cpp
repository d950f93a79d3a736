// One match, played the same way again: the same scene and inputs through the
// runtime host must give the same canonical state, the same body capture and
// the same door capture after every tick, whatever the number of scheduler
// threads and in another process.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/canonical_writer.h"
#include "core/foundation/jobs.h"
#include "core/foundation/libm.h"
#include "core/foundation/sha256.h"
#include "core/physics/walker.h"
#include "core/platform/paths.h"
#include "core/platform/program_launch.h"
#include "core/runtime/simulation_host.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"

namespace quorin::core {
namespace {

constexpr int kTicks = 180;
// Has to fall while door A is away from its closed angle, because the test demands a nonzero angle
// on the tick before.
constexpr int kReplaceTick = 70;
constexpr int kRewindTick = 110;
// Door ids stay clear of the boxes, which take 1 to 10, and of the joints, 30 and 31.
constexpr int kDoorA = 20;
constexpr int kDoorB = 21;

SceneObject Box(int id, float x, float y, float z, SceneObject::Body body) {
    SceneObject o;
    o.id = id;
    o.asset = "caixa";
    o.name = "caixa " + std::to_string(id);
    o.x = x;
    o.y = y;
    o.z = z;
    o.body = body;
    return o;
}

// Falling and stacked boxes, two of them hinged, a row of static crates, and
// two doors in the walkers' way.
Scene MatchScene() {
    Scene scene;
    scene.name = "partida";
    int id = 1;
    // Ids 1 to 6. Heights cycle through 0.5, 1.4 and 2.3 while x advances by 1.1, and turn and
    // mass vary, so the boxes don't all fall alike.
    for (int i = 0; i < 6; ++i, ++id) {
        SceneObject o = Box(id, -3.0f + 1.1f * static_cast<float>(i), 0.5f + 0.9f * (i % 3), 2.0f,
                            SceneObject::BodyDynamic);
        o.yaw = 0.3f * static_cast<float>(i);
        o.pitch = 0.1f * static_cast<float>(i % 2);
        o.mass = 1.0f + 0.5f * static_cast<float>(i);
        scene.objects.push_back(o);
    }
    // Ids 7 to 10, at indices 6 to 9 of the object list. PlayMatch moves one of them by index, so
    // the order of these loops matters.
    for (int i = 0; i < 4; ++i, ++id) {
        scene.objects.push_back(
            Box(id, -4.0f + 2.5f * static_cast<float>(i), 0.0f, -3.0f, SceneObject::BodyNone));
    }
    for (int doorId : {kDoorA, kDoorB}) {
        SceneObject leaf =
            Box(doorId, doorId == kDoorA ? 0.0f : 3.0f, 0.0f, 6.0f, SceneObject::BodyNone);
        leaf.scaleX = 1.0f;
        leaf.scaleY = 2.0f;
        leaf.scaleZ = 0.1f;
        SceneDoor door;
        door.pivot_x = -0.5f;
        // Opposite signs make the two leaves swing opposite ways.
        door.open_angle = doorId == kDoorA ? 90.0f : -75.0f;
        door.speed = 150.0f;
        door.auto_close = 0.5f;
        leaf.door = door;
        scene.objects.push_back(leaf);
    }
    SceneJoint hinge;
    hinge.id = 30;
    hinge.type = 1;
    // Box 2 sits at (-1.9, 1.4, 2.0), from -3 + 1.1 and 0.5 + 0.9, which is exactly the anchor
    // below. No second body is set.
    hinge.a = 2;
    hinge.x = -1.9f;
    hinge.y = 1.4f;
    hinge.z = 2.0f;
    hinge.axisX = 1.0f;
    hinge.axisY = 0.0f;
    scene.joints.push_back(hinge);
    SceneJoint weld;
    weld.id = 31;
    weld.type = 0;
    weld.a = 4;
    weld.b = 5;
    // Halfway in x between box 4 at 0.3 and box 5 at 1.4.
    weld.x = 0.85f;
    weld.y = 1.5f;
    weld.z = 2.0f;
    scene.joints.push_back(weld);
    // Above every id in use, so the box added at kReplaceTick gets 40 without a clash.
    scene.nextId = 40;
    return scene;
}

// Two walkers pace back and forth through the doorways; player 1's "abrir"
// swings door A, player 2's "abrir" door B. Every step is also an effect.
class Doorkeeper final : public SimulationModule {
public:
    const char* Name() const override { return "porteiro"; }

    // Runs once per tick: first the door toggles, then the walkers in fixed order, so a door
    // request always precedes the moves of the same tick. Everything here derives from the tick,
    // the inputs and the walkers' last state; wall time or random numbers would break the
    // comparison between runs.
    void FixedUpdate(SimulationContext& context, float dt) override {
        SimulationWorld& world = context.world;
        const int doors[2] = {kDoorA, kDoorB};
        for (std::uint32_t slot = 0; slot < 2; ++slot) {
            const ActionStates& actions = context.Input(context.InSlot(slot));
            const auto found = actions.find("abrir");
            // A slot without the action in its map is normal, as most ticks carry no press.
            if (found == actions.end() || !found->second.pressed) continue;
            const DoorSystem::Door* door = world.Doors().Find(doors[slot]);
            std::string error;
            // The request is the opposite of the door's present state, so each press toggles it.
            if (door != nullptr) world.Doors().SetOpen(doors[slot], !door->open, error);
        }
        const physics::Body body{0.3f, 1.7f, 0.3f, 0.0f};
        for (int i = 0; i < 2; ++i) {
            // Computed from the tick rather than summed up, so no rounding error builds up. The
            // second walker runs one radian ahead. The z direction is the cosine of half the
            // phase, so the first walker turns back near tick 63, where 63 * 0.025 passes a
            // quarter turn.
            const float phase = static_cast<float>(context.tick) * 0.05f + static_cast<float>(i);
            // The project's own sine and cosine stand in for the platform's, whose last bits may
            // differ between systems.
            const physics::Point direction{0.2f * quorin_libm_sinf(phase),
                                           quorin_libm_cosf(phase * 0.5f)};
            walkers_[i] = physics::MoveWalkerLayered(world.Collision(), world.Doors().Overlay(),
                                                     body, walkers_[i], direction, 3.0f, dt, false);
            // Reports the position after the move, so the doors learn where the walker now stands.
            world.Doors().NoteWalker(walkers_[i].position, body);
            // Twelve bytes are the three floats of the position; the copy relies on x, y and z
            // lying side by side.
            std::vector<std::uint8_t> bytes(12);
            std::memcpy(bytes.data(), &walkers_[i].position, 12);
            context.journal->Emit(static_cast<std::uint32_t>(i), "passo", std::move(bytes));
        }
    }

    void WriteDeterministicState(CanonicalWriter& writer) const override {
        for (const physics::Walker& w : walkers_) {
            writer.Floats("andador", {w.position.x, w.position.y, w.position.z, w.fallSpeed});
        }
    }

    std::pair<std::optional<std::vector<std::uint8_t>>, Error> CaptureState() const override {
        std::vector<std::uint8_t> bytes(sizeof walkers_);
        std::memcpy(bytes.data(), walkers_, sizeof walkers_);
        return {bytes, Error{}};
    }
    Error ValidateState(const std::vector<std::uint8_t>&) const override { return {}; }
    Error RestoreState(const std::vector<std::uint8_t>&) override { return {}; }

private:
    // The walkers start on opposite sides of the doors at z = 6: one at z = 3 in line with door A,
    // the other at z = 9 in line with door B.
    physics::Walker walkers_[2] = {{{0.0f, 0.0f, 3.0f}, 0.0f, false},
                                   {{3.0f, 0.0f, 9.0f}, 0.0f, false}};
};

// High half of each byte first, always two characters, so 15 becomes "0f" and equal digests give
// equal text.
std::string Hex(const std::uint8_t* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// What one match leaves behind. The digests are what runs are compared by; the remaining fields
// prove that the match had motion in it, as two frozen runs would agree too.
struct Trace {
    std::vector<std::string> ticks;  // one digest per tick, hexadecimal
    std::vector<std::uint8_t> firstBodies, lastBodies;
    bool doorsMoved = false;
    bool walkerBlockedADoor = false;
    std::size_t bodiesBeforeReplace = 0, bodiesAfterReplace = 0;
    float doorBeforeReplace = 0.0f, doorAfterReplace = 0.0f;  // door A's angle
};

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// Builds clock, world, scheduler and host anew, so no state passes from one match to the next. The
// host gets pointers to the clock and scheduler; declared after them, it is destroyed first.
Trace PlayMatch(std::uint32_t threads) {
    jobs::SchedulerLimits limits;
    limits.computeThreads = threads;
    jobs::Scheduler scheduler(limits);
    ManualClock clock;
    World world(ProjectPaths{});
    world.document.Reset(MatchScene());
    RuntimeHostOptions options;
    options.clock = &clock;
    options.scheduler = &scheduler;
    RuntimeHost host(world, options);
    host.AddSimulationModule(std::make_unique<Doorkeeper>());

    Trace trace;
    ActionState press;
    press.down = press.pressed = true;
    for (int tick = 0; tick < kTicks; ++tick) {
        std::vector<ActionMap> frames(2);
        // Door A is pressed at ticks 5, 28, 51 and so on, door B at 11, 42, 73 and so on; both
        // fall together at tick 166.
        if (tick % 23 == 5) frames[0]["abrir"] = press;
        if (tick % 31 == 11) frames[1]["abrir"] = press;
        if (tick == kReplaceTick) {
            // A streamed window arrives: the same bodies plus a new one, and a
            // crate moved. Moving bodies and swinging doors carry on.
            Scene next = world.document.scene;
            next.objects.push_back(Box(next.nextId++, 1.0f, 3.0f, 2.2f, SceneObject::BodyDynamic));
            // Index 7 is the crate with id 8, which goes from x = -1.5 to -1.0.
            next.objects[7].x += 0.5f;
            world.document.Replace(std::move(next));
        }
        EffectJournal& journal = host.Simulation().Journal();
        // At tick 110 this goes back to 107. The last confirmation, at tick 79, reached 59, so the
        // rewound ticks are still unconfirmed.
        if (tick == kRewindTick) journal.Rewind(static_cast<Tick>(tick - 3));
        if (tick % 40 == 39) journal.ConfirmThrough(static_cast<Tick>(tick - 20));
        host.StepTick(frames);

        // The record is a plain concatenation, so the order of its parts is part of the digest and
        // must be the same in every run.
        std::vector<std::uint8_t> record;
        const DeterministicState state = host.SerializeDeterministicState(false);
        EXPECT_TRUE(state.problem.empty()) << state.problem;
        record.insert(record.end(), state.digest.begin(), state.digest.end());
        std::vector<std::uint8_t> bodies, doors;
        host.Runtime().dynamics->Capture(bodies);
        host.Runtime().doors->CaptureStates(doors);
        Append(record, bodies);
        Append(record, doors);
        // Draining each tick ties an effect to the tick at which it was confirmed. The letters
        // keep confirmed and cancelled entries apart in the record.
        for (const Effect& e : journal.DrainConfirmed()) {
            record.push_back('c');
            Append(record, e.bytes);
        }
        for (const EffectKey& k : journal.DrainCancelled()) {
            record.push_back('x');
            // One byte holds the tick because the match ends before 256.
            record.push_back(static_cast<std::uint8_t>(k.tick));
        }
        const Sha256Digest digest = HashSha256(record.data(), record.size());
        trace.ticks.push_back(Hex(digest.data(), digest.size()));
        if (tick == 0) trace.firstBodies = bodies;
        trace.lastBodies = bodies;
        for (const DoorSystem::Door& d : host.Runtime().doors->doors) {
            if (d.angle != 0.0f) trace.doorsMoved = true;
            if (d.blocked) trace.walkerBlockedADoor = true;
        }
        // Sampled after the step, so the two readings are exactly one tick apart, with the replace
        // between them.
        if (tick == kReplaceTick - 1 || tick == kReplaceTick) {
            const std::size_t count = host.Runtime().dynamics->entries.size();
            const float angle = host.Runtime().doors->Find(kDoorA)->angle;
            (tick == kReplaceTick ? trace.bodiesAfterReplace : trace.bodiesBeforeReplace) = count;
            (tick == kReplaceTick ? trace.doorAfterReplace : trace.doorBeforeReplace) = angle;
        }
    }
    return trace;
}

// One line without breaks, since the parent process reads the child's trace up to the first
// newline.
std::string Joined(const Trace& trace) {
    std::string out;
    for (const std::string& t : trace.ticks) out += t + ",";
    return out;
}

// First tick whose record differs, for a readable failure.
int FirstDifference(const Trace& a, const Trace& b) {
    for (std::size_t i = 0; i < a.ticks.size() && i < b.ticks.size(); ++i) {
        if (a.ticks[i] != b.ticks[i]) return static_cast<int>(i);
    }
    // Reached when the shorter trace matches the start of the longer one: -1 means identical,
    // otherwise the first tick that one of them lacks.
    return a.ticks.size() == b.ticks.size() ? -1 : static_cast<int>(a.ticks.size());
}

}  // namespace

// Run by MatchDeterminism.SameTicksWithOneAndFourThreadsAndInTwoProcesses in a child.
TEST(MatchDeterminism, DISABLED_PrintTrace) {
    std::printf("trace=%s\n", Joined(PlayMatch(4)).c_str());
}

TEST(MatchDeterminism, SameTicksWithOneAndFourThreadsAndInTwoProcesses) {
    const Trace one = PlayMatch(1);
    const Trace four = PlayMatch(4);
    ASSERT_EQ(one.ticks.size(), static_cast<std::size_t>(kTicks));
    // The match is not trivially still: bodies fell, doors swung and met the
    // walkers, and the replace brought a body in while the door swung on.
    EXPECT_NE(one.firstBodies, one.lastBodies);
    EXPECT_TRUE(one.doorsMoved);
    EXPECT_TRUE(one.walkerBlockedADoor);
    EXPECT_EQ(one.bodiesAfterReplace, one.bodiesBeforeReplace + 1);
    EXPECT_NE(one.doorBeforeReplace, 0.0f);
    // At 150 degrees per second one tick of 1/60 s turns the leaf by at most 2.5 degrees; the 0.01
    // allows for rounding. A larger jump means the replace disturbed the swing.
    EXPECT_NEAR(one.doorAfterReplace, one.doorBeforeReplace, 150.0f / 60.0f + 0.01f);
    EXPECT_EQ(FirstDifference(one, four), -1);

    const std::filesystem::path self = platform::ExecutablePath();
    ASSERT_FALSE(self.empty());
    // The disabled test stays out of normal runs, so the flag is needed to start it. The filter
    // limits the child to that test; without it the child would run this one too and launch
    // children of its own. The trace takes 180 * 65 = 11,700 characters, far below the output
    // limit.
    const ProgramRun run = RunProgram(
        self.string(),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=MatchDeterminism.DISABLED_PrintTrace"},
        1 << 20);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0);
    const std::size_t at = run.output.find("trace=");
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = run.output.find('\n', at);
    // Skips the six characters of "trace=". The child plays with four threads, so comparing it
    // with the one-thread match crosses both the thread count and the process.
    EXPECT_EQ(run.output.substr(at + 6, end - at - 6), Joined(one));
}

}  // namespace quorin::core
