// Hinge arithmetic is single precision, written term by term and through the
// deterministic sine and cosine, so every machine swings leaves alike.
#include "core/runtime/door_system.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "core/foundation/canonical_writer.h"
#include "core/foundation/libm.h"
#include "core/gpu_assets/collider_triangles.h"
#include "core/physics/shapes/collider_build.h"

namespace quorin::core {
namespace {

using Columns = std::array<float, 16>;

// Column form: element (r, k) at 4k + r.
Columns Multiply(const Columns& a, const Columns& b) {
    // The product applies b first, then a. The sum starts from the first term and adds the others
    // in a fixed order, since regrouping float additions could change the rounding between
    // machines.
    Columns out{};
    for (int k = 0; k < 4; ++k) {
        for (int r = 0; r < 4; ++r) {
            float sum = a[std::size_t(r)] * b[std::size_t(4 * k)];
            for (int j = 1; j < 4; ++j)
                sum = sum + a[std::size_t(4 * j + r)] * b[std::size_t(4 * k + j)];
            out[std::size_t(4 * k + r)] = sum;
        }
    }
    return out;
}

Columns Diagonal(float x, float y, float z) {
    Columns m{};
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 1.0f;
    return m;
}

// Into the range between 0 and the opening angle; a NaN is closed.
float ClampAngle(float angle, float opening) {
    // The opening angle may be negative: with -90 the range is -90 to 0, so an angle of 20 becomes
    // 0.
    if (std::isnan(angle)) return 0.0f;
    const float lo = std::min(0.0f, opening);
    const float hi = std::max(0.0f, opening);
    return angle < lo ? lo : (angle > hi ? hi : angle);
}

const char* const kLocked = "A porta esta trancada.";
const char* const kNoneInReach = "Nenhuma porta ao alcance, na sua frente.";
const char* const kDoorsTruncated = "as portas do snapshot estao truncadas ou trazem bytes a mais";

}  // namespace

DoorSystem::DoorSystem() : overlay(2.0f) {}

// A turn about the vertical line through the pivot. Positive degrees carry +X towards -Z.
std::array<float, 16> DoorSystem::Hinge(const SceneDoor& door, float degrees) {
    const float a = degrees * 3.1415927f / 180.0f;
    const float c = quorin_libm_cosf(a);
    const float s = quorin_libm_sinf(a);
    const float px = door.pivot_x;
    const float pz = door.pivot_z;
    // The last column is the pivot minus the rotated pivot, which keeps the hinge line in place.
    // With pivot (1, 0) and 90 degrees it is (1, 0, 1): the point x = 1, z = 0 stays put and x =
    // 2, z = 0 goes to x = 1, z = -1.
    return {c,
            0.0f,
            -s,
            0.0f,  // column 0
            0.0f,
            1.0f,
            0.0f,
            0.0f,  // column 1
            s,
            0.0f,
            c,
            0.0f,  // column 2
            px - px * c - pz * s,
            0.0f,
            pz + px * s - pz * c,
            1.0f};
}

// Reading right to left, the leaf is scaled, turned and unscaled before `base` places it, so the
// pivot is measured in scaled units and an uneven scale does not shear the turning leaf. With
// scale 2 and pivot 1 on X, a leaf point at 0.5 lies on the hinge. At 0 degrees the scales cancel
// and the pose is `base`. Scale components must not be zero.
std::array<float, 16> DoorSystem::LeafPose(const Door& door, float degrees) {
    const Columns inverse =
        Diagonal(1.0f / door.scale[0], 1.0f / door.scale[1], 1.0f / door.scale[2]);
    const Columns scale = Diagonal(door.scale[0], door.scale[1], door.scale[2]);
    return Multiply(Multiply(Multiply(door.base, inverse), Hinge(door.door, degrees)), scale);
}

// `out` is replaced, not appended to, so callers can reuse one buffer across doors.
void DoorSystem::LeafTriangles(const Door& door, float degrees,
                               std::vector<physics::Triangle>& out) {
    out.clear();
    const Columns pose = LeafPose(door, degrees);
    out.reserve(door.leaf.size());
    for (const physics::Triangle& t : door.leaf) {
        out.push_back({physics::TransformPoint(pose, t.a), physics::TransformPoint(pose, t.b),
                       physics::TransformPoint(pose, t.c)});
    }
}

// Rebuilds the doors from the scene when one of the three counters has changed. Doors keep their
// running state by id while the reset generation stays the same; after a reset they all start from
// their scene settings.
void DoorSystem::Sync(const Scene& scene, std::uint64_t resetGeneration, std::uint64_t revision,
                      std::uint64_t shapesRevision, const LeafTrianglesOf& leafTriangles,
                      const PlacementOf& placement) {
    if (resetGeneration == syncedResetGeneration && revision == syncedRevision &&
        shapesRevision == syncedShapesRevision) {
        return;
    }
    // Must be worked out before the next line overwrites the stored generation.
    const bool sameMap = resetGeneration == syncedResetGeneration;
    syncedResetGeneration = resetGeneration;
    syncedRevision = revision;
    syncedShapesRevision = shapesRevision;

    // Built aside because Find still looks up the old state in `doors` during the loop.
    std::vector<Door> next;
    for (const SceneObject& object : scene.objects) {
        if (!object.door) continue;
        Door d;
        d.id = object.id;
        d.door = *object.door;
        d.base = MatrixColumns(placement(object));
        d.scale = {object.scaleX, object.scaleY, object.scaleZ};
        d.leaf = leafTriangles(object);
        d.blocked = false;
        const Door* current = sameMap ? Find(object.id) : nullptr;
        if (current) {
            d.open = current->open;
            d.openFor = current->openFor;
            // A lock changed at run time survives a resync, unless the scene's own lock setting
            // was edited; then the new setting wins.
            d.locked = d.door.locked == current->door.locked ? current->locked : d.door.locked;
            // The opening may have shrunk: a door at 80 degrees whose opening is now 60 drops to
            // 60.
            d.angle = ClampAngle(current->angle, d.door.open_angle);
        } else {
            d.open = d.door.start_open;
            d.angle = d.open ? d.door.open_angle : 0.0f;
            d.openFor = 0.0f;
            d.locked = d.door.locked;
        }
        next.push_back(std::move(d));
    }
    // Id order makes stepping, captured bytes and written state independent of the order of
    // objects in the scene.
    std::stable_sort(next.begin(), next.end(),
                     [](const Door& a, const Door& b) { return a.id < b.id; });
    doors = std::move(next);
    overlayDirty = true;
}

// Notes last for one Step, which clears them, so each walker has to be noted again before the next
// one.
void DoorSystem::NoteWalker(physics::Vec3 position, const physics::Body& body) {
    WalkerNote note;
    note.position = position;
    note.body[0] = body.radius;
    note.body[1] = body.height;
    note.body[2] = body.step;
    note.body[3] = body.jumpSpeed;
    walkers.push_back(note);
}

// Tests the leaf at a proposed angle, not the current one, against each noted walker as an upright
// cylinder.
bool DoorSystem::Touches(const Door& door, float degrees) const {
    if (walkers.empty()) return false;
    std::vector<physics::Triangle> leaf;
    LeafTriangles(door, degrees, leaf);
    for (const WalkerNote& w : walkers) {
        const physics::Point p{w.position.x, w.position.z};
        for (const physics::Triangle& t : leaf) {
            // The cylinder starts 0.05 above the feet, so a leaf edge at floor level does not
            // count as contact.
            if (physics::CylinderTouches(t, p, w.body[0], w.position.y + 0.05f,
                                         w.position.y + w.body[1])) {
                return true;
            }
        }
    }
    return false;
}

// Moves each leaf towards its target, the opening angle or 0, by at most speed times dt. Interact
// and SetOpen only change the target; the swing happens here.
void DoorSystem::Step(float dt) {
    for (Door& door : doors) {
        door.blocked = false;
        const float a = door.angle;
        const float opening = door.door.open_angle;
        float b = 0.0f;
        if (door.open) {
            // Exact comparison works because the min and max below land on the target value
            // itself.
            if (a == opening) {
                if (door.door.auto_close > 0.0f) {
                    door.openFor += dt;
                    // With auto_close 2 and dt 0.5, the fourth step spent fully open brings
                    // openFor to 2 and turns the target to closed; the leaf starts moving on the
                    // next step. An auto_close of 0 or less keeps the door open.
                    if (!(door.door.auto_close > door.openFor)) {
                        door.open = false;
                        door.openFor = 0.0f;
                    }
                }
                continue;
            }
            b = opening;
        } else {
            if (a == 0.0f) continue;
            b = 0.0f;
        }
        const float move = door.door.speed * dt;
        // The direction comes from the target, so negative openings work: from -88 towards -90
        // with a move of 5, max(-93, -90) stops at -90.
        const float d = b > a ? std::min(a + move, b) : std::max(a - move, b);
        // Tested before it is stored, so a blocked step leaves the angle as it was. A closing door
        // turns back to opening, while an opening one tries again next step.
        if (Touches(door, d)) {
            door.blocked = true;
            if (!door.open) {
                door.open = true;
                door.openFor = 0.0f;
            }
        } else {
            door.openFor = 0.0f;
            door.angle = d;
            overlayDirty = true;
        }
    }
    walkers.clear();
}

// Toggles the nearest door within its own radius and roughly ahead. Distance and direction are
// horizontal only, measured to the mean of the leaf's corners at its current angle.
bool DoorSystem::Interact(physics::Vec3 origin, physics::Vec3 forward, std::string& message,
                          int* door) {
    if (doors.empty()) {
        message = kNoneInReach;
        return false;
    }
    // The horizontal length of `forward`, which need not be normalised; the cosine below divides
    // by it.
    const float f = std::sqrt(forward.x * forward.x + forward.z * forward.z);
    Door* best = nullptr;
    float bestDistance = 0.0f;
    std::vector<physics::Triangle> leaf;
    for (Door& d : doors) {
        LeafTriangles(d, d.angle, leaf);
        if (leaf.empty()) continue;
        float sx = 0.0f, sz = 0.0f;
        for (const physics::Triangle& t : leaf) {
            sx = sx + t.a.x + t.b.x + t.c.x;
            sz = sz + t.a.z + t.b.z + t.c.z;
        }
        const float corners = static_cast<float>(leaf.size() * 3);
        const float dx = sx / corners - origin.x;
        const float dz = sz / corners - origin.z;
        const float l = std::sqrt(dx * dx + dz * dz);
        // Written as a negation so that a NaN distance also skips the door.
        if (!(l <= d.door.radius)) continue;
        // The facing test is left out when looking almost straight up or down, or within 0.35 of
        // the leaf, where the direction means little. Otherwise a cosine of 0.5 allows 60 degrees
        // to either side.
        if (f > 0.0001f && l > 0.35f) {
            const float cosine = (dx * forward.x + dz * forward.z) / (f * l);
            if (!(cosine >= 0.5f)) continue;
        }
        // Strictly less, so at equal distance the door with the lower id wins.
        if (best == nullptr || l < bestDistance) {
            best = &d;
            bestDistance = l;
        }
    }
    if (best == nullptr) {
        message = kNoneInReach;
        return false;
    }
    // Set before the lock check, so the caller learns which door refused. It is left untouched
    // when none is in reach.
    if (door) *door = best->id;
    if (best->locked) {
        message = kLocked;
        return false;
    }
    best->open = !best->open;
    best->openFor = 0.0f;
    message = best->open ? "Porta aberta." : "Porta fechada.";
    return true;
}

DoorSystem::Door* DoorSystem::Mutable(int id) {
    for (Door& d : doors) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

const DoorSystem::Door* DoorSystem::Find(int id) const {
    for (const Door& d : doors) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

// A locked door refuses closing as well as opening. On success only the target changes, and Step
// swings the leaf.
bool DoorSystem::SetOpen(int id, bool open, std::string& error) {
    Door* d = Mutable(id);
    if (d == nullptr) {
        error = "O objeto " + std::to_string(id) + " nao e uma porta.";
        return false;
    }
    if (d->locked) {
        error = kLocked;
        return false;
    }
    d->open = open;
    d->openFor = 0.0f;
    return true;
}

// Unlike SetOpen, this ignores the lock and puts the leaf at its end angle at once, without
// testing walkers.
bool DoorSystem::Force(int id, bool open) {
    Door* d = Mutable(id);
    if (d == nullptr) return false;
    d->open = open;
    d->angle = open ? d->door.open_angle : 0.0f;
    d->openFor = 0.0f;
    overlayDirty = true;
    return true;
}

// Copies only the running state; hinge settings and leaf stay those of the current scene, so the
// saved angle is clamped to the current opening.
bool DoorSystem::Restore(const Door& saved) {
    Door* d = Mutable(saved.id);
    if (d == nullptr) return false;
    d->open = saved.open;
    d->openFor = saved.openFor;
    d->locked = saved.locked;
    d->angle = ClampAngle(saved.angle, d->door.open_angle);
    overlayDirty = true;
    return true;
}

// Rebuilt only when asked for after a change, so several moves between two calls cost one rebuild.
// Code that changes an angle or the door list must set overlayDirty, or the old leaves remain.
const physics::CollisionWorld& DoorSystem::Overlay() {
    if (overlayDirty) {
        overlay.Clear();
        std::vector<physics::Triangle> leaf;
        for (const Door& d : doors) {
            LeafTriangles(d, d.angle, leaf);
            for (const physics::Triangle& t : leaf) overlay.Add(t);
        }
        overlayDirty = false;
    }
    return overlay;
}

bool DoorSystem::Placement(int id, Matrix& out) const {
    const Door* d = Find(id);
    if (d == nullptr) return false;
    const Columns c = LeafPose(*d, d->angle);
    // Matrix lists its values row by row while the pose is stored by columns, hence the steps of
    // four.
    out = Matrix{c[0], c[4], c[8],  c[12], c[1], c[5], c[9],  c[13],
                 c[2], c[6], c[10], c[14], c[3], c[7], c[11], c[15]};
    return true;
}

// Writes nothing at all without doors, so a scene that has none adds no empty section to the
// state.
void DoorSystem::WriteDeterministicState(CanonicalWriter& writer) const {
    if (doors.empty()) return;
    writer.Section("portas");
    writer.U32("quantidade", static_cast<std::uint32_t>(doors.size()));
    for (const Door& d : doors) {
        // Widened through a signed type, so a negative id is sign-extended: -1 becomes 64 one
        // bits.
        writer.Entity(static_cast<std::uint64_t>(static_cast<std::int64_t>(d.id)));
        writer.Float("angle", d.angle);
        writer.Bool("open", d.open);
        writer.Float("openFor", d.openFor);
        writer.Bool("locked", d.locked);
    }
}

// Layout: a 4-byte count, then for each door id, angle, open, openFor and locked in 4 + 4 + 1 + 4
// + 1 = 14 bytes, lowest byte first. DecodeStates reads the same order, so both must change
// together with kStateBytes.
void DoorSystem::CaptureStates(std::vector<std::uint8_t>& out) const {
    out.clear();
    out.reserve(4 + doors.size() * kStateBytes);
    const auto put32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(static_cast<std::uint32_t>(doors.size()));
    for (const Door& d : doors) {
        put32(static_cast<std::uint32_t>(d.id));
        // The bit pattern is stored, so the float comes back exactly.
        put32(std::bit_cast<std::uint32_t>(d.angle));
        out.push_back(d.open ? 1 : 0);
        put32(std::bit_cast<std::uint32_t>(d.openFor));
        out.push_back(d.locked ? 1 : 0);
    }
}

// All or nothing: on failure `out` is empty. The doors returned carry only an id and running
// state, the fields Restore reads.
bool DoorSystem::DecodeStates(const std::vector<std::uint8_t>& bytes, std::vector<Door>& out,
                              std::string& error) {
    out.clear();
    std::size_t at = 0;
    // Does no bounds check of its own; it relies on the size tests made before each use.
    const auto get32 = [&bytes, &at]() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(bytes[at + std::size_t(i)]) << (8 * i);
        at += 4;
        return v;
    };
    if (bytes.size() < 4) {
        error = kDoorsTruncated;
        return false;
    }
    // Two doors need exactly 4 + 2 * 14 = 32 bytes. The product below is taken in 64 bits so that
    // a huge count cannot wrap round to a matching size.
    const std::uint32_t count = get32();
    // Every record must be there, and nothing after them, before anything is
    // reserved for the count.
    if (count > kMaxStates || std::uint64_t(count) * kStateBytes != bytes.size() - at) {
        error = kDoorsTruncated;
        return false;
    }
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Door d;
        d.id = static_cast<std::int32_t>(get32());
        d.angle = std::bit_cast<float>(get32());
        const std::uint8_t open = bytes[at++];
        d.openFor = std::bit_cast<float>(get32());
        const std::uint8_t locked = bytes[at++];
        // Flags other than 0 and 1 are refused rather than read as true, so accepted bytes would
        // be captured again unchanged.
        if (open > 1 || locked > 1) {
            out.clear();
            error = kDoorsTruncated;
            return false;
        }
        // An infinite or NaN openFor would upset the auto-close timer, and Restore does not clamp
        // it, so it is stopped here.
        if (!std::isfinite(d.angle) || !std::isfinite(d.openFor)) {
            out.clear();
            error = "as portas do snapshot trazem um numero que nao e finito";
            return false;
        }
        d.open = open == 1;
        d.locked = locked == 1;
        out.push_back(std::move(d));
    }
    return true;
}

}  // namespace quorin::core
