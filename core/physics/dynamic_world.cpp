/*
 * Admits settings, convex hulls and bodies into the world, resolves body ids and derives each
 * body's mass data and bounds. A hull is registered first, and its number is then used by the
 * bodies or parts given to Add. Add checks everything before it writes anything, then fills a
 * slot, computes mass properties and bounds, lists the slot for the broad phase and returns an id.
 * Lookups by id go through SlotOf, which rejects ids whose slot is dead or has another generation.
 * Settings are fixed while bodies are live or contacts are cached.
 */
#include "core/physics/dynamic_world.h"

#include <cmath>

#include "core/foundation/fnv.h"
#include "core/physics/step_scratch.h"

namespace quorin::core::physics {

namespace {

// sqrt(x² + y² + z² + w²) at least 0.001.
bool UsableRotation(Quat q) { return Finite(q) && q.Norm() >= 0.001f; }

// Shortens a vector to the limit and keeps its direction; one already within the limit comes back
// unchanged. With a limit of 200, (300, 400, 0) has length 500, so the scale is 0.4 and the result
// (120, 160, 0).
Vec3 ClampLength(Vec3 v, float limit) {
    const float length = Length(v);
    if (length > limit) {
        const float s = limit / length;
        return v * s;
    }
    return v;
}

// One shared object that lives until the program ends, so Get can return a reference to it for an
// invalid id.
const DynamicBody& DefaultBody() {
    static const DynamicBody none;
    return none;
}

}  // namespace

// Defined here and not in the header because the unique_ptr member needs the complete StepScratch
// type to destroy it, and the header only declares that type.
DynamicWorld::DynamicWorld() = default;
DynamicWorld::~DynamicWorld() = default;

// The members first take their default initialisers, and the assignment then takes over the other
// world's contents.
DynamicWorld::DynamicWorld(DynamicWorld&& other) noexcept { *this = std::move(other); }

DynamicWorld& DynamicWorld::operator=(DynamicWorld&& other) noexcept {
    // Without this return, a self-move would reach the clearing below and empty the world.
    if (this == &other) return *this;
    // Members are moved one by one, so a member added to the class must be added here too, or it
    // would stay behind in the source.
    settings = other.settings;
    slots = std::move(other.slots);
    freeSlots = std::move(other.freeSlots);
    hulls = std::move(other.hulls);
    hullDigests = std::move(other.hullDigests);
    contacts = std::move(other.contacts);
    broadPhase = std::move(other.broadPhase);
    liveBodies = other.liveBodies;
    candidatePairs = other.candidatePairs;
    contactConstraints = other.contactConstraints;
    contactPoints = other.contactPoints;
    shockPoints = other.shockPoints;
    shockSolves = other.shockSolves;
    shockFrozenSolves = other.shockFrozenSolves;
    awakeIslands = other.awakeIslands;
    awakeBodies = other.awakeBodies;
    contactEvents = other.contactEvents;
    touches = std::move(other.touches);
    endedTouches = std::move(other.endedTouches);
    events = std::move(other.events);
    bounds = std::move(other.bounds);
    scratch = std::move(other.scratch);
    joints = std::move(other.joints);
    freeJoints = std::move(other.freeJoints);
    liveJoints = other.liveJoints;
    noCollide = std::move(other.noCollide);
    // The source keeps nothing that could name a body or a joint.
    other.slots.clear();
    other.freeSlots.clear();
    other.hulls.clear();
    other.hullDigests.clear();
    other.contacts.clear();
    other.broadPhase.clear();
    other.touches.clear();
    other.endedTouches.clear();
    other.events.clear();
    other.bounds.clear();
    other.joints.clear();
    other.freeJoints.clear();
    other.noCollide.clear();
    // With no live bodies and no contacts, the source passes Configure's test again. Its settings
    // were copied, not reset, so it keeps them until then.
    other.liveBodies = 0;
    other.liveJoints = 0;
    return *this;
}

bool DynamicWorld::Configure(const DynamicSettings& next, std::string& error) {
    if (!next.Validate(error)) return false;
    // A world whose bodies have all been removed can be configured again, once its contact cache
    // is empty too.
    if (liveBodies != 0 || !contacts.empty()) {
        error = "A configuracao so muda antes do primeiro corpo.";
        return false;
    }
    settings = next;
    return true;
}

std::uint32_t DynamicWorld::AddConvexHull(const std::vector<Vec3>& vertices, std::string& error) {
    error.clear();
    // Fewer than four points cannot enclose a volume, and the upper limit bounds the triple loop
    // below.
    if (vertices.size() < 4 || vertices.size() > 256) {
        error = "Um convexo tem de 4 a 256 vertices.";
        return 0;
    }
    for (const Vec3& v : vertices) {
        if (!Finite(v)) {
            error = "Os vertices de um convexo tem de ser numeros.";
            return 0;
        }
        if (!Within(v, 100.0f)) {
            error = "Um convexo tem de caber em cem metros (ADR-028).";
            return 0;
        }
    }
    // Looks for three vertices that form a tetrahedron with the first one. The triple product is
    // six times its volume: edges of 0.02 along the three axes give 0.000008, above the threshold.
    // Trying only i < j < k is enough, since another order changes just the sign, which fabs
    // drops. A flat set of 256 vertices is the worst case, with about 2.7 million triples tried.
    const Vec3 p0 = vertices[0];
    bool volume = false;
    const std::size_t n = vertices.size();
    for (std::size_t i = 1; i < n && !volume; ++i) {
        const Vec3 ei = vertices[i] - p0;
        for (std::size_t j = i + 1; j < n && !volume; ++j) {
            const Vec3 normal = Cross(ei, vertices[j] - p0);
            for (std::size_t k = j + 1; k < n; ++k) {
                if (std::fabs(Dot(vertices[k] - p0, normal)) > 1e-6f) {
                    // The break leaves only the innermost loop; the flag in the other two loop
                    // conditions ends those.
                    volume = true;
                    break;
                }
            }
        }
    }
    if (!volume) {
        error = "Um convexo precisa de volume: os vertices sao coplanares.";
        return 0;
    }
    // The box starts inverted, so the first vertex sets both corners.
    Vec3 lo{Huge, Huge, Huge}, hi{-Huge, -Huge, -Huge};
    for (const Vec3& v : vertices) {
        lo = {v.x < lo.x ? v.x : lo.x, v.y < lo.y ? v.y : lo.y, v.z < lo.z ? v.z : lo.z};
        hi = {v.x > hi.x ? v.x : hi.x, v.y > hi.y ? v.y : hi.y, v.z > hi.z ? v.z : hi.z};
    }
    const Vec3 extent = hi - lo;
    float smallest = extent.x < extent.y ? extent.x : extent.y;
    smallest = extent.z < smallest ? extent.z : smallest;
    if (smallest < 0.02f) {
        error = "Um convexo tem de medir pelo menos um centimetro em cada eixo (ADR-028).";
        return 0;
    }
    std::uint64_t digest = quorin::core::FnvSeed;
    for (const Vec3& v : vertices) digest = FnvVec(digest, v);
    // Both lists grow together, so a hull and its digest share an index. The new size is the
    // hull's 1-based number, which leaves 0 for no hull. Equal vertex lists are not merged; each
    // call gets its own number.
    hulls.push_back(vertices);
    hullDigests.push_back(digest);
    return static_cast<std::uint32_t>(hulls.size());
}

bool DynamicWorld::ValidShape(DynamicShape shape, Vec3 half, std::uint32_t hull,
                              std::uint64_t hullCount, std::string& error) {
    if (!Finite(half)) {
        error = "Um corpo precisa de tamanho que seja numero.";
        return false;
    }
    switch (shape) {
        case DynamicShape::Sphere:
            if (half.x >= 0.01f && half.x <= 100.0f) return true;
            error = "Uma esfera tem raio de 1 cm a 100 m (ADR-028).";
            return false;
        case DynamicShape::Box:
            if (half.x >= 0.01f && half.x <= 100.0f && half.y >= 0.01f && half.y <= 100.0f &&
                half.z >= 0.01f && half.z <= 100.0f)
                return true;
            error = "Uma caixa tem meias extensoes de 1 cm a 100 m (ADR-028).";
            return false;
        case DynamicShape::Capsule:
            // The half length may be zero, which leaves a sphere of the given radius.
            if (half.x >= 0.01f && half.x <= 100.0f && half.y >= 0.0f && half.y <= 100.0f)
                return true;
            error = "Uma capsula tem raio de 1 cm a 100 m e meia altura de 0 a 100 m (ADR-028).";
            return false;
        case DynamicShape::ConvexHull:
            if (hull >= 1 && hull <= hullCount) return true;
            error = "O convexo do corpo nao foi registrado (AddConvexHull).";
            return false;
        // Add checks a compound body's parts one by one and never passes the body's own kind here
        // in that case, so from Add only a nested compound reaches this.
        case DynamicShape::Compound:
            error = "Uma parte de composicao nao pode ser outra composicao.";
            return false;
    }
    return false;  // an unknown kind; the caller has nothing to tell
}

DynamicBodyId DynamicWorld::Add(const DynamicBody& body, std::string& error) {
    error.clear();
    // The negated comparison makes a NaN mass fail, since NaN > 0 is false. The bounce and
    // friction tests below are negated for the same reason.
    if (!(body.mass > 0.0f) || !std::isfinite(body.mass) || body.mass < 0.001f ||
        body.mass > 100000.0f) {
        error = "A massa de um corpo vai de um grama a cem toneladas (ADR-028).";
        return 0;
    }
    if (!(body.bounce >= 0.0f && body.bounce <= 1.0f)) {
        error = "O quique de um corpo vai de 0 a 1.";
        return 0;
    }
    if (!(body.friction >= 0.0f && body.friction <= 1.0f)) {
        error = "O atrito de um corpo vai de 0 a 1.";
        return 0;
    }
    if (!Finite(body.position) || !Finite(body.velocity) || !Finite(body.angularVelocity) ||
        !Finite(body.force) || !Finite(body.torque)) {
        error = "A posicao, as velocidades e as forcas de um corpo tem de ser numeros.";
        return 0;
    }
    if (!UsableRotation(body.rotation)) {
        error = "A orientacao de um corpo tem de ser um quaternio valido.";
        return 0;
    }
    if (body.shape == DynamicShape::Compound) {
        if (body.parts.empty() || body.parts.size() > 16) {
            error = "Uma composicao tem de 1 a 16 partes.";
            return 0;
        }
        for (const ShapePart& part : body.parts) {
            if (!ValidShape(part.shape, part.half, part.hull, hulls.size(), error)) return 0;
            if (!Finite(part.position) || !Within(part.position, 100.0f)) {
                error = "Uma parte tem de ficar a menos de cem metros do centro do corpo.";
                return 0;
            }
            if (!UsableRotation(part.rotation)) {
                error = "A rotacao de uma parte tem de ser um quaternio valido.";
                return 0;
            }
        }
    } else if (!ValidShape(body.shape, body.half, body.hull, hulls.size(), error)) {
        return 0;
    }
    if (!Within(body.position, 10000.0f)) {
        error = "Um corpo tem de estar a menos de 10 km da origem (ADR-028).";
        return 0;
    }
    // An id keeps slot + 1 in 16 bits, so 65534 is the highest slot index it can name.
    if (liveBodies >= 65535) {
        error = "O mundo ja tem o maximo de corpos (65535).";
        return 0;
    }
    std::uint32_t index;
    // The most recently freed slot is taken first and already has its bounds entry. A new slot
    // adds one to both lists, which keeps them the same length.
    if (!freeSlots.empty()) {
        index = freeSlots.back();
        freeSlots.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots.size());
        slots.push_back(Slot{});
        bounds.push_back(Aabb{});
    }
    Slot& slot = slots[index];
    slot.body = body;
    DynamicBody& stored = slot.body;
    // The copy above brings in whatever step state the caller's record held, so the new body is
    // made to start awake, off the ground and with no still steps. Force and torque are kept as
    // given.
    stored.stillSteps = 0;
    stored.onGround = false;
    stored.asleep = false;
    slot.live = true;
    // The check above accepts any norm from 0.001 up, so rotations are normalised here, before the
    // mass and bounds calculations read the stored body.
    stored.rotation = stored.rotation.Normalized();
    for (ShapePart& part : stored.parts) part.rotation = part.rotation.Normalized();
    stored.velocity = ClampLength(stored.velocity, settings.maxVelocity);
    stored.angularVelocity = ClampLength(stored.angularVelocity, settings.maxAngularVelocity);
    // The centre of mass is kept for every motion kind, but the inverse inertia only for dynamic
    // bodies free to rotate. This must come before the reset below, since MassProperties does not
    // look at the motion kind and would fill the matrix again.
    MassProperties(stored, hulls, stored.centreOfMass, stored.inverseInertia);
    if (stored.noRotation || stored.motion != static_cast<std::uint8_t>(MotionKind::Dynamic))
        stored.inverseInertia = Mat3{};
    if (stored.noRotation) stored.angularVelocity = Vec3{};
    // Static bodies lose both velocities; kinematic ones keep theirs, because they move by them.
    if (stored.motion == static_cast<std::uint8_t>(MotionKind::Static)) {
        stored.velocity = Vec3{};
        stored.angularVelocity = Vec3{};
    }
    // Runs after the pose is final and the slot's bounds entry exists, as StoreBounds writes by
    // index without a check.
    StoreBounds(index);
    broadPhase.push_back(index);
    ++liveBodies;
    // Slot 0 in generation 1 gives 0x00010001. The limit on live bodies and the reuse of slots go
    // with this packing: slot + 1 has to stay within the low half, or it would spill into the
    // generation.
    return (index + 1) | (static_cast<std::uint32_t>(slot.generation) << 16);
}

// Turns an id back into a slot index. 0x00020003 has low half 3 and so means slot 2, accepted only
// if that slot is live and in generation 2. The 64-bit result keeps -1 apart from every 32-bit
// index.
std::int64_t DynamicWorld::SlotOf(DynamicBodyId id) const {
    const std::uint32_t low = id & 0xFFFFu;
    if (id == 0 || low == 0) return -1;
    const std::uint32_t index = low - 1;
    if (index >= slots.size()) return -1;
    const Slot& slot = slots[index];
    if (!slot.live || slot.generation != (id >> 16)) return -1;
    return index;
}

bool DynamicWorld::Valid(DynamicBodyId id) const { return SlotOf(id) >= 0; }

const DynamicBody& DynamicWorld::Get(DynamicBodyId id) const {
    const std::int64_t index = SlotOf(id);
    if (index < 0) return DefaultBody();
    // The reference points into the slot list, so an Add that grows the list invalidates it.
    return slots[static_cast<std::size_t>(index)].body;
}

// Rebuilds each id with the same packing as Add. A body in a reused slot can come before older
// bodies, so this is not the order of adding.
std::vector<DynamicBodyId> DynamicWorld::Ids() const {
    std::vector<DynamicBodyId> ids;
    ids.reserve(liveBodies);
    for (std::uint32_t i = 0; i < slots.size(); ++i)
        if (slots[i].live)
            ids.push_back((i + 1) | (static_cast<std::uint32_t>(slots[i].generation) << 16));
    return ids;
}

// Computes the box afresh from the current pose and does not read the stored bounds. The outputs
// are written only once the id is known to be valid.
bool DynamicWorld::Bounds(DynamicBodyId id, Vec3& min, Vec3& max) const {
    const std::int64_t index = SlotOf(id);
    if (index < 0) return false;
    min = {Huge, Huge, Huge};
    max = {-Huge, -Huge, -Huge};
    BodyBounds(slots[static_cast<std::size_t>(index)].body, hulls, min, max);
    return true;
}

void DynamicWorld::StoreBounds(std::uint32_t index) {
    Vec3 min{Huge, Huge, Huge}, max{-Huge, -Huge, -Huge};
    BodyBounds(slots[index].body, hulls, min, max);
    bounds[index] = Aabb{min, max};
}

// Treats the body as parts of equal density: each part gets the share of the mass that its volume
// has in the total. Overlapping parts therefore count their common volume twice.
void DynamicWorld::MassProperties(const DynamicBody& body, const HullList& hulls, Vec3& centre,
                                  Mat3& inverseInertia) {
    std::vector<MassPart> parts;
    if (body.shape == DynamicShape::Compound) {
        parts.reserve(body.parts.size());
        for (const ShapePart& part : body.parts)
            parts.push_back(
                PartMass(part.shape, part.half, part.hull, part.position, part.rotation, hulls));
    } else {
        // A single shape goes through the same sums as one part placed at the body's origin.
        parts.push_back(PartMass(body.shape, body.half, body.hull, Vec3{}, Quat{}, hulls));
    }
    float total = 0.0f;
    for (const MassPart& part : parts) total += part.volume;
    // Both outputs are zeroed first, so a body with no parts or no positive volume leaves with a
    // zero inverse inertia. The negated test also catches a NaN volume.
    centre = Vec3{};
    inverseInertia = Mat3{};
    if (parts.empty() || !(total > 0.0f)) return;
    // Volumes 1 and 3 centred at x = 0 and x = 4 have weights 0.25 and 0.75, which puts the centre
    // at x = 3.
    for (const MassPart& part : parts) centre = centre + part.centre * (part.volume / total);
    Mat3 inertia{};
    for (const MassPart& part : parts) {
        // The parallel axis theorem carries each part's inertia from its own centre to the common
        // one. In the example above with a body mass of 4, the parts weigh 1 and 3 at distances 3
        // and 1, so the shifts add 9 + 3 = 12 about y and z and nothing about x.
        const float m = (part.volume / total) * body.mass;
        const Vec3 d = part.centre - centre;
        const float dd = Dot(d, d);
        // (|d|² E - d dᵀ), row by row.
        // Written as E's entry minus d·dᵀ's, so zeros keep the sign that subtraction gives.
        const Mat3 shift{{{dd - d.x * d.x, 0.0f - d.x * d.y, 0.0f - d.x * d.z},
                          {0.0f - d.y * d.x, dd - d.y * d.y, 0.0f - d.y * d.z},
                          {0.0f - d.z * d.x, 0.0f - d.z * d.y, dd - d.z * d.z}}};
        for (int r = 0; r < 3; ++r)
            inertia.rows[r] = (inertia.rows[r] + part.inertia.rows[r] * m) + shift.rows[r] * m;
    }
    const Vec3 r0 = inertia.rows[0], r1 = inertia.rows[1], r2 = inertia.rows[2];
    const Vec3 c0 = Cross(r1, r2);  // first column of the adjugate
    const float det = Dot(r0, c0);
    // A determinant this close to zero leaves the zero matrix set above and avoids the division.
    // Otherwise the inverse is the adjugate over the determinant: for a diagonal of 2, 4, 5 the
    // determinant is 40, c0.x is 20, and the first entry becomes 0.5.
    if (std::fabs(det) > 1e-20f && !body.noRotation) {
        const Vec3 c1 = Cross(r2, r0);
        const Vec3 c2 = Cross(r0, r1);
        const float s = 1.0f / det;
        // The inverse's columns are the cross products scaled by 1/det.
        inverseInertia = Mat3{{{c0.x * s, c1.x * s, c2.x * s},
                               {c0.y * s, c1.y * s, c2.y * s},
                               {c0.z * s, c1.z * s, c2.z * s}}};
    }
}

}  // namespace quorin::core::physics
