// The world's canonical state: everything that decides its future motion, as
// named fields, so two runs, a replay and a server compare field by field.

#include "core/foundation/canonical_writer.h"
#include "core/physics/dynamic_world.h"

namespace quorin::core::physics {

// Writes settings, hulls, live bodies, cached contacts and live joints in that fixed order, each
// list headed by its count. Labels and order belong to the output: renaming, moving or adding a
// field makes it differ from output written without that change. The world itself is only read.
void DynamicWorld::WriteDeterministicState(quorin::core::CanonicalWriter& out) const {
    out.U64("config", settings.Digest());

    // The count comes from hulls but the entries come from hullDigests, so the two must stay the
    // same length. Each hull enters the state through its digest alone, numbered by its place in
    // the table.
    out.U32("convexos", static_cast<std::uint32_t>(hulls.size()));
    for (std::size_t i = 0; i < hullDigests.size(); ++i) {
        out.Entity(i);
        out.U64("convexo", hullDigests[i]);
    }

    // The loop skips dead slots, so liveBodies has to equal the number of live ones for this count
    // to match what follows. Slots are visited by index, which means the same bodies held in
    // different slots give a different result.
    out.U32("corpos", static_cast<std::uint32_t>(liveBodies));
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
        const Slot& slot = slots[i];
        if (!slot.live) continue;
        const DynamicBody& b = slot.body;
        // The slot index plus one fills the low bits and the generation starts at bit 16: slot 4
        // with generation 3 gives 5 | 0x30000 = 196613. Adding one keeps slot 0 from yielding 0,
        // the id that stands for the static world in query hits. The halves stay apart only while
        // index + 1 fits in 16 bits.
        out.Entity((i + 1) | (static_cast<std::uint32_t>(slot.generation) << 16));
        out.U8("forma", static_cast<std::uint8_t>(b.shape));
        out.Float("meia.x", b.half.x);
        out.Float("meia.y", b.half.y);
        out.Float("meia.z", b.half.z);
        // Hull number and part list are written whatever the shape, so a leftover value in a field
        // the shape does not use still counts as a difference.
        out.U32("convexo", b.hull);
        out.U32("partes", static_cast<std::uint32_t>(b.parts.size()));
        for (const ShapePart& part : b.parts) {
            out.U8("parte.forma", static_cast<std::uint8_t>(part.shape));
            out.Float("parte.meia.x", part.half.x);
            out.Float("parte.meia.y", part.half.y);
            out.Float("parte.meia.z", part.half.z);
            out.U32("parte.convexo", part.hull);
            out.Float("parte.em.x", part.position.x);
            out.Float("parte.em.y", part.position.y);
            out.Float("parte.em.z", part.position.z);
            out.Float("parte.q.x", part.rotation.x);
            out.Float("parte.q.y", part.rotation.y);
            out.Float("parte.q.z", part.rotation.z);
            out.Float("parte.q.w", part.rotation.w);
        }
        out.U8("movimento", b.motion);
        out.Float("massa", b.mass);
        out.Float("quique", b.bounce);
        out.Float("atrito", b.friction);
        out.Bool("semGiro", b.noRotation);
        out.U32("camada", b.layer);
        out.U32("colideCom", b.collidesWith);
        out.Bool("colideComMundo", b.collidesWithWorld);
        out.Bool("sensor", b.sensor);
        out.Float("em.x", b.position.x);
        out.Float("em.y", b.position.y);
        out.Float("em.z", b.position.z);
        // Components go out as stored, with no sign convention applied: q and -q turn a body the
        // same way but are written as different values.
        out.Float("q.x", b.rotation.x);
        out.Float("q.y", b.rotation.y);
        out.Float("q.z", b.rotation.z);
        out.Float("q.w", b.rotation.w);
        out.Float("v.x", b.velocity.x);
        out.Float("v.y", b.velocity.y);
        out.Float("v.z", b.velocity.z);
        out.Float("w.x", b.angularVelocity.x);
        out.Float("w.y", b.angularVelocity.y);
        out.Float("w.z", b.angularVelocity.z);
        out.Float("forca.x", b.force.x);
        out.Float("forca.y", b.force.y);
        out.Float("forca.z", b.force.z);
        out.Float("torque.x", b.torque.x);
        out.Float("torque.y", b.torque.y);
        out.Float("torque.z", b.torque.z);
        // Bodies that agree in pose and velocity can still differ in ground contact, sleep or the
        // count of still steps, so these are written too.
        out.Bool("chao", b.onGround);
        out.Bool("dorme", b.asleep);
        out.I32("parado", b.stillSteps);
    }

    out.U32("contatos", static_cast<std::uint32_t>(contacts.size()));
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        // Contacts are numbered by array position, not by an id, so their order in the cache is
        // part of the state.
        const Cached& c = contacts[i];
        out.Entity(i);
        out.U32("a", c.a);
        out.U32("b", c.b);
        out.U32("parteA", c.partA);
        out.U32("parteB", c.partB);
        out.U32("feicao", c.feature);
        out.Float("n.x", c.normal.x);
        out.Float("n.y", c.normal.y);
        out.Float("n.z", c.normal.z);
        // The raw count is written before clamping, which keeps an out-of-range value visible: 7
        // is written as 7 and followed by four points, while -1 appears as 4294967295 with no
        // points.
        out.U32("pontos", static_cast<std::uint32_t>(c.count));
        // A loaded or built cache holds at most four points.
        const std::int32_t used = c.count < 0 ? 0 : (c.count > 4 ? 4 : c.count);
        for (std::int32_t p = 0; p < used; ++p) {
            const CachedPoint& point = c.points[p];
            out.Float("pa.x", point.localA.x);
            out.Float("pa.y", point.localA.y);
            out.Float("pa.z", point.localA.z);
            out.Float("pb.x", point.localB.x);
            out.Float("pb.y", point.localB.y);
            out.Float("pb.z", point.localB.z);
            // Two worlds with equal contact geometry but different stored impulses must compare as
            // different.
            out.Float("impulso.n", point.normalImpulse);
            out.Float("impulso.t1", point.tangentImpulse1);
            out.Float("impulso.t2", point.tangentImpulse2);
            out.U32("ponto.feicao", point.feature);
        }
    }

    out.U32("juntas", static_cast<std::uint32_t>(liveJoints));
    for (std::uint32_t i = 0; i < joints.size(); ++i) {
        const JointSlot& slot = joints[i];
        if (!slot.live) continue;
        const Joint& j = slot.joint;
        // Same packing as for bodies, so a joint and a body can share a number; only the section
        // they appear in tells them apart.
        out.Entity((i + 1) | (static_cast<std::uint32_t>(slot.generation) << 16));
        out.U8("tipo", j.kind);
        out.U32("a", j.a);
        out.U32("b", j.b);
        // Nothing here depends on the joint's kind: every live joint writes the same fields, which
        // keeps records aligned.
        out.Float("ancoraA.x", j.anchorA.x);
        out.Float("ancoraA.y", j.anchorA.y);
        out.Float("ancoraA.z", j.anchorA.z);
        out.Float("ancoraB.x", j.anchorB.x);
        out.Float("ancoraB.y", j.anchorB.y);
        out.Float("ancoraB.z", j.anchorB.z);
        out.Float("eixoA.x", j.axisA.x);
        out.Float("eixoA.y", j.axisA.y);
        out.Float("eixoA.z", j.axisA.z);
        out.Float("eixoB.x", j.axisB.x);
        out.Float("eixoB.y", j.axisB.y);
        out.Float("eixoB.z", j.axisB.z);
        out.Float("rel.x", j.relative.x);
        out.Float("rel.y", j.relative.y);
        out.Float("rel.z", j.relative.z);
        out.Float("rel.w", j.relative.w);
        out.Bool("limitada", j.limited);
        // Bounds are written even when the limit is off, so changing them on an unlimited joint
        // still changes the state.
        out.Float("inferior", j.lower);
        out.Float("superior", j.upper);
        out.Bool("motor", j.motor);
        out.Float("motor.v", j.motorSpeed);
        out.Float("motor.f", j.motorMaxForce);
        out.Bool("colideUnidos", j.bodiesCollide);
        out.Float("impulso.l.x", j.linearImpulse.x);
        out.Float("impulso.l.y", j.linearImpulse.y);
        out.Float("impulso.l.z", j.linearImpulse.z);
        out.Float("impulso.a.x", j.angularImpulse.x);
        out.Float("impulso.a.y", j.angularImpulse.y);
        out.Float("impulso.a.z", j.angularImpulse.z);
        out.Float("impulso.limite", j.limitImpulse);
        out.Float("impulso.motor", j.motorImpulse);
    }
}

}  // namespace quorin::core::physics
