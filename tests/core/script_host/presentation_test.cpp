/*
 * Tests the generated box and sphere meshes, the range check on command values and the camera
 * functions reached by id. The mesh tests share one check of winding and vertex attributes. The
 * camera tests call the host function directly with hand-built arguments and a started machine,
 * because the result is a record on that machine's heap, which the fixture copies out and then
 * drops.
 */
#include "core/script_host/presentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/script/script.h"
#include "core/script/world_api.h"

namespace {

namespace qc = quorin::core;
namespace qs = quorin::core::script;

Vector3 Sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Every triangle that has an area faces away from the centre, and every
// vertex is white with zero texture coordinates.
void ExpectOutwardWhite(const qc::Geometry& geometry) {
    // Writing the bound as t + 2 < size keeps an empty mesh from wrapping the unsigned subtraction
    // that size - 2 would need.
    for (std::size_t t = 0; t + 2 < geometry.vertices.size(); t += 3) {
        const qc::Vertex* v = &geometry.vertices[t];
        // The cross product of two edges follows the order of the corners, so reversing a
        // triangle's winding flips its sign and fails the test below.
        Vector3 n = Cross(Sub(v[1].position, v[0].position), Sub(v[2].position, v[0].position));
        // The squared length vanishes when corners coincide, as at the poles of a sphere; the
        // direction would then be rounding noise.
        if (Dot(n, n) < 1e-12f) continue;
        // Both meshes are convex around the origin, so the vector from the origin to the
        // triangle's centre serves as the outward direction.
        Vector3 centre{(v[0].position.x + v[1].position.x + v[2].position.x) / 3.0f,
                       (v[0].position.y + v[1].position.y + v[2].position.y) / 3.0f,
                       (v[0].position.z + v[1].position.z + v[2].position.z) / 3.0f};
        EXPECT_GT(Dot(n, centre), 0.0f) << "triangle " << t / 3;
    }
    for (const qc::Vertex& v : geometry.vertices) {
        // The AND of the four channels is 255 only when each of them is 255.
        EXPECT_EQ(v.color.r & v.color.g & v.color.b & v.color.a, 255);
        EXPECT_EQ(v.texcoord.x, 0.0f);
        EXPECT_EQ(v.texcoord.y, 0.0f);
        EXPECT_EQ(v.sway, 0.0f);
    }
}

TEST(Presentation, UnitBoxHasSixFacesOfSixVerticesWithTheirNormal) {
    qc::Geometry box = qc::UnitBoxGeometry();
    ASSERT_EQ(box.vertices.size(), 36u);
    ExpectOutwardWhite(box);
    for (std::size_t face = 0; face < 6; ++face) {
        const Vector3 n = box.vertices[face * 6].normal;
        // Exact comparison works here because 0, 1 and 0.5 have exact float values.
        EXPECT_EQ(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f);
        for (std::size_t i = 0; i < 6; ++i) {
            const qc::Vertex& v = box.vertices[face * 6 + i];
            EXPECT_EQ(v.normal.x, n.x);
            EXPECT_EQ(v.normal.y, n.y);
            EXPECT_EQ(v.normal.z, n.z);
            EXPECT_EQ(Dot(v.position, n), 0.5f);  // lies on its face
        }
    }
}

TEST(Presentation, UnitSphereCountsAndClosesItsSeam) {
    // A band has two triangles per slice, so the count is rings * slices * 6: 8 * 12 * 6 = 576.
    // Smaller requests are raised to 2 rings and 3 slices, which makes 1 x 1 give 36 and -4 x 5
    // give 2 * 5 * 6 = 60.
    const struct {
        int rings, slices;
        std::size_t vertices;
    } cases[] = {{8, 12, 576}, {1, 1, 36}, {2, 3, 36}, {-4, 5, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rings) + " x " + std::to_string(c.slices));
        qc::Geometry sphere = qc::UnitSphereGeometry(c.rings, c.slices);
        ASSERT_EQ(sphere.vertices.size(), c.vertices);
        ExpectOutwardWhite(sphere);
        for (const qc::Vertex& v : sphere.vertices) {
            EXPECT_NEAR(Dot(v.position, v.position), 1.0f, 1e-5f);
            // On a unit sphere the outward normal equals the position, so the two must match
            // exactly, not just nearly.
            EXPECT_EQ(v.normal.x, v.position.x);
            EXPECT_EQ(v.normal.y, v.position.y);
            EXPECT_EQ(v.normal.z, v.position.z);
        }
    }
    // The last slice of a band ends on the very point its first slice starts from.
    qc::Geometry sphere = qc::UnitSphereGeometry(8, 12);
    // Skipping one band of 12 slices gives 72, so the two vertices compared are 73 and 140.
    // Equality is exact because a full turn computed in floats does not land precisely on angle
    // zero, and a tiny difference would leave a crack in the seam.
    const qc::Vertex& firstStart = sphere.vertices[6 * 12 + 1];        // band 2, slice 0, p10
    const qc::Vertex& lastEnd = sphere.vertices[6 * 12 + 6 * 11 + 2];  // band 2, slice 11, p11
    EXPECT_EQ(firstStart.position.x, lastEnd.position.x);
    EXPECT_EQ(firstStart.position.y, lastEnd.position.y);
    EXPECT_EQ(firstStart.position.z, lastEnd.position.z);
}

TEST(Presentation, CommandValuesStayWithinAMillion) {
    // The next float after a million is 1000000.0625, so the cases pin the limit as inclusive to
    // the last bit.
    const float above = std::nextafter(1000000.0f, 2000000.0f);
    // NaN needs its own case: ordered comparisons with it are false, so a check that merely
    // rejected values above the limit would let it through.
    const struct {
        float value;
        bool allowed;
    } cases[] = {{1000000.0f, true},
                 {-1000000.0f, true},
                 {0.0f, true},
                 {above, false},
                 {-above, false},
                 {std::numeric_limits<float>::quiet_NaN(), false},
                 {std::numeric_limits<float>::infinity(), false}};
    for (const auto& c : cases) EXPECT_EQ(qc::CommandValueAllowed(c.value), c.allowed) << c.value;
}

class Camera : public ::testing::Test {
protected:
    void SetUp() override {
        qs::Diagnostics diagnostics;
        qs::SourceFile file;
        file.name = "t.qsl";
        file.text = "modulo T\n";
        ASSERT_TRUE(qs::Build({file}, diagnostics, program, &qc::WorldApi()))
            << diagnostics.Describe();
        vm = std::make_unique<qs::Vm>(program);
        ASSERT_TRUE(vm->Start());
    }

    // The camera record's four fields, or an empty list after a failure.
    std::vector<qs::Value> Call(std::uint32_t id, std::vector<qs::Value> args) {
        qs::HostCall call;
        call.vm = vm.get();
        call.function = id;
        // The pointer refers to the by-value parameter, which lives until Call returns.
        call.args = args.data();
        call.count = static_cast<std::int32_t>(args.size());
        // Clearing the old fault ensures that a message read after a failed call belongs to that
        // call.
        vm->fault = {};
        if (!qc::ScriptCamera(call, scene)) return {};
        EXPECT_EQ(call.result.kind, qs::Kind::Record);
        // The fields are copied out before the Drop below gives up the result's hold on the
        // record.
        std::vector<qs::Value> fields =
            vm->heap.objects[static_cast<std::size_t>(call.result.ref)].items;
        vm->heap.Drop(call.result);
        return fields;
    }

    static qs::Value V3(float x, float y, float z) {
        return qs::Value::Vector(qs::Kind::Vetor3, x, y, z);
    }
    static void ExpectNear(const qs::Value& v, float x, float y, float z) {
        EXPECT_NEAR(v.vec[0], x, 1e-5f);
        EXPECT_NEAR(v.vec[1], y, 1e-5f);
        EXPECT_NEAR(v.vec[2], z, 1e-5f);
    }

    // Declared before vm, so the machine built from it is destroyed first.
    qs::Program program;
    std::unique_ptr<qs::Vm> vm;
    qc::Scene scene;
};

TEST_F(Camera, OrbitBehindAndFreeRecords) {
    // Target, distance 10, height 5 and angle 0 put the eye at (10 * sin 0, 5, 10 * cos 0) = (0,
    // 5, 10). The record then holds the target, the up vector and one real.
    auto orbit =
        Call(500, {V3(0, 0, 0), qs::Value::RealOf(10), qs::Value::RealOf(5), qs::Value::RealOf(0)});
    ASSERT_EQ(orbit.size(), 4u);
    ExpectNear(orbit[0], 0, 5, 10);
    ExpectNear(orbit[1], 0, 0, 0);
    ExpectNear(orbit[2], 0, 1, 0);
    EXPECT_EQ(orbit[3].real, 60.0f);
    // A quarter turn moves the distance from z to x, giving (10, 5, 0).
    auto quarter = Call(500, {V3(0, 0, 0), qs::Value::RealOf(10), qs::Value::RealOf(5),
                              qs::Value::RealOf(1.5707964f)});
    ASSERT_EQ(quarter.size(), 4u);
    ExpectNear(quarter[0], 10, 5, 0);

    // Two objects carry id 9; a result near x = 1 instead of 50 shows that the later one is
    // followed.
    qc::SceneObject decoy;
    decoy.id = 9;
    decoy.x = 50.0f;
    qc::SceneObject followed;
    followed.id = 9;
    followed.x = 1.0f;
    followed.z = 2.0f;
    followed.yaw = 3.14159265f / 2.0f;  // giro_y 90
    scene.objects = {decoy, followed};
    auto behind = Call(
        501, {qs::Value::Handle(qs::Kind::Objeto, 9), qs::Value::RealOf(4), qs::Value::RealOf(2)});
    ASSERT_EQ(behind.size(), 4u);
    // At a yaw of 90 degrees the object faces +x, so 4 behind and 2 up from (1, 0, 2) is (1 - 4,
    // 2, 2).
    ExpectNear(behind[0], -3, 2, 2);
    ExpectNear(behind[1], 1, 0, 2);
    EXPECT_EQ(behind[3].real, 60.0f);

    EXPECT_TRUE(Call(501, {qs::Value::Handle(qs::Kind::Objeto, 42), qs::Value::RealOf(4),
                           qs::Value::RealOf(2)})
                    .empty());
    EXPECT_EQ(vm->fault.message, "o objeto 42 nao esta no mapa");

    // Position and target pass through unchanged; the up vector is filled in.
    auto free = Call(502, {V3(1, 2, 3), V3(4, 5, 6)});
    ASSERT_EQ(free.size(), 4u);
    ExpectNear(free[0], 1, 2, 3);
    ExpectNear(free[1], 4, 5, 6);
    ExpectNear(free[2], 0, 1, 0);
}

}  // namespace
