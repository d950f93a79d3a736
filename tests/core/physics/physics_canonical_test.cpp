/*
 * Pins down the deterministic state a DynamicWorld writes through a CanonicalWriter: the settings
 * digest, then the counts of hulls, bodies, contacts and joints, each followed by its entries.
 * With `recordFields` set before the write, the writer also keeps named fields, which the helpers
 * turn into text or names; the byte comparisons use a plain writer. A changed field name, order or
 * default breaks the pinned text.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/foundation/canonical_writer.h"
#include "core/physics/dynamic_world.h"
#include "tests/core/physics/sample_world.h"

namespace physics = quorin::core::physics;
using physics::DynamicWorld;
using quorin::core::CanonicalWriter;

namespace {

// "entity:name=text" per field, one a line; the entity is left out before the first.
std::string Dump(const DynamicWorld& world) {
    // The writer reports trouble in `error` instead of stopping, so the helper checks it before
    // the text is used.
    CanonicalWriter writer;
    writer.recordFields = true;
    world.WriteDeterministicState(writer);
    EXPECT_EQ(writer.error, "");
    std::string text;
    for (const auto& field : writer.fields) {
        if (field.hasEntity) text += std::to_string(field.entity) + ":";
        text += field.name + "=" + field.text + "\n";
    }
    return text;
}

// Gives the field names in the order written, repeats included, so a test can count entries by a
// name.
std::vector<std::string> Names(const DynamicWorld& world) {
    CanonicalWriter writer;
    writer.recordFields = true;
    world.WriteDeterministicState(writer);
    std::vector<std::string> names;
    for (const auto& field : writer.fields) names.push_back(field.name);
    return names;
}

}  // namespace

TEST(PhysicsCanonical, EmptyWorldWritesOnlyTheCounts) {
    DynamicWorld world;
    EXPECT_EQ(Names(world),
              (std::vector<std::string>{"config", "convexos", "corpos", "contatos", "juntas"}));
    CanonicalWriter writer;
    writer.recordFields = true;
    world.WriteDeterministicState(writer);
    // The first field holds the digest of the settings, so worlds that differ only in a setting
    // that enters the digest write different states.
    EXPECT_EQ(writer.fields[0].value, world.settings.Digest());
}

TEST(PhysicsCanonical, SmallWorldTextIsPinned) {
    DynamicWorld world;
    std::string error;
    physics::DynamicBody box;
    box.shape = physics::DynamicShape::Box;
    box.half = {0.5f, 0.5f, 0.5f};
    box.position = {0.0f, 0.5f, 0.0f};
    const auto id = world.Add(box, error);
    physics::Joint joint;
    ASSERT_TRUE(
        world.MakeJoint(physics::JointType::Hinge, id, 0, {0, 1, 0}, {1, 0, 0}, joint, error));
    ASSERT_NE(world.AddJoint(joint, error), 0u) << error;
    // The contact is put in by hand, so its values are exact and do not depend on a simulation
    // step.
    DynamicWorld::Cached ground;
    ground.a = 0;
    ground.b = physics::StaticWorldSlot;
    ground.normal = {0.0f, -1.0f, 0.0f};
    ground.count = 1;
    // The first point is relative to the body and the second is in the world: the box centre is at
    // y = 0.5, so -0.5 there is 0 on the ground. Then come the normal impulse, the two tangent
    // impulses and the feature, as the pinned text shows.
    ground.points[0] = {{0.5f, -0.5f, 0.5f}, {0.5f, 0.0f, 0.5f}, 0.125f, 0.0f, 0.0f, 3};
    ground.points[1].normalImpulse = 9.0f;  // held but unused: not written
    world.contacts.push_back(ground);
    // Fields carry the last entity named until the next one, so the counts after a
    // body or a contact show it too.
    const char* const pinned = R"(config=1533172810644036984
convexos=0
corpos=1
65537:forma=1
65537:meia.x=0.5 (0x1p-1)
65537:meia.y=0.5 (0x1p-1)
65537:meia.z=0.5 (0x1p-1)
65537:convexo=0
65537:partes=0
65537:movimento=0
65537:massa=1 (0x1p+0)
65537:quique=0.200000003 (0x1.99999ap-3)
65537:atrito=0.5 (0x1p-1)
65537:semGiro=false
65537:camada=1
65537:colideCom=4294967295
65537:colideComMundo=true
65537:sensor=false
65537:em.x=0 (0x0p+0)
65537:em.y=0.5 (0x1p-1)
65537:em.z=0 (0x0p+0)
65537:q.x=0 (0x0p+0)
65537:q.y=0 (0x0p+0)
65537:q.z=0 (0x0p+0)
65537:q.w=1 (0x1p+0)
65537:v.x=0 (0x0p+0)
65537:v.y=0 (0x0p+0)
65537:v.z=0 (0x0p+0)
65537:w.x=0 (0x0p+0)
65537:w.y=0 (0x0p+0)
65537:w.z=0 (0x0p+0)
65537:forca.x=0 (0x0p+0)
65537:forca.y=0 (0x0p+0)
65537:forca.z=0 (0x0p+0)
65537:torque.x=0 (0x0p+0)
65537:torque.y=0 (0x0p+0)
65537:torque.z=0 (0x0p+0)
65537:chao=false
65537:dorme=false
65537:parado=0
65537:contatos=1
0:a=0
0:b=4294967295
0:parteA=0
0:parteB=0
0:feicao=0
0:n.x=0 (0x0p+0)
0:n.y=-1 (-0x1p+0)
0:n.z=0 (0x0p+0)
0:pontos=1
0:pa.x=0.5 (0x1p-1)
0:pa.y=-0.5 (-0x1p-1)
0:pa.z=0.5 (0x1p-1)
0:pb.x=0.5 (0x1p-1)
0:pb.y=0 (0x0p+0)
0:pb.z=0.5 (0x1p-1)
0:impulso.n=0.125 (0x1p-3)
0:impulso.t1=0 (0x0p+0)
0:impulso.t2=0 (0x0p+0)
0:ponto.feicao=3
0:juntas=1
65537:tipo=1
65537:a=65537
65537:b=0
65537:ancoraA.x=0 (0x0p+0)
65537:ancoraA.y=0.5 (0x1p-1)
65537:ancoraA.z=0 (0x0p+0)
65537:ancoraB.x=0 (0x0p+0)
65537:ancoraB.y=1 (0x1p+0)
65537:ancoraB.z=0 (0x0p+0)
65537:eixoA.x=1 (0x1p+0)
65537:eixoA.y=0 (0x0p+0)
65537:eixoA.z=0 (0x0p+0)
65537:eixoB.x=1 (0x1p+0)
65537:eixoB.y=0 (0x0p+0)
65537:eixoB.z=0 (0x0p+0)
65537:rel.x=-0 (-0x0p+0)
65537:rel.y=-0 (-0x0p+0)
65537:rel.z=-0 (-0x0p+0)
65537:rel.w=1 (0x1p+0)
65537:limitada=false
65537:inferior=0 (0x0p+0)
65537:superior=0 (0x0p+0)
65537:motor=false
65537:motor.v=0 (0x0p+0)
65537:motor.f=0 (0x0p+0)
65537:colideUnidos=false
65537:impulso.l.x=0 (0x0p+0)
65537:impulso.l.y=0 (0x0p+0)
65537:impulso.l.z=0 (0x0p+0)
65537:impulso.a.x=0 (0x0p+0)
65537:impulso.a.y=0 (0x0p+0)
65537:impulso.a.z=0 (0x0p+0)
65537:impulso.limite=0 (0x0p+0)
65537:impulso.motor=0 (0x0p+0)
)";
    // Floats are written in decimal and in hexadecimal, so a change in the last bit shows. The
    // sign of zero counts too: the joint's `rel.x` must be -0. The entity 65537 is 0x00010001, the
    // first slot in its first generation, and the body and the joint share that number because
    // each list numbers its own slots.
    EXPECT_EQ(Dump(world), pinned);
}

TEST(PhysicsCanonical, TwoRunsWriteTheSameBytes) {
    DynamicWorld first, second;
    sample::BuildSampleWorld(first);
    sample::BuildSampleWorld(second);
    CanonicalWriter a, b;
    first.WriteDeterministicState(a);
    second.WriteDeterministicState(b);
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(a.bytes, b.bytes);
    // The sample's contacts hold 2, 1 and 1 used points of four records each.
    std::size_t groups = 0;
    // A comparison adds 1 when true, and `pa.x` is written once per used contact point, so the sum
    // counts points: 2 + 1 + 1 = 4.
    for (const std::string& name : Names(first)) groups += name == "pa.x";
    EXPECT_EQ(groups, 4u);
}

TEST(PhysicsCanonical, AReusedSlotChangesTheEntity) {
    DynamicWorld first, second;
    std::string error;
    first.Add(physics::DynamicBody{}, error);
    // Adding, removing and adding again leaves the second world with an equal body in the same
    // slot but a later generation.
    second.Remove(second.Add(physics::DynamicBody{}, error));
    second.Add(physics::DynamicBody{}, error);
    CanonicalWriter a, b;
    first.WriteDeterministicState(a);
    second.WriteDeterministicState(b);
    EXPECT_NE(a.bytes, b.bytes);
    // Equal sizes show that both worlds wrote the same set of fields, so the difference lies in
    // the values and not in a missing or extra record.
    EXPECT_EQ(a.bytes.size(), b.bytes.size());
}

TEST(PhysicsCanonical, NaNIsRefusedByTheWriter) {
    DynamicWorld world;
    std::string error;
    world.Add(physics::DynamicBody{}, error);
    // The value is set directly in the slot, after Add has accepted the body, so it is the writer
    // that meets the NaN.
    world.slots[0].body.velocity.y = std::numeric_limits<float>::quiet_NaN();
    CanonicalWriter writer;
    world.WriteDeterministicState(writer);
    // The error has to name the field, so that a bad value can be traced to where it sits in the
    // state.
    EXPECT_NE(writer.error.find("v.y"), std::string::npos) << writer.error;
}
