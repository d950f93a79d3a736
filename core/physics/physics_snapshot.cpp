// The world as one binary "QUORINDY" record, and its loading. A record may come
// from anywhere, so loading checks every invariant the world relies on and
// refuses the whole record otherwise; the world changes only when everything
// was read and found sound.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/physics/dynamic_world.h"
#include "core/physics/step_scratch.h"

namespace quorin::core::physics {

namespace {

// Eight separate characters with no terminating zero: Save writes the array element by element,
// and Load compares exactly 8 bytes.
constexpr char Magic[8] = {'Q', 'U', 'O', 'R', 'I', 'N', 'D', 'Y'};
constexpr std::uint32_t FormatVersion = 2;
// Tested apart from the layout version, so a record whose layout is readable is still refused when
// this number differs.
constexpr std::uint32_t DeterminismContract = 4;
// Caps the hull, vertex, contact and touch counts at 4,194,304 entries, on top of the test against
// the bytes left.
constexpr std::uint32_t ListLimit = 0x400000;
// The step finds a joint's body slot as (handle & 0xFFFF) - 1, so slot index + 1 must fit in 16
// bits: the last usable index is 65534, which makes 65535 slots. The same cap is applied to joint
// slots.
constexpr std::uint32_t SlotLimit = 65535;
// Smallest size of one entry of each list, to check a count against the bytes left.
constexpr std::uint64_t HullMinBytes = 4;
constexpr std::uint64_t VertexBytes = 12;
// A slot with no parts: 24 bytes up to and including the part count, then 178 from the motion byte
// to the end of the box. Parts add to this, so it is a lower bound. A field added to the slot in
// Save must be added here as well.
constexpr std::uint64_t SlotMinBytes = 202;
// One shape byte, 12 for the half size, 4 for the hull, 12 for the position and 16 for the
// rotation.
constexpr std::uint64_t PartBytes = 45;
constexpr std::uint64_t IndexBytes = 4;
// Five key words (20), the normal (12), the count (4) and four points of 40 bytes each. The size
// is fixed because unused points are written too.
constexpr std::uint64_t CachedBytes = 196;
constexpr std::uint64_t TouchBytes = 32;
// Fixed size: 12 bytes of flag, generation, kind and body handles, 48 of anchors and axes, 16 of
// relative rotation, 43 of limit, motor and impulse values, and 8 spread over further fields of
// the same record.
constexpr std::uint64_t JointSlotBytes = 127;

// Also the answer when a count exceeds its cap or a list index is out of range, not just when the
// bytes run out.
const char* const Truncated = "O snapshot esta truncado.";
const char* const BadManifold = "Um manifold do snapshot nao vale.";
const char* const BadJoint = "Uma junta do snapshot nao vale.";
const char* const BadNumbers = "Um corpo do snapshot tem numeros que nao valem.";
// A prefix: LoadedBodyCheck appends the reason for the refusal to it.
const char* const BadBody = "Um corpo do snapshot nao vale: ";
const char* const BadGeneration = "O snapshot tem uma geracao zero.";
const char* const BadBodyLists = "As listas de corpos do snapshot nao batem com os corpos vivos.";
const char* const BadJointList =
    "A lista de juntas livres do snapshot nao bate com as juntas vivas.";
const char* const BadTouch = "Um toque do snapshot nao vale.";

// Appends to the caller's vector, low byte first, by shifting values rather than copying memory,
// so the record does not depend on the machine's byte order. For example, U16(0x1234) appends 0x34
// and then 0x12. The methods must mirror those of ByteReader.
struct Writer {
    std::vector<std::uint8_t>& out;

    void U8(std::uint8_t v) { out.push_back(v); }
    void Flag(bool v) { out.push_back(v ? 1 : 0); }
    void U16(std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void F32(float v) {
        // The bit pattern is copied, not converted, so a float comes back with exactly the same
        // bits, including the sign of a negative zero.
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void V(Vec3 v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Q(Quat q) {
        F32(q.x);
        F32(q.y);
        F32(q.z);
        F32(q.w);
    }
    void Count(std::size_t n) { U32(static_cast<std::uint32_t>(n)); }
};

// A read-only view with a position and an ok flag; a read that does not fit
// clears the flag and leaves the destination (zeroed by the caller) as it was.
struct ByteReader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t position = 0;
    bool ok = true;

    // Cannot wrap below zero: Raw advances only by what fits, and Load sets the position to 8 only
    // after checking that 8 bytes exist.
    std::uint64_t Left() const { return bytes.size() - position; }

    // A failed read does not move the position, and nothing here sets `ok` back to true. Load can
    // therefore read a whole group of fields and test the flag once, before using any of them.
    bool Raw(void* destination, std::size_t n) {
        if (Left() < n) {
            ok = false;
            return false;
        }
        std::memcpy(destination, bytes.data() + position, n);
        position += n;
        return true;
    }
    std::uint8_t U8() {
        std::uint8_t v = 0;
        Raw(&v, 1);
        return v;
    }
    bool Flag() { return U8() != 0; }
    std::uint16_t U16() {
        std::uint8_t b[2] = {0, 0};
        Raw(b, 2);
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    std::uint32_t U32() {
        std::uint8_t b[4] = {0, 0, 0, 0};
        Raw(b, 4);
        // Each byte is widened to unsigned before shifting; a byte promoted to int and shifted by
        // 24 could reach the sign bit.
        return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    float F32() {
        const std::uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    // A component that cannot be read, and every one after it, is 0.
    Vec3 V() {
        Vec3 v{};
        v.x = F32();
        if (ok) v.y = F32();
        if (ok) v.z = F32();
        return v;
    }
    Quat Q() {
        // Starts from four zeros rather than an identity rotation, so a failed read cannot look
        // like a valid rotation.
        Quat q{0.0f, 0.0f, 0.0f, 0.0f};
        q.x = F32();
        if (ok) q.y = F32();
        if (ok) q.z = F32();
        if (ok) q.w = F32();
        return q;
    }
    // A list count within its cap and small enough for the bytes left.
    bool Count(std::uint32_t& count, std::uint64_t cap, std::uint64_t entryBytes) {
        // The product is computed in 64 bits and cannot overflow. With 1000 bytes left and
        // 202-byte entries, a count of 4 passes (808) and 5 is refused (1010). This runs before
        // any resize, so a short record cannot ask for a huge allocation.
        count = U32();
        return ok && count <= cap && count * entryBytes <= Left();
    }
};

bool Finite(const Mat3& m) { return Finite(m.rows[0]) && Finite(m.rows[1]) && Finite(m.rows[2]); }

// Strict order by a, b, partA, partB and then feature, the same sequence of fields by which the
// step sorts its constraints. The two must be changed together.
bool KeyLess(const DynamicWorld::Cached& p, const DynamicWorld::Cached& q) {
    if (p.a != q.a) return p.a < q.a;
    if (p.b != q.b) return p.b < q.b;
    if (p.partA != q.partA) return p.partA < q.partA;
    if (p.partB != q.partB) return p.partB < q.partB;
    return p.feature < q.feature;
}

// A body that is not compound counts as one part, so the only part index its contacts may use is
// 0, even if its part list is not empty.
std::uint32_t PartCount(const DynamicBody& body) {
    return body.shape == DynamicShape::Compound ? static_cast<std::uint32_t>(body.parts.size()) : 1;
}

}  // namespace

// Load calls this on the world being built, and only for live slots. It reads that world's
// `hulls`, so the hulls must be registered before the first body is checked.
bool DynamicWorld::LoadedBodyCheck(const DynamicBody& body, std::string& error) const {
    std::string shapeError;
    if (body.shape == DynamicShape::Compound) {
        if (body.parts.empty() || body.parts.size() > 16) {
            error = std::string(BadBody) + "Uma composicao tem de 1 a 16 partes.";
            return false;
        }
        for (const ShapePart& part : body.parts) {
            // The number of registered hulls is passed along so that the part's hull number can be
            // judged against it.
            if (!ValidShape(part.shape, part.half, part.hull, hulls.size(), shapeError)) {
                error = std::string(BadBody) + shapeError;
                return false;
            }
            if (!Finite(part.position) || !Within(part.position, 100.0f)) {
                error = std::string(BadBody) +
                        "Uma parte tem de ficar a menos de cem metros do centro do corpo.";
                return false;
            }
            // Written as a negated comparison so that a norm that is not a number is refused too;
            // a plain `< 0.001f` would let it through.
            if (!Finite(part.rotation) || !(part.rotation.Norm() >= 0.001f)) {
                error =
                    std::string(BadBody) + "A rotacao de uma parte tem de ser um quaternio valido.";
                return false;
            }
        }
    } else if (!ValidShape(body.shape, body.half, body.hull, hulls.size(), shapeError)) {
        error = std::string(BadBody) + shapeError;
        return false;
    }
    // Mass, bounce and friction never change after Add, so a saved world meets
    // Add's ranges; positions and speeds may have moved beyond them by stepping.
    const bool numbers = std::isfinite(body.mass) && body.mass >= 0.001f &&
                         body.mass <= 100000.0f && body.bounce >= 0.0f && body.bounce <= 1.0f &&
                         body.friction >= 0.0f && body.friction <= 1.0f && Finite(body.position) &&
                         Finite(body.velocity) && Finite(body.angularVelocity) &&
                         Finite(body.force) && Finite(body.torque) && Finite(body.rotation) &&
                         body.rotation.Norm() > 0.001f && Finite(body.centreOfMass) &&
                         Finite(body.inverseInertia);
    // Bounce and friction need no separate finite test, since a NaN fails both range comparisons.
    // The lower bound on mass matters to the step, which divides dt by it.
    if (!numbers) {
        error = BadNumbers;
        return false;
    }
    return true;
}

// Writes the fields in exactly the order in which Load reads them; nothing in the record names a
// field. A change here needs the same change in Load and in the entry sizes above, and a new
// FormatVersion so that older records are refused.
void DynamicWorld::Save(std::vector<std::uint8_t>& out) const {
    out.clear();
    Writer w{out};
    for (char c : Magic) w.U8(static_cast<std::uint8_t>(c));
    w.U32(FormatVersion);
    w.U32(DeterminismContract);
    std::uint8_t settingBytes[SettingsBytes];
    SettingsToBytes(settings, settingBytes);
    out.insert(out.end(), settingBytes, settingBytes + SettingsBytes);

    w.Count(hulls.size());
    for (const std::vector<Vec3>& hull : hulls) {
        w.Count(hull.size());
        for (const Vec3& v : hull) w.V(v);
    }

    // Dead slots are written as well. Contacts, joints and the two index lists refer to slots by
    // position, so leaving one out would shift every later index, and its generation would be
    // lost.
    w.Count(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const Slot& slot = slots[i];
        const DynamicBody& b = slot.body;
        w.Flag(slot.live);
        w.U16(slot.generation);
        w.U8(static_cast<std::uint8_t>(b.shape));
        w.V(b.half);
        w.U32(b.hull);
        w.Count(b.parts.size());
        for (const ShapePart& part : b.parts) {
            w.U8(static_cast<std::uint8_t>(part.shape));
            w.V(part.half);
            w.U32(part.hull);
            w.V(part.position);
            w.Q(part.rotation);
        }
        w.U8(b.motion);
        w.V(b.position);
        w.Q(b.rotation);
        w.V(b.velocity);
        w.V(b.angularVelocity);
        w.F32(b.mass);
        w.F32(b.bounce);
        w.F32(b.friction);
        w.Flag(b.noRotation);
        w.U32(b.layer);
        w.U32(b.collidesWith);
        w.Flag(b.collidesWithWorld);
        w.Flag(b.sensor);
        w.V(b.force);
        w.V(b.torque);
        w.Flag(b.onGround);
        w.Flag(b.asleep);
        // A signed counter stored through its unsigned bits: -1 would become 0xFFFFFFFF, and
        // Load's cast turns it back into -1.
        w.U32(static_cast<std::uint32_t>(b.stillSteps));
        w.V(b.centreOfMass);
        for (const Vec3& row : b.inverseInertia.rows) w.V(row);
        // The step enlarges `bounds` to the slot count when it runs, so before that a new slot may
        // have no box yet; a default box keeps the entry at its fixed size.
        const Aabb box = i < bounds.size() ? bounds[i] : Aabb{};
        w.V(box.min);
        w.V(box.max);
    }

    // Both lists are written in their current order, which Load keeps; it checks their contents
    // but does not sort or regenerate them.
    w.Count(freeSlots.size());
    for (std::uint32_t index : freeSlots) w.U32(index);
    w.Count(broadPhase.size());
    for (std::uint32_t index : broadPhase) w.U32(index);

    w.Count(contacts.size());
    for (const Cached& c : contacts) {
        w.U32(c.a);
        w.U32(c.b);
        w.U32(c.partA);
        w.U32(c.partB);
        w.U32(c.feature);
        w.V(c.normal);
        w.U32(static_cast<std::uint32_t>(c.count));
        // Writes the whole array, not just the first `count` points, which gives each contact the
        // same size.
        for (const CachedPoint& p : c.points) {
            w.V(p.localA);
            w.V(p.localB);
            w.F32(p.normalImpulse);
            w.F32(p.tangentImpulse1);
            w.F32(p.tangentImpulse2);
            w.U32(p.feature);
        }
    }

    for (const std::vector<Touch>* list : {&touches, &endedTouches}) {
        w.Count(list->size());
        for (const Touch& t : *list) {
            w.U32(t.first);
            w.U32(t.second);
            w.V(t.point);
            w.V(t.normal);
        }
    }

    w.Count(joints.size());
    for (const JointSlot& slot : joints) {
        const Joint& j = slot.joint;
        w.Flag(slot.live);
        w.U16(slot.generation);
        w.U8(j.kind);
        w.U32(j.a);
        w.U32(j.b);
        w.V(j.anchorA);
        w.V(j.anchorB);
        w.V(j.axisA);
        w.V(j.axisB);
        w.Q(j.relative);
        w.Flag(j.limited);
        w.F32(j.lower);
        w.F32(j.upper);
        w.Flag(j.motor);
        w.F32(j.motorSpeed);
        w.F32(j.motorMaxForce);
        w.Flag(j.bodiesCollide);
        w.V(j.linearImpulse);
        w.V(j.angularImpulse);
        w.F32(j.limitImpulse);
        w.F32(j.motorImpulse);
    }
    w.Count(freeJoints.size());
    for (std::uint32_t index : freeJoints) w.U32(index);
}

bool DynamicWorld::Load(const std::vector<std::uint8_t>& bytes, std::string& error) {
    error.clear();
    // The length is tested first, so the comparison cannot read past the end of a short buffer.
    if (bytes.size() < 8 || std::memcmp(bytes.data(), Magic, 8) != 0) {
        error = "Isto nao e um snapshot da fisica.";
        return false;
    }
    ByteReader in{bytes};
    in.position = 8;
    // With 8 to 11 bytes the version itself is incomplete, and that is reported as a wrong version
    // rather than as truncation.
    if (bytes.size() < 12 || in.U32() != FormatVersion) {
        error = "O snapshot e de outra versao do formato.";
        return false;
    }
    // If these four bytes are missing, U32 returns 0, which differs from the contract number, so
    // the record is refused here too.
    if (in.U32() != DeterminismContract) {
        error = "O snapshot e de outro contrato de determinismo.";
        return false;
    }

    // Everything is read into this separate world, and the last step moves it into `*this`. An
    // early return simply drops it, leaving the current world as it was.
    DynamicWorld fresh;
    std::uint8_t settingBytes[SettingsBytes] = {};
    if (!in.Raw(settingBytes, SettingsBytes)) {
        error = Truncated;
        return false;
    }
    const DynamicSettings loadedSettings = SettingsFromBytes(settingBytes);
    // Validate fills in `error` itself when it refuses the settings.
    if (!loadedSettings.Validate(error)) return false;
    fresh.settings = loadedSettings;

    // Convex hulls, registered through the same checks as new ones.
    std::uint32_t hullCount = 0;
    if (!in.Count(hullCount, ListLimit, HullMinBytes)) {
        error = Truncated;
        return false;
    }
    for (std::uint32_t h = 0; h < hullCount; ++h) {
        std::uint32_t vertexCount = 0;
        // Checked before the vector is allocated: with 30 bytes left, at most 2 vertices of 12
        // bytes are accepted.
        if (!in.Count(vertexCount, ListLimit, VertexBytes)) {
            error = Truncated;
            return false;
        }
        std::vector<Vec3> vertices(vertexCount);
        for (Vec3& v : vertices) v = in.V();
        if (!in.ok) {
            error = Truncated;
            return false;
        }
        std::string hullError;
        // A result of 0 means the hull was refused, and hullError carries the reason.
        if (fresh.AddConvexHull(vertices, hullError) == 0) {
            error = "Um convexo do snapshot nao vale: " + hullError;
            return false;
        }
    }

    // Body slots.
    std::uint32_t slotCount = 0;
    if (!in.Count(slotCount, SlotLimit, SlotMinBytes)) {
        error = Truncated;
        return false;
    }
    fresh.slots.resize(slotCount);
    fresh.bounds.resize(slotCount);
    std::uint64_t live = 0;
    for (std::uint32_t i = 0; i < slotCount; ++i) {
        Slot& slot = fresh.slots[i];
        DynamicBody& b = slot.body;
        slot.live = in.Flag();
        slot.generation = in.U16();
        b.shape = static_cast<DynamicShape>(in.U8());
        b.half = in.V();
        b.hull = in.U32();
        std::uint32_t partCount = 0;
        // The cap of 16 applies to every slot, dead or live; LoadedBodyCheck adds the lower limit
        // of one part for compound bodies.
        if (!in.Count(partCount, 16, PartBytes)) {
            error = Truncated;
            return false;
        }
        b.parts.resize(partCount);
        for (ShapePart& part : b.parts) {
            part.shape = static_cast<DynamicShape>(in.U8());
            part.half = in.V();
            part.hull = in.U32();
            part.position = in.V();
            part.rotation = in.Q();
        }
        b.motion = in.U8();
        b.position = in.V();
        b.rotation = in.Q();
        b.velocity = in.V();
        b.angularVelocity = in.V();
        b.mass = in.F32();
        b.bounce = in.F32();
        b.friction = in.F32();
        b.noRotation = in.Flag();
        b.layer = in.U32();
        b.collidesWith = in.U32();
        b.collidesWithWorld = in.Flag();
        b.sensor = in.Flag();
        b.force = in.V();
        b.torque = in.V();
        b.onGround = in.Flag();
        b.asleep = in.Flag();
        b.stillSteps = static_cast<std::int32_t>(in.U32());
        b.centreOfMass = in.V();
        for (Vec3& row : b.inverseInertia.rows) row = in.V();
        fresh.bounds[i].min = in.V();
        fresh.bounds[i].max = in.V();
        // One test covers the whole slot because a failed read leaves `ok` false. It must come
        // before the checks below, which would otherwise judge zeros that were never in the
        // record.
        if (!in.ok) {
            error = Truncated;
            return false;
        }
        // Placed before the liveness test, so a dead slot needs a nonzero generation as well.
        if (slot.generation == 0) {
            error = BadGeneration;
            return false;
        }
        if (!slot.live) continue;  // never read until Add fills it again
        if (!fresh.LoadedBodyCheck(b, error)) return false;
        if (!Finite(fresh.bounds[i].min) || !Finite(fresh.bounds[i].max)) {
            error = BadNumbers;
            return false;
        }
        ++live;
    }
    fresh.liveBodies = live;

    // Free slots name every dead slot once; the broad-phase order names every live slot once.
    std::vector<std::uint8_t> seen(slotCount, 0);
    std::uint32_t freeCount = 0;
    if (!in.Count(freeCount, slotCount, IndexBytes)) {
        error = Truncated;
        return false;
    }
    fresh.freeSlots.resize(freeCount);
    for (std::uint32_t& index : fresh.freeSlots) {
        index = in.U32();
        if (!in.ok || index >= slotCount) {
            error = Truncated;
            return false;
        }
        if (fresh.slots[index].live || seen[index]) {
            error = BadBodyLists;
            return false;
        }
        seen[index] = 1;
    }
    // The loop has shown that the entries are distinct dead slots, so equal counts prove that none
    // is missing. With 5 slots and 3 live, exactly 2 free entries are required.
    if (freeCount != slotCount - live) {
        error = BadBodyLists;
        return false;
    }
    std::uint32_t orderCount = 0;
    if (!in.Count(orderCount, slotCount, IndexBytes)) {
        error = Truncated;
        return false;
    }
    fresh.broadPhase.resize(orderCount);
    for (std::uint32_t& index : fresh.broadPhase) {
        index = in.U32();
        if (!in.ok || index >= slotCount) {
            error = Truncated;
            return false;
        }
        if (!fresh.slots[index].live || seen[index]) {
            error = BadBodyLists;
            return false;
        }
        seen[index] = 1;
    }
    // The same counting argument for live slots: distinct live entries, as many as there are live
    // bodies, must be all of them.
    if (orderCount != live) {
        error = BadBodyLists;
        return false;
    }

    // Contact cache: entries between live bodies, parts inside the bodies, sorted by key.
    std::uint32_t contactCount = 0;
    if (!in.Count(contactCount, ListLimit, CachedBytes)) {
        error = Truncated;
        return false;
    }
    fresh.contacts.resize(contactCount);
    for (std::uint32_t k = 0; k < contactCount; ++k) {
        Cached& c = fresh.contacts[k];
        c.a = in.U32();
        c.b = in.U32();
        c.partA = in.U32();
        c.partB = in.U32();
        c.feature = in.U32();
        c.normal = in.V();
        // Kept unsigned for the range test: a stored -1 reads as 4294967295 and fails `<= 4`,
        // whereas the signed copy would pass it.
        const std::uint32_t pointCount = in.U32();
        c.count = static_cast<std::int32_t>(pointCount);
        for (CachedPoint& p : c.points) {
            p.localA = in.V();
            p.localB = in.V();
            p.normalImpulse = in.F32();
            p.tangentImpulse1 = in.F32();
            p.tangentImpulse2 = in.F32();
            p.feature = in.U32();
        }
        if (!in.ok) {
            error = Truncated;
            return false;
        }
        // The indices are tested before they are used to reach a slot. Only `b` may stand for the
        // static world; `a` must be a real slot.
        bool sound =
            pointCount <= 4 && c.a < slotCount && (c.b < slotCount || c.b == StaticWorldSlot);
        if (sound) {
            const Slot& sa = fresh.slots[c.a];
            sound = sa.live && c.partA < PartCount(sa.body) && Finite(c.normal);
            // The static world has no slot and no part list, so there is nothing to look up for
            // `b` in that case.
            if (sound && c.b != StaticWorldSlot) {
                const Slot& sb = fresh.slots[c.b];
                sound = sb.live && c.partB < PartCount(sb.body);
            }
            // Only the points in use must be finite; the remaining array entries are read to keep
            // the position right but are not judged.
            for (std::uint32_t p = 0; sound && p < pointCount; ++p) {
                const CachedPoint& point = c.points[p];
                sound = Finite(point.localA) && Finite(point.localB) &&
                        std::isfinite(point.normalImpulse) &&
                        std::isfinite(point.tangentImpulse1) &&
                        std::isfinite(point.tangentImpulse2);
            }
            // Comparing with the previous entry is enough to establish the order of the whole
            // list. An entry with a = 2 after one with a = 3 is refused.
            if (sound && k > 0) sound = !KeyLess(c, fresh.contacts[k - 1]);
        }
        if (!sound) {
            error = BadManifold;
            return false;
        }
    }

    // Touches: the current ones name live bodies; the ended ones name bodies already gone.
    for (std::vector<Touch>* list : {&fresh.touches, &fresh.endedTouches}) {
        std::uint32_t touchCount = 0;
        if (!in.Count(touchCount, ListLimit, TouchBytes)) {
            error = Truncated;
            return false;
        }
        list->resize(touchCount);
        for (Touch& t : *list) {
            t.first = in.U32();
            t.second = in.U32();
            t.point = in.V();
            t.normal = in.V();
        }
        if (!in.ok) {
            error = Truncated;
            return false;
        }
    }
    // Needs the body slots to be loaded already, since Valid looks the handles up in the new
    // world. A `second` of 0 is accepted without a lookup.
    for (const Touch& t : fresh.touches) {
        if (!fresh.Valid(t.first) || (t.second != 0 && !fresh.Valid(t.second))) {
            error = BadTouch;
            return false;
        }
    }

    // Joint slots.
    std::uint32_t jointCount = 0;
    if (!in.Count(jointCount, SlotLimit, JointSlotBytes)) {
        error = Truncated;
        return false;
    }
    fresh.joints.resize(jointCount);
    std::uint64_t liveJointCount = 0;
    for (JointSlot& slot : fresh.joints) {
        Joint& j = slot.joint;
        slot.live = in.Flag();
        slot.generation = in.U16();
        j.kind = in.U8();
        j.a = in.U32();
        j.b = in.U32();
        j.anchorA = in.V();
        j.anchorB = in.V();
        j.axisA = in.V();
        j.axisB = in.V();
        j.relative = in.Q();
        j.limited = in.Flag();
        j.lower = in.F32();
        j.upper = in.F32();
        j.motor = in.Flag();
        j.motorSpeed = in.F32();
        j.motorMaxForce = in.F32();
        j.bodiesCollide = in.Flag();
        j.linearImpulse = in.V();
        j.angularImpulse = in.V();
        j.limitImpulse = in.F32();
        j.motorImpulse = in.F32();
        if (!in.ok) {
            error = Truncated;
            return false;
        }
        if (slot.generation == 0) {
            error = BadGeneration;
            return false;
        }
        // A dead joint's bytes are read to keep the position right, but its contents are not
        // checked or counted.
        if (!slot.live) continue;
        std::string jointError;
        // Runs against the new world, so bodies must be loaded before joints. The detailed reason
        // in jointError is dropped in favour of one general message.
        if (j.kind > 2 || !fresh.JointCheck(j, jointError)) {
            error = BadJoint;
            return false;
        }
        ++liveJointCount;
    }
    fresh.liveJoints = liveJointCount;

    std::uint32_t freeJointCount = 0;
    if (!in.Count(freeJointCount, jointCount, IndexBytes)) {
        error = Truncated;
        return false;
    }
    std::vector<std::uint8_t> seenJoint(jointCount, 0);
    fresh.freeJoints.resize(freeJointCount);
    for (std::uint32_t& index : fresh.freeJoints) {
        index = in.U32();
        if (!in.ok || index >= jointCount) {
            error = Truncated;
            return false;
        }
        // Refuses a live joint in the free list and an index listed twice.
        if (fresh.joints[index].live || seenJoint[index]) {
            error = BadJointList;
            return false;
        }
        seenJoint[index] = 1;
    }
    // As with the bodies, distinct dead entries equal in number to the dead joints prove that the
    // list is complete.
    if (freeJointCount != jointCount - liveJointCount) {
        error = BadJointList;
        return false;
    }

    // Save writes no list for this, so it is rebuilt here, once the joints are in place.
    fresh.RebuildNoCollide();
    // The record must end exactly where the last list ends, so leftover bytes refuse it even
    // though everything before them passed.
    if (in.position != bytes.size()) {
        error = "O snapshot tem bytes a mais.";
        return false;
    }
    *this = std::move(fresh);
    return true;
}

}  // namespace quorin::core::physics
