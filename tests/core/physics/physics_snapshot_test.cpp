/*
 * Checks the byte record that DynamicWorld::Save writes and Load reads: its layout, a round trip,
 * and the refusal of cut or altered records. SampleBytes saves a prepared world, Walk finds where
 * each list and entry of that record starts, and the tests then change single fields at those
 * offsets. Load has to be all or nothing, so the refusal tests keep one world with a body in it
 * through all their attempts and compare its saved bytes before and after. A change to the format
 * must be carried into the entry sizes and offsets written out here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "core/physics/dynamic_world.h"
#include "tests/core/physics/sample_world.h"

namespace physics = quorin::core::physics;
using Bytes = std::vector<std::uint8_t>;
using physics::DynamicWorld;

namespace {

// Where each list of a record starts, found by walking the record with the
// entry sizes of the format.
struct Layout {
    std::size_t hullCount = 0, slotCount = 0, freeCount = 0, orderCount = 0, contactCount = 0,
                touchCount = 0, endedCount = 0, jointCount = 0, freeJointCount = 0;
    // Byte offsets of the single entries, in record order. Dead slots and dead joints have entries
    // too, so an index here is also the slot or joint index.
    std::vector<std::size_t> slots, contacts, joints;
};

// Copied with memcpy because fields follow one another without alignment; the first list already
// starts at byte 70. The offset is not checked, so it must lie inside the record.
std::uint32_t U32At(const Bytes& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

void PutF32(Bytes& b, std::size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }

// Each list is a 32-bit count followed by its entries, so a list's start is known only after the
// ones before it have been walked. The order of the blocks below is the order of the record.
Layout Walk(const Bytes& b) {
    Layout l;
    // The fixed part (the magic, two version numbers and the settings) ends here, and the hull
    // count follows.
    std::size_t at = 70;
    l.hullCount = at;
    const std::uint32_t hulls = U32At(b, at);
    at += 4;
    // A hull is its vertex count and then three floats a vertex: with 8 vertices it takes 4 + 96 =
    // 100 bytes.
    for (std::uint32_t h = 0; h < hulls; ++h) at += 4 + 12 * U32At(b, at);
    l.slotCount = at;
    const std::uint32_t slots = U32At(b, at);
    at += 4;
    for (std::uint32_t s = 0; s < slots; ++s) {
        l.slots.push_back(at);
        // A slot takes 202 bytes plus 45 for each part of a compound, and its part count lies 20
        // bytes in. Two parts make 292 bytes, so slots cannot be found by multiplying an index.
        at += 202 + 45 * U32At(b, at + 20);
    }
    l.freeCount = at;
    at += 4 + 4 * U32At(b, at);
    l.orderCount = at;
    at += 4 + 4 * U32At(b, at);
    l.contactCount = at;
    const std::uint32_t contacts = U32At(b, at);
    at += 4;
    for (std::uint32_t c = 0; c < contacts; ++c, at += 196) l.contacts.push_back(at);
    l.touchCount = at;
    at += 4 + 32 * U32At(b, at);
    l.endedCount = at;
    at += 4 + 32 * U32At(b, at);
    l.jointCount = at;
    const std::uint32_t joints = U32At(b, at);
    at += 4;
    for (std::uint32_t j = 0; j < joints; ++j, at += 127) l.joints.push_back(at);
    l.freeJointCount = at;
    at += 4 + 4 * U32At(b, at);
    // A wrong entry size would shift whatever follows it, and the corruption tests would then
    // damage other fields than they name. Ending exactly at the last byte guards against that.
    EXPECT_EQ(at, b.size()) << "the walk covers the whole record";
    return l;
}

Bytes SampleBytes() {
    DynamicWorld world;
    sample::BuildSampleWorld(world);
    Bytes bytes;
    world.Save(bytes);
    return bytes;
}

}  // namespace

TEST(PhysicsSnapshot, EmptyWorldRecord) {
    DynamicWorld world;
    Bytes bytes;
    world.Save(bytes);
    // 70 fixed bytes and nine empty lists of one 4-byte count each: 70 + 9 * 4 = 106. The loop
    // below finds those 36 bytes all zero.
    ASSERT_EQ(bytes.size(), 106u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "QUORINDY");
    EXPECT_EQ(U32At(bytes, 8), 2u);
    EXPECT_EQ(U32At(bytes, 12), 4u);
    float gravity;
    std::memcpy(&gravity, bytes.data() + 16, 4);
    EXPECT_EQ(gravity, 20.0f);
    EXPECT_EQ(bytes[68], 0);
    EXPECT_EQ(bytes[69], 3);
    for (std::size_t at = 70; at < 106; ++at) EXPECT_EQ(bytes[at], 0) << at;
    DynamicWorld loaded;
    std::string error;
    EXPECT_TRUE(loaded.Load(bytes, error)) << error;
}

TEST(PhysicsSnapshot, RoundTripKeepsEveryByteAndEveryId) {
    DynamicWorld world;
    const sample::SampleIds ids = sample::BuildSampleWorld(world);
    Bytes first;
    world.Save(first);
    const Layout layout = Walk(first);
    // Six slots for five live bodies and three joints for two live ones: removed entries stay in
    // the record, since their generations and places in the free lists decide the ids given out
    // later.
    EXPECT_EQ(layout.slots.size(), 6u);
    EXPECT_EQ(layout.joints.size(), 3u);

    DynamicWorld loaded;
    std::string error;
    loaded.Add(physics::DynamicBody{}, error);  // something to replace
    ASSERT_TRUE(loaded.Load(first, error)) << error;
    EXPECT_EQ(error, "");
    Bytes second;
    loaded.Save(second);
    // Equal bytes cover whatever Save writes; the checks after this look at the loaded world
    // itself, which would also show a field that both Save and Load leave out.
    EXPECT_EQ(second, first);

    EXPECT_EQ(loaded.Ids(), world.Ids());
    EXPECT_EQ(loaded.JointIds(), world.JointIds());
    EXPECT_EQ(loaded.liveBodies, 5u);
    EXPECT_EQ(loaded.liveJoints, 2u);
    EXPECT_EQ(loaded.hullDigests, world.hullDigests);
    EXPECT_EQ(loaded.noCollide, world.noCollide);
    EXPECT_EQ(loaded.settings.Digest(), world.settings.Digest());
    EXPECT_FALSE(loaded.Valid(ids.removed));
    EXPECT_EQ(loaded.Get(ids.capsule).friction, 0.9f);
    EXPECT_EQ(loaded.GetJoint(ids.hinge).motorMaxForce, 30.0f);
    EXPECT_EQ(loaded.freeSlots, world.freeSlots);
    EXPECT_EQ(loaded.freeJoints, world.freeJoints);
    // The reused slot comes back under the same generation.
    std::string addError;
    // Both worlds must take the same free slot and give the same id. This adds a body to each of
    // them, so it has to stay after the comparisons.
    EXPECT_EQ(loaded.Add(physics::DynamicBody{}, addError),
              world.Add(physics::DynamicBody{}, addError));
}

TEST(PhysicsSnapshot, EveryTruncationIsRefusedAndChangesNothing) {
    const Bytes good = SampleBytes();
    DynamicWorld world;
    std::string error;
    const auto keep = world.Add(physics::DynamicBody{}, error);
    Bytes before;
    world.Save(before);
    // Cuts the record at each length from 0 to one byte short, so the end falls once inside each
    // field. The same world takes all the attempts, and a trace left by any of them would show in
    // the bytes compared afterwards.
    for (std::size_t size = 0; size < good.size(); ++size) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        ASSERT_FALSE(world.Load(cut, error)) << size;
        ASSERT_FALSE(error.empty()) << size;
    }
    Bytes after;
    world.Save(after);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(world.Valid(keep));

    Bytes longer = good;
    longer.push_back(0);
    // The record must be used up exactly: one byte too many is refused like one too few, but with
    // a message of its own.
    EXPECT_FALSE(world.Load(longer, error));
    EXPECT_EQ(error, "O snapshot tem bytes a mais.");
    Bytes cut = good;
    cut.pop_back();
    EXPECT_FALSE(world.Load(cut, error));
    EXPECT_EQ(error, "O snapshot esta truncado.");
}

TEST(PhysicsSnapshot, CorruptRecordsAreRefusedWithTheirReason) {
    const Bytes good = SampleBytes();
    const Layout l = Walk(good);
    // The indices rest on the order in which the sample world adds its bodies; changing that order
    // means changing these.
    const std::size_t ballSlot = l.slots[0], capsuleSlot = l.slots[2], hullSlot = l.slots[3];
    const std::size_t compoundSlot = l.slots[4], deadSlot = l.slots[5];
    const std::size_t slotCount = 6;
    // Offsets inside a slot record (no parts) and inside a joint record.
    const std::size_t live = 0, generation = 1, kind = 3, hullNumber = 16, parts = 20;
    // Comes to 77: the 24 bytes up to the end of the part count, one byte, the position (12), the
    // rotation (16) and two more vectors. It holds only for a slot without parts, as parts are
    // stored from byte 24 on and push the rest back; the cases use it on the ball.
    const std::size_t mass = 24 + 1 + 12 + 16 + 12 + 12;
    // The lower limit also comes to 77, counted from the joint's start. The two body ids lie at 4
    // and 8.
    const std::size_t jointKind = 3, jointB = 8, jointLimitLower = 4 + 8 + 48 + 16 + 1;
    // The message is compared whole, so a case fails when the record is refused for another reason
    // than the one meant, and also when the wording of an error changes.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> corrupt;
        const char* error;
    };
    // Each case damages as little as it can, leaving the rest valid so that the intended check is
    // the one that answers. A count the remaining bytes cannot hold is reported as truncation,
    // whether slightly or hugely too large. The slot lists must agree with the live flags: a live
    // slot belongs in the order once and not in the free list, a dead one not in the order.
    const Case cases[] = {
        {"magic", [](Bytes& b) { b[0] = 'X'; }, "Isto nao e um snapshot da fisica."},
        {"format version 3", [](Bytes& b) { PutU32(b, 8, 3); },
         "O snapshot e de outra versao do formato."},
        {"contract 5", [](Bytes& b) { PutU32(b, 12, 5); },
         "O snapshot e de outro contrato de determinismo."},
        {"gravity 200", [](Bytes& b) { PutF32(b, 16, 200.0f); },
         "A gravidade fora do dominio (de 0.000000 a 100.000000)"},
        {"bounce mix 7", [](Bytes& b) { b[69] = 7; },
         "A regra de combinacao de materiais nao existe"},
        {"hull count beyond the bytes", [&](Bytes& b) { PutU32(b, l.hullCount, 0x3FFFFFu); },
         "O snapshot esta truncado."},
        {"hull count above the cap", [&](Bytes& b) { PutU32(b, l.hullCount, 0xFFFFFFF0u); },
         "O snapshot esta truncado."},
        {"hull vertex out of range", [&](Bytes& b) { PutF32(b, l.hullCount + 8, 500.0f); },
         "Um convexo do snapshot nao vale: Um convexo tem de caber em cem metros (ADR-028)."},
        {"slot count 65535 in a short record", [&](Bytes& b) { PutU32(b, l.slotCount, 65535); },
         "O snapshot esta truncado."},
        {"slot count 65536", [&](Bytes& b) { PutU32(b, l.slotCount, 65536); },
         "O snapshot esta truncado."},
        {"part count 17", [&](Bytes& b) { PutU32(b, compoundSlot + parts, 17); },
         "O snapshot esta truncado."},
        {"live hull body with hull number 0",
         [&](Bytes& b) { PutU32(b, hullSlot + hullNumber, 0); },
         "Um corpo do snapshot nao vale: O convexo do corpo nao foi registrado (AddConvexHull)."},
        {"live sphere without size", [&](Bytes& b) { PutF32(b, ballSlot + 4, 0.001f); },
         "Um corpo do snapshot nao vale: Uma esfera tem raio de 1 cm a 100 m (ADR-028)."},
        {"compound part is a compound", [&](Bytes& b) { b[compoundSlot + 24] = 4; },
         "Um corpo do snapshot nao vale: Uma parte de composicao nao pode ser outra composicao."},
        {"compound part hull 3",
         [&](Bytes& b) {
             // The part must become a hull (kind 3) first, or its hull number would not matter.
             // That number lies 13 bytes into the part.
             b[compoundSlot + 24] = 3;
             PutU32(b, compoundSlot + 24 + 13, 3);
         },
         "Um corpo do snapshot nao vale: O convexo do corpo nao foi registrado (AddConvexHull)."},
        {"unknown shape kind", [&](Bytes& b) { b[capsuleSlot + kind] = 9; },
         "Um corpo do snapshot nao vale: "},
        {"mass NaN", [&](Bytes& b) { PutF32(b, ballSlot + mass, std::nanf("")); },
         "Um corpo do snapshot tem numeros que nao valem."},
        {"mass 0", [&](Bytes& b) { PutF32(b, ballSlot + mass, 0.0f); },
         "Um corpo do snapshot tem numeros que nao valem."},
        {"mass 1e9", [&](Bytes& b) { PutF32(b, ballSlot + mass, 1e9f); },
         "Um corpo do snapshot tem numeros que nao valem."},
        {"friction 2", [&](Bytes& b) { PutF32(b, ballSlot + mass + 8, 2.0f); },
         "Um corpo do snapshot tem numeros que nao valem."},
        {"force infinite",
         [&](Bytes& b) { PutF32(b, ballSlot + mass + 23, std::numeric_limits<float>::infinity()); },
         "Um corpo do snapshot tem numeros que nao valem."},
        {"rotation zero",
         [&](Bytes& b) {
             // All four components go to zero, which leaves a quaternion without a direction. They
             // start at 25 + 12 = 37, after the position.
             for (int i = 0; i < 4; ++i) PutF32(b, ballSlot + 25 + 12 + 4 * i, 0.0f);
         },
         "Um corpo do snapshot tem numeros que nao valem."},
        {"generation 0",
         [&](Bytes& b) { b[deadSlot + generation] = b[deadSlot + generation + 1] = 0; },
         "O snapshot tem uma geracao zero."},
        {"free slot is live", [&](Bytes& b) { PutU32(b, l.freeCount + 4, 0); },
         "As listas de corpos do snapshot nao batem com os corpos vivos."},
        {"free slot out of range", [&](Bytes& b) { PutU32(b, l.freeCount + 4, slotCount); },
         "O snapshot esta truncado."},
        {"free list count above the slots", [&](Bytes& b) { PutU32(b, l.freeCount, 7); },
         "O snapshot esta truncado."},
        {"dead slot made live is missing from the order", [&](Bytes& b) { b[deadSlot + live] = 1; },
         "As listas de corpos do snapshot nao batem com os corpos vivos."},
        {"order names a slot twice",
         [&](Bytes& b) { PutU32(b, l.orderCount + 8, U32At(b, l.orderCount + 4)); },
         "As listas de corpos do snapshot nao batem com os corpos vivos."},
        {"order names a dead slot", [&](Bytes& b) { PutU32(b, l.orderCount + 4, 5); },
         "As listas de corpos do snapshot nao batem com os corpos vivos."},
        {"contact count beyond the bytes", [&](Bytes& b) { PutU32(b, l.contactCount, 1000000); },
         "O snapshot esta truncado."},
        {"contact b equal to the slot count",
         [&](Bytes& b) { PutU32(b, l.contacts[0] + 4, slotCount); },
         "Um manifold do snapshot nao vale."},
        {"contact on a dead slot", [&](Bytes& b) { PutU32(b, l.contacts[0] + 4, 5); },
         "Um manifold do snapshot nao vale."},
        {"contact with five points", [&](Bytes& b) { PutU32(b, l.contacts[0] + 32, 5); },
         "Um manifold do snapshot nao vale."},
        {"contact part beyond the body", [&](Bytes& b) { PutU32(b, l.contacts[2] + 8, 2); },
         "Um manifold do snapshot nao vale."},
        {"contacts out of order", [&](Bytes& b) { PutU32(b, l.contacts[0], 4); },
         "Um manifold do snapshot nao vale."},
        {"touch of a removed body", [&](Bytes& b) { PutU32(b, l.touchCount + 4, 0x00010006u); },
         "Um toque do snapshot nao vale."},
        {"touch count beyond the bytes", [&](Bytes& b) { PutU32(b, l.endedCount, 5000); },
         "O snapshot esta truncado."},
        {"joint kind 3", [&](Bytes& b) { b[l.joints[0] + jointKind] = 3; },
         "Uma junta do snapshot nao vale."},
        {"joint to a missing body", [&](Bytes& b) { PutU32(b, l.joints[0] + jointB, 0x00010006u); },
         "Uma junta do snapshot nao vale."},
        {"joint limits reversed", [&](Bytes& b) { PutF32(b, l.joints[0] + jointLimitLower, 3.0f); },
         "Uma junta do snapshot nao vale."},
        {"joint owned by a kinematic body",
         [&](Bytes& b) { PutU32(b, l.joints[0] + 4, 0x00010002u); },
         "Uma junta do snapshot nao vale."},
        {"joint count 65536", [&](Bytes& b) { PutU32(b, l.jointCount, 65536); },
         "O snapshot esta truncado."},
        {"free joint is live", [&](Bytes& b) { PutU32(b, l.freeJointCount + 4, 0); },
         "A lista de juntas livres do snapshot nao bate com as juntas vivas."},
        {"free joint out of range", [&](Bytes& b) { PutU32(b, l.freeJointCount + 4, 3); },
         "O snapshot esta truncado."},
    };
    DynamicWorld world;
    std::string error;
    // A body of its own gives the world something to lose; in an empty one, a Load that cleared it
    // before failing would go unnoticed.
    const auto keep = world.Add(physics::DynamicBody{}, error);
    Bytes before;
    world.Save(before);
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damage does not add up from one to the next.
        Bytes bad = good;
        c.corrupt(bad);
        EXPECT_FALSE(world.Load(bad, error)) << c.what;
        // The string still holds the last case's message, so equality also shows that Load
        // replaces it rather than adding to it.
        EXPECT_EQ(error, c.error) << c.what;
    }
    Bytes after;
    world.Save(after);
    EXPECT_EQ(after, before) << "refused records change nothing";
    EXPECT_TRUE(world.Valid(keep));
}

TEST(PhysicsSnapshot, DeadSlotsAndStaticContactsLoad) {
    Bytes bytes = SampleBytes();
    const Layout l = Walk(bytes);
    // A dead slot's contents are never read; a hull number 0 there is fine.
    bytes[l.slots[5] + 3] = 3;
    // The same number 0 on the live hull body is refused in the test above; here the slot's live
    // flag is 0, so it passes.
    PutU32(bytes, l.slots[5] + 16, 0);
    // A contact against the static world.
    ASSERT_EQ(U32At(bytes, l.contacts[1] + 4), physics::StaticWorldSlot);
    // The second body of this contact is the static world, not one of the six slots, so the range
    // check that refuses a b of 6 must let this value through.
    DynamicWorld world;
    std::string error;
    EXPECT_TRUE(world.Load(bytes, error)) << error;
    EXPECT_EQ(world.contacts.size(), 3u);
}
