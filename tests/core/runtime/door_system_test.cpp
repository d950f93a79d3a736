/*
 * Checks doors from the hinge matrix up to the saved bytes, on scenes built in memory where one
 * shared panel is the leaf of the synced doors. A test fills a Scene and passes it to Sync, which
 * builds the door list, then drives the doors with SetOpen, Interact or Force. SetOpen and
 * Interact choose a target that Step turns the leaf towards, while Force moves the leaf at once.
 * Sync has to run before a door can be found, because doors are looked up by the id of their scene
 * object.
 */
#include "core/runtime/door_system.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/foundation/canonical_writer.h"
#include "core/gpu_assets/collider_triangles.h"
#include "core/physics/shapes/collider_build.h"

namespace quorin::core {
namespace {

using physics::Triangle;
using physics::Vec3;

// A panel 1 m wide along +x from the hinge line at the origin, 2 m tall.
const std::vector<Triangle> kPanel = {
    {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}},
    {{0, 0, 0}, {1, 2, 0}, {0, 2, 0}},
};

Matrix Translation(float x, float y, float z) {
    return Matrix{1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

SceneObject DoorObject(int id, float x, SceneDoor door) {
    SceneObject o;
    o.id = id;
    o.asset = "porta";
    o.x = x;
    o.door = door;
    return o;
}

// An unchanged reset with a new revision carries door state over, while a new reset starts again
// from the scene. The panel callback returns a reference, so it must name something that outlives
// the callback.
void SyncWith(DoorSystem& doors, const Scene& scene, std::uint64_t reset, std::uint64_t revision) {
    doors.Sync(
        scene, reset, revision, 0,
        [](const SceneObject&) -> const std::vector<Triangle>& { return kPanel; },
        [](const SceneObject& o) { return Translation(o.x, o.y, o.z); });
}

physics::Body WalkerBody() {
    physics::Body b;
    b.radius = 0.2f;
    b.height = 1.8f;
    return b;
}

// Rotation is taken about the pivot, not the origin: with the pivot at x = 1, the point x = 2 is 1
// m out and lands at (1, 0, -1) after 90 degrees.
TEST(DoorHinge, TurnsAboutThePivotInMetres) {
    SceneDoor d;
    d.pivot_x = 1.0f;
    const auto zero = DoorSystem::Hinge(d, 0.0f);
    const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(zero, identity);

    const auto quarter = DoorSystem::Hinge(d, 90.0f);
    const Vec3 pivot = physics::TransformPoint(quarter, {1, 0, 0});
    EXPECT_NEAR(pivot.x, 1.0f, 1e-6f);
    EXPECT_NEAR(pivot.z, 0.0f, 1e-6f);
    // A positive angle turns +x toward -z.
    const Vec3 tip = physics::TransformPoint(quarter, {2, 0, 0});
    EXPECT_NEAR(tip.x, 1.0f, 1e-6f);
    EXPECT_NEAR(tip.z, -1.0f, 1e-6f);
    EXPECT_EQ(quarter[1], 0.0f);
    EXPECT_EQ(quarter[5], 1.0f);

    // On a leaf scaled 2 x along x, the pivot is still 1 m from the origin.
    DoorSystem::Door leaf;
    leaf.door = d;
    leaf.scale = {2.0f, 1.0f, 1.0f};
    leaf.base = MatrixColumns(Matrix{2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    for (float angle : {0.0f, 30.0f, 90.0f, -120.0f}) {
        // Local x = 0.5 becomes 1 m after the scale, which is the pivot itself, so no angle may
        // move it. If the pivot were scaled too, it would lie at 2 m and a 90 degree turn would
        // carry this point to (2, 0, 1).
        const Vec3 p = physics::TransformPoint(DoorSystem::LeafPose(leaf, angle), {0.5f, 0, 0});
        EXPECT_NEAR(p.x, 1.0f, 1e-5f) << angle;
        EXPECT_NEAR(p.z, 0.0f, 1e-5f) << angle;
    }
}

// At 90 degrees per second a 0.5 s step turns 45 degrees, which is exact in floating point, so no
// tolerance is needed. The leaf is open after two steps, waits 3.0 / 0.5 = 6 steps and needs two
// more to shut.
TEST(DoorStep, OpensWaitsForTheDelayThenCloses) {
    const struct {
        float delay;
        int stepsUntilClosed;  // -1: stays open
    } cases[] = {{3.0f, 2 + 6 + 2}, {0.0f, -1}};
    for (const auto& c : cases) {
        SceneDoor d;
        d.speed = 90.0f;
        d.auto_close = c.delay;
        Scene scene;
        scene.objects.push_back(DoorObject(4, 0, d));
        DoorSystem doors;
        SyncWith(doors, scene, 0, 1);
        std::string error;
        ASSERT_TRUE(doors.SetOpen(4, true, error));
        std::vector<float> angles;
        for (int i = 0; i < 12; ++i) {
            doors.Step(0.5f);
            angles.push_back(doors.Find(4)->angle);
        }
        EXPECT_EQ(angles[0], 45.0f);
        EXPECT_EQ(angles[1], 90.0f);
        if (c.stepsUntilClosed < 0) {
            // A delay of 0 switches automatic closing off; it does not mean closing at once.
            EXPECT_EQ(angles.back(), 90.0f);
            EXPECT_TRUE(doors.Find(4)->open);
        } else {
            EXPECT_EQ(angles[7], 90.0f);  // six steps of 0.5 s at the opening angle
            EXPECT_EQ(angles[8], 45.0f);
            EXPECT_EQ(angles[9], 0.0f);
            EXPECT_FALSE(doors.Find(4)->open);
        }
    }
}

// A blocked leaf keeps its angle for that step, and the direction decides its target: a closing
// door flips back to open, an opening one just waits. Walkers last for a single Step, so they have
// to be noted again before the next.
TEST(DoorStep, WalkerStopsAnOpeningLeafAndReopensAClosingOne) {
    SceneDoor d;
    d.speed = 90.0f;
    Scene scene;
    scene.objects.push_back(DoorObject(7, 0, d));
    DoorSystem doors;
    SyncWith(doors, scene, 0, 1);
    DoorSystem::Door* door = doors.Mutable(7);
    door->angle = 45.0f;

    // Closing: the leaf would reach the walker standing near the closed line.
    door->open = false;
    // The step would take the leaf from 45 to 0 degrees, onto the line z = 0. The walker's centre
    // is 0.05 m from that line and its radius is 0.2 m, so they would overlap.
    doors.NoteWalker({0.7f, 0.0f, -0.05f}, WalkerBody());
    doors.Step(0.5f);
    EXPECT_TRUE(door->blocked);
    EXPECT_TRUE(door->open);
    EXPECT_EQ(door->angle, 45.0f);
    EXPECT_TRUE(doors.walkers.empty());
    doors.Step(0.5f);  // the walker is forgotten: the leaf opens on
    EXPECT_FALSE(door->blocked);
    EXPECT_EQ(door->angle, 90.0f);

    // Opening toward a walker: it only waits.
    door->angle = 45.0f;
    doors.NoteWalker({0.05f, 0.0f, -0.7f}, WalkerBody());
    doors.Step(0.5f);
    EXPECT_TRUE(door->blocked);
    EXPECT_TRUE(door->open);
    EXPECT_EQ(door->angle, 45.0f);
}

// The allowed range lies between 0 and open_angle whatever its sign, here -90 to 0. Restore brings
// a saved angle into that range rather than refusing it: 30 becomes 0 and -120 becomes -90.
TEST(DoorStep, NegativeAngleTurnsTheOtherWayAndClampsInRange) {
    SceneDoor d;
    d.open_angle = -90.0f;
    d.speed = 90.0f;
    Scene scene;
    scene.objects.push_back(DoorObject(2, 0, d));
    DoorSystem doors;
    SyncWith(doors, scene, 0, 1);
    ASSERT_TRUE(doors.Force(2, false));
    std::string error;
    ASSERT_TRUE(doors.SetOpen(2, true, error));
    doors.Step(0.5f);
    EXPECT_EQ(doors.Find(2)->angle, -45.0f);
    const Vec3 tip =
        physics::TransformPoint(DoorSystem::LeafPose(*doors.Find(2), -90.0f), {1, 0, 0});
    EXPECT_NEAR(tip.z, 1.0f, 1e-6f);  // toward +z

    const struct {
        float saved;
        float restored;
    } cases[] = {{30.0f, 0.0f},
                 {-120.0f, -90.0f},
                 {-60.0f, -60.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    // A NaN compares false against both bounds, so an ordinary clamp would let it through; the
    // last case demands that it ends as 0, the closed angle.
    for (const auto& c : cases) {
        DoorSystem::Door saved;
        saved.id = 2;
        saved.angle = c.saved;
        ASSERT_TRUE(doors.Restore(saved));
        EXPECT_EQ(doors.Find(2)->angle, c.restored);
    }
    DoorSystem::Door other;
    other.id = 3;
    EXPECT_FALSE(doors.Restore(other));
}

// Reset and revision decide how much Sync keeps. With the reset unchanged, the open flag and the
// runtime lock survive a new revision; with a new reset the door starts closed as the scene says;
// with both unchanged the list is left alone.
TEST(DoorSync, SameMapKeepsStateNewMapStartsAfresh) {
    SceneDoor d;
    d.start_open = false;
    Scene scene;
    scene.objects.push_back(DoorObject(9, 0, d));
    scene.objects.push_back(DoorObject(3, 5, d));
    DoorSystem doors;
    SyncWith(doors, scene, 1, 1);
    ASSERT_EQ(doors.doors.size(), 2u);
    EXPECT_EQ(doors.doors[0].id, 3);  // ascending id
    ASSERT_TRUE(doors.Force(9, true));
    doors.Mutable(9)->locked = true;  // runtime lock

    scene.objects[0].door->open_angle = 60.0f;  // a narrower door, same map
    SyncWith(doors, scene, 1, 2);
    EXPECT_TRUE(doors.Find(9)->open);
    // The door stood at 90, beyond the new limit, so Sync pulled it back to 60.
    EXPECT_EQ(doors.Find(9)->angle, 60.0f);
    EXPECT_TRUE(doors.Find(9)->locked);  // the scene's flag did not change

    scene.objects[0].door->locked = true;  // the scene's flag changed: it wins
    doors.Mutable(9)->locked = false;
    SyncWith(doors, scene, 1, 3);
    EXPECT_TRUE(doors.Find(9)->locked);

    SyncWith(doors, scene, 2, 4);  // a new map
    EXPECT_FALSE(doors.Find(9)->open);
    EXPECT_EQ(doors.Find(9)->angle, 0.0f);

    const auto before = doors.Find(9);
    SyncWith(doors, scene, 2, 4);  // nothing changed: nothing rebuilt
    EXPECT_EQ(doors.Find(9), before);
}

// Interact picks a door by distance and facing, then flips its target. The three hits in the table
// therefore open, close and open the same door, which is why the expected message is worked out
// from the door after each call.
TEST(DoorInteract, ReachFacingLockAndMessages) {
    DoorSystem empty;
    std::string message;
    EXPECT_FALSE(empty.Interact({0, 0, 0}, {1, 0, 0}, message, nullptr));
    EXPECT_EQ(message, "Nenhuma porta ao alcance, na sua frente.");

    SceneDoor d;  // reach 1.5
    Scene scene;
    scene.objects.push_back(DoorObject(5, 0, d));  // leaf centre (0.5, 0)
    DoorSystem doors;
    SyncWith(doors, scene, 0, 1);
    const struct {
        Vec3 origin;
        Vec3 forward;
        bool found;
    } cases[] = {
        {{0.5f, 0, 0.3f}, {0, 0, 1}, true},    // 0.3 m away, facing away
        {{0.5f, 0, 1.0f}, {0, 0, -1}, true},   // 1 m, facing it
        {{0.5f, 0, 1.0f}, {1, 0, 0}, false},   // 1 m, facing aside
        {{0.5f, 0, 1.0f}, {0, 0, 0}, true},    // no facing direction
        {{0.5f, 0, 1.6f}, {0, 0, -1}, false},  // beyond reach
    };
    // No Step runs between the cases, so the leaf stays shut and its centre remains at (0.5, 0)
    // for the distances in the table.
    for (const auto& c : cases) {
        int id = -1;
        const bool opened = doors.Interact(c.origin, c.forward, message, &id);
        EXPECT_EQ(opened, c.found);
        EXPECT_EQ(id, c.found ? 5 : -1);
        if (opened) {
            EXPECT_EQ(message, doors.Find(5)->open ? "Porta aberta." : "Porta fechada.");
        } else {
            EXPECT_EQ(message, "Nenhuma porta ao alcance, na sua frente.");
        }
    }

    doors.Mutable(5)->locked = true;
    int id = 0;
    // A locked door still reports its id although the call returns false, which tells a refusal
    // from finding nothing. The id starts at 0, so the 5 must come from this call.
    EXPECT_FALSE(doors.Interact({0.5f, 0, 0.3f}, {0, 0, 1}, message, &id));
    EXPECT_EQ(message, "A porta esta trancada.");
    EXPECT_EQ(id, 5);
    std::string error;
    EXPECT_FALSE(doors.SetOpen(5, true, error));
    EXPECT_EQ(error, "A porta esta trancada.");
    EXPECT_TRUE(doors.Force(5, true));  // the lock does not hold a forced door
    EXPECT_EQ(doors.Find(5)->angle, 90.0f);
    EXPECT_FALSE(doors.SetOpen(12, true, error));
    EXPECT_EQ(error, "O objeto 12 nao e uma porta.");
    EXPECT_FALSE(doors.SetOpen(-3, true, error));
    EXPECT_EQ(error, "O objeto -3 nao e uma porta.");
}

TEST(DoorPlacement, MatrixLayoutAndOverlay) {
    SceneDoor d;
    Scene scene;
    scene.objects.push_back(DoorObject(1, 3, d));
    DoorSystem doors;
    SyncWith(doors, scene, 0, 1);
    Matrix m;
    ASSERT_TRUE(doors.Placement(1, m));
    EXPECT_EQ(m.m3, 3.0f);  // translation in the fourth float of the first row
    EXPECT_EQ(m.m15, 1.0f);
    EXPECT_FALSE(doors.Placement(2, m));

    // This first call builds the triangles and leaves the dirty flag clear, so the flag seen after
    // Force was raised by Force.
    EXPECT_EQ(doors.Overlay().Triangles().size(), 2u);
    ASSERT_TRUE(doors.Force(1, true));
    EXPECT_TRUE(doors.overlayDirty);
    const auto& leaf = doors.Overlay().Triangles();
    ASSERT_EQ(leaf.size(), 2u);
    EXPECT_FALSE(doors.overlayDirty);
}

// Saved states are a 4-byte count and one record per door: id at offset 0, angle at 4, open at 8,
// open time at 9 and locked at 13, with numbers little-endian. Three doors give 4 + 3 * 14 = 46
// bytes.
TEST(DoorStates, FourteenByteRecordsAndStrictDecoding) {
    SceneDoor d;
    Scene scene;
    for (int id : {1, 2, 3}) scene.objects.push_back(DoorObject(id, float(id) * 3, d));
    DoorSystem doors;
    SyncWith(doors, scene, 0, 1);
    doors.Mutable(2)->angle = 12.5f;
    doors.Mutable(2)->open = true;
    doors.Mutable(2)->openFor = 0.25f;
    doors.Mutable(3)->locked = true;

    std::vector<std::uint8_t> bytes;
    doors.CaptureStates(bytes);
    ASSERT_EQ(bytes.size(), 4u + 3 * 14);
    const std::vector<std::uint8_t> second(bytes.begin() + 18, bytes.begin() + 32);
    const std::uint32_t angle = std::bit_cast<std::uint32_t>(12.5f);
    const std::uint32_t openFor = std::bit_cast<std::uint32_t>(0.25f);
    const std::vector<std::uint8_t> expected = {2,
                                                0,
                                                0,
                                                0,
                                                std::uint8_t(angle),
                                                std::uint8_t(angle >> 8),
                                                std::uint8_t(angle >> 16),
                                                std::uint8_t(angle >> 24),
                                                1,
                                                std::uint8_t(openFor),
                                                std::uint8_t(openFor >> 8),
                                                std::uint8_t(openFor >> 16),
                                                std::uint8_t(openFor >> 24),
                                                0};
    EXPECT_EQ(second, expected);
    EXPECT_EQ(bytes.back(), 1);  // door 3 locked

    std::vector<DoorSystem::Door> decoded;
    std::string error;
    ASSERT_TRUE(DoorSystem::DecodeStates(bytes, decoded, error)) << error;
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(decoded[1].angle, 12.5f);
    EXPECT_TRUE(decoded[1].open);
    EXPECT_EQ(decoded[1].openFor, 0.25f);
    EXPECT_TRUE(decoded[2].locked);
    // Settings, scale and leaf do not travel in the bytes; in a decoded door they hold default
    // values and must not be taken for the scene's.
    EXPECT_EQ(decoded[0].door.open_angle, 90.0f);
    EXPECT_EQ(decoded[0].door.speed, 120.0f);
    EXPECT_EQ(decoded[0].door.radius, 1.5f);
    EXPECT_EQ(decoded[0].scale[0], 1.0f);
    EXPECT_TRUE(decoded[0].leaf.empty());

    DoorSystem none;
    none.CaptureStates(bytes);
    EXPECT_EQ(bytes.size(), 4u);
    decoded.resize(2);
    EXPECT_TRUE(DoorSystem::DecodeStates(bytes, decoded, error));
    EXPECT_TRUE(decoded.empty());

    const std::string truncated = "as portas do snapshot estao truncadas ou trazem bytes a mais";
    const std::string notFinite = "as portas do snapshot trazem um numero que nao e finito";
    std::vector<std::uint8_t> good;
    doors.CaptureStates(good);
    const auto nan = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN());
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    std::vector<Case> cases;
    cases.push_back({"cut", {good.begin(), good.end() - 1}, truncated});
    cases.push_back({"extra", good, truncated});
    cases.back().bytes.push_back(0);
    cases.push_back({"open byte 2", good, truncated});
    cases.back().bytes[4 + 8] = 2;
    cases.push_back({"locked byte 7", good, truncated});
    cases.back().bytes[4 + 14 + 13] = 7;
    cases.push_back({"NaN angle", good, notFinite});
    for (int i = 0; i < 4; ++i) cases.back().bytes[4 + 4 + i] = std::uint8_t(nan >> (8 * i));
    cases.push_back({"infinite open time", good, notFinite});
    // With the high byte last, these four bytes form 0x7f800000, the bit pattern of positive
    // infinity, in the first record's open time at 4 + 9 = 13.
    cases.back().bytes[4 + 9 + 3] = 0x7f;
    cases.back().bytes[4 + 9 + 2] = 0x80;
    cases.back().bytes[4 + 9 + 1] = 0;
    cases.back().bytes[4 + 9] = 0;
    // Read little-endian, the count is 0x000fffff = 1048575, which would need 14680050 bytes of
    // records while none follow.
    cases.push_back({"count with nothing behind it", {0xff, 0xff, 0x0f, 0x00}, truncated});
    cases.push_back({"count above the limit", {0x01, 0x00, 0x10, 0x00}, truncated});
    cases.push_back({"three bytes", {0, 0, 0}, truncated});
    for (const Case& c : cases) {
        // A failed decode must leave the vector empty, so one stale door is put in first. The
        // error is cleared so that an earlier case's text cannot satisfy the check.
        decoded.resize(1);
        error.clear();
        EXPECT_FALSE(DoorSystem::DecodeStates(c.bytes, decoded, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_TRUE(decoded.empty()) << c.what;
    }
}

// With no doors the writer receives nothing at all, not even a zero count. One door gives five
// fields: the count and four values.
TEST(DoorStates, CanonicalSectionOnlyWithDoors) {
    DoorSystem none;
    CanonicalWriter empty;
    none.WriteDeterministicState(empty);
    EXPECT_TRUE(empty.bytes.empty());

    SceneDoor d;
    Scene scene;
    scene.objects.push_back(DoorObject(8, 0, d));
    DoorSystem doors;
    SyncWith(doors, scene, 0, 1);
    CanonicalWriter w;
    w.recordFields = true;
    doors.WriteDeterministicState(w);
    ASSERT_EQ(w.sections.size(), 1u);
    EXPECT_EQ(w.sections[0].name, "portas");
    ASSERT_EQ(w.fields.size(), 5u);
    EXPECT_EQ(w.fields[0].name, "quantidade");
    EXPECT_EQ(w.fields[1].name, "angle");
    EXPECT_EQ(w.fields[4].name, "locked");
}

}  // namespace
}  // namespace quorin::core
