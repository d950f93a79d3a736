// Three layers of stamps keep rebuilds rare: the collision key is cached per
// document revision and heightfield revision, the static world stays while
// the key is unchanged even when the revision moves, and collider triangles
// are built once per asset and kind until the shapes change.
#include "core/runtime/simulation_world.h"

#include <bit>
#include <cstring>
#include <utility>

#include "core/foundation/canonical_writer.h"
#include "core/physics/collision.h"
#include "core/runtime/collision_catalog.h"
#include "core/scene/scene_document.h"

namespace quorin::core {
namespace {

// SplitMix64's finaliser over every absorbed word.
class KeyHasher {
public:
    // Each word is folded into everything absorbed before it, so the key depends on the order of
    // the words as well as on their values.
    void Word(std::uint64_t w) {
        h_ = Mix(h_ ^ w) + kGolden;
        ++n_;
    }
    // A value of fewer than 8 bytes: its bytes low, its length in the top byte.
    void Small(std::uint64_t bytes, unsigned k) { Word(bytes | (std::uint64_t(k) << 56)); }
    // Hashes the bits rather than the value, so 0.0 and -0.0 give different words, just as
    // SameBits tells them apart.
    void F32(float v) { Small(std::bit_cast<std::uint32_t>(v), 4); }
    // Whole groups of eight bytes become words and a shorter tail goes through Small. Twelve bytes
    // give one Word and one Small of length 4, while sixteen give two Words and no trace of where
    // the run ended, so callers absorb the length first wherever it can vary.
    void Run(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) Word(Load(p + i, 8));
        if (i < size) Small(Load(p + i, size - i), unsigned(size - i));
    }
    std::uint64_t Key() const { return Mix(n_ ^ h_); }

private:
    static constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ull;
    static std::uint64_t Mix(std::uint64_t x) {
        x ^= x >> 30;
        x *= 0xbf58476d1ce4e5b9ull;
        x ^= x >> 27;
        x *= 0x94d049bb133111ebull;
        x ^= x >> 31;
        return x;
    }
    // Assembles the value byte by byte, lowest first, so the data needs no alignment.
    static std::uint64_t Load(const unsigned char* p, std::size_t k) {
        std::uint64_t v = 0;
        for (std::size_t b = 0; b < k; ++b) v |= std::uint64_t(p[b]) << (8 * b);
        return v;
    }
    std::uint64_t h_ = kGolden;
    std::uint64_t n_ = 0;
};

const AssetShapes& NoShapes() {
    static const CollisionCatalog empty;
    return empty;
}

// Unlike ==, a NaN equals itself here when the bits match, so a NaN in a wall or in the cell
// override does not make the key cache miss on every call.
bool SameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Order counts: the same walls listed differently are unequal, which matches CollisionKey, where
// they are hashed in list order.
bool SameWalls(const std::vector<SimulationWorld::Wall>& a,
               const std::vector<SimulationWorld::Wall>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SameBits(a[i].x0, b[i].x0) || !SameBits(a[i].z0, b[i].z0) ||
            !SameBits(a[i].x1, b[i].x1) || !SameBits(a[i].z1, b[i].z1)) {
            return false;
        }
    }
    return true;
}

physics::Vec3 V(float x, float y, float z) { return {x, y, z}; }

}  // namespace

// The initialiser runs row by row, so each axis ends up down a column: the first row takes the x
// parts of the three axes and then p.x.
Matrix PoseMatrix(const std::array<Vector3, 3>& a, Vector3 p) {
    return Matrix{a[0].x, a[1].x, a[2].x, p.x, a[0].y, a[1].y, a[2].y, p.y,
                  a[0].z, a[1].z, a[2].z, p.z, 0.0f,   0.0f,   0.0f,   1.0f};
}

Matrix ObjectPoseMatrix(const Scene& scene, const SceneObject& object,
                        const std::function<float(float, float)>& height,
                        const ObjectIndex* index) {
    ObjectPose pose;
    // A failed WorldPose may have left anything in the pose, so the fallback replaces it as a
    // whole.
    if (!WorldPose(scene, object, height, pose, index)) {
        pose = LocalPose(object, height(object.x, object.z));
    }
    return PoseMatrix(pose.axes, pose.position);
}

// The document and the shapes are held by reference and must outlive this world. FollowDocument
// already computes a collision key here, which can call the height function, so that must be
// callable at construction.
SimulationWorld::SimulationWorld(SceneDocument& document, const AssetShapes& shapes,
                                 HeightFunction height, const void* source)
    : document_(document),
      physics_(4.0f),
      shapes_(shapes),
      height_(std::move(height)),
      source_(source ? source : &document) {
    FollowDocument();
}

// ownDocument_ is declared before document_ and is therefore initialised first; swapping the two
// declarations would bind the reference through a null pointer.
SimulationWorld::SimulationWorld()
    : ownDocument_(std::make_unique<SceneDocument>()),
      document_(*ownDocument_),
      physics_(4.0f),
      shapes_(NoShapes()),
      height_([](float, float) { return 0.0f; }),
      source_(ownDocument_.get()) {
    FollowDocument();
}

SimulationWorld::~SimulationWorld() { Release(); }

// Clearing hasPublished makes the next Collision call rebuild even when the key is unchanged, and
// the all-ones generation makes the next FollowDocument refresh the wanted stamp. Triangle lists
// that others still hold stay alive through their shared pointers.
void SimulationWorld::Release() {
    physics_.collision.Clear();
    physics_.hasPublished = false;
    physics_.published = physics::SnapshotStamp{};
    dynamics_.Clear();
    colliders_.clear();
    collidersRevision_ = ~std::uint64_t{0};
    keyCache_.valid = false;
    followedResetGeneration_ = ~std::uint64_t{0};
}

// The wanted stamp is refreshed when the reset generation moves, not on ordinary edits; those are
// picked up by the stamp comparison in Collision.
void SimulationWorld::FollowDocument() {
    if (document_.resetGeneration == followedResetGeneration_) return;
    followedResetGeneration_ = document_.resetGeneration;
    physics_.wanted = PhysicsSource();
}

// The parts of the stamp are compared differently: Collision needs the source, the shapes revision
// and the key to match exactly, but tolerates a changed document revision in revisions[0].
physics::SnapshotStamp SimulationWorld::PhysicsSource() const {
    physics::SnapshotStamp stamp;
    stamp.source = {static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(source_)),
                    document_.resetGeneration};
    stamp.revisions = {document_.revision, shapes_.Revision()};
    stamp.key = CollisionKey();
    return stamp;
}

// On a cache hit nothing is hashed, neither heights nor poses. Walls and the cell override are
// public fields without a counter, so they are compared by value each time. Whatever new input is
// added to the hash must also be covered by this check, or the old key would be returned after it
// changes.
std::uint64_t SimulationWorld::CollisionKey() const {
    const Scene& scene = document_.scene;
    const Terrain& terrain = scene.terrain;
    const std::uint64_t shapesRevision = shapes_.Revision();
    const std::uint64_t owner = terrain.clock.Owner();
    KeyCache& c = keyCache_;
    if (c.valid && c.resetGeneration == document_.resetGeneration &&
        c.revision == document_.revision && c.clockOwner == owner &&
        c.sampleRevision == terrain.revision && c.shapesRevision == shapesRevision &&
        SameBits(c.cellSizeOverride, cellSizeOverride) && SameWalls(c.walls, walls)) {
        return c.key;
    }
    const double start = Now();
    KeyHasher k;
    k.F32(terrain.width);
    k.F32(terrain.depth);
    k.Small(terrain.legacyField ? 1 : 0, 1);
    const std::size_t samples = terrain.heights.size();
    // The count goes in before the samples because Run does not mark its own length.
    k.Word(samples);
    if (samples != 0) k.Run(terrain.heights.data(), samples * sizeof(float));
    // An origin at zero adds nothing to the key. Either coordinate being nonzero adds both: (0,
    // 64) contributes two values. The negated comparison also lets a NaN through to the hash,
    // while -0.0 counts as zero.
    if (!(terrain.originX == 0.0f) || !(terrain.originZ == 0.0f)) {
        k.F32(terrain.originX);
        k.F32(terrain.originZ);
    }
    // A marker is enough, since the x and z of the borders follow from the width, depth and origin
    // absorbed above.
    if (terrain.boundaryWalls) k.Word(0x57414c4c);
    for (const Wall& w : walls) {
        k.F32(w.x0);
        k.F32(w.z0);
        k.F32(w.x1);
        k.F32(w.z1);
    }
    // Without walls, an override of zero or less is left out, because Collision then uses the
    // terrain's own spacing and the result is the same.
    if (!walls.empty() || cellSizeOverride > 0.0f) k.F32(cellSizeOverride);
    const ObjectIndex& index = Objects();
    for (const SceneObject& object : scene.objects) {
        // This filter and the gameControlled test below must agree with the loop in Collision. An
        // object built there but skipped here could move without causing a rebuild.
        if (!object.solid || object.body != SceneObject::BodyNone || Roaming(object)) continue;
        // A door adds its id but not its pose, since Collision leaves doors out of the static
        // bodies. Moving one keeps the key; adding or removing a solid one changes it.
        if (object.door) {
            k.Word(static_cast<std::uint64_t>(static_cast<std::int64_t>(object.id)));
            k.Word(0xd004);
            continue;
        }
        const AssetShape* shape = shapes_.Find(object.asset);
        if (shape && shape->gameControlled) continue;
        // With the length first, the bytes of a name cannot run into what follows. A name of ten
        // characters gives the word 10, one word of eight bytes and a Small of two.
        k.Word(object.asset.size());
        k.Run(object.asset.data(), object.asset.size());
        // An asset without a shape is hashed as all ones, the same -1 that Collider uses as the
        // kind of its box.
        k.Small(shape ? static_cast<std::uint32_t>(shape->collision) : 0xffffffffu, 4);
        // The final world matrix is hashed instead of the object's fields, so a moved parent or
        // changed ground under the object shows up in the key as well.
        const Matrix m = ObjectPoseMatrix(scene, object, height_, &index);
        const float floats[16] = {m.m0, m.m1, m.m2,  m.m3,  m.m4,  m.m5,  m.m6,  m.m7,
                                  m.m8, m.m9, m.m10, m.m11, m.m12, m.m13, m.m14, m.m15};
        k.Run(floats, sizeof floats);
    }
    // The stamps stored are those read at the start, so they describe the state the key was
    // computed from.
    c.valid = true;
    c.resetGeneration = document_.resetGeneration;
    c.revision = document_.revision;
    c.clockOwner = owner;
    c.sampleRevision = terrain.revision;
    c.shapesRevision = shapesRevision;
    c.walls = walls;
    c.cellSizeOverride = cellSizeOverride;
    c.key = k.Key();
    if (clock) statistics.keyMs += Now() - start;
    return c.key;
}

physics::CollisionWorld& SimulationWorld::Collision() {
    FollowDocument();
    const physics::SnapshotStamp stamp = PhysicsSource();
    physics::SnapshotStamp& published = physics_.published;
    // Suppose revision 7 is published and an edit to a non-solid object makes it 8. The key is the
    // same, so the stamp just moves to 8 and the triangles stay. The less-than test keeps the
    // stamp from moving backwards.
    if (physics_.hasPublished && published.source == stamp.source &&
        published.revisions[1] == stamp.revisions[1] && published.key == stamp.key) {
        if (published.revisions[0] < stamp.revisions[0]) published = stamp;
        return physics_.collision;
    }

    ++statistics.rebuilds;
    const double start = Now();
    const Scene& scene = document_.scene;
    const Terrain& terrain = scene.terrain;
    physics::PhysicsSnapshot snapshot;
    snapshot.source = stamp.source;
    snapshot.revisions = stamp.revisions;
    snapshot.key = stamp.key;
    // Captures this, so the snapshot's height function must not be called after the world is gone.
    snapshot.height = [this](float x, float z) { return height_(x, z); };
    // The spacing comes from the shorter side: 128 by 64 with 65 samples gives 64 / 64 = 1. The
    // division needs at least two samples.
    snapshot.terrainStep = cellSizeOverride > 0.0f ? cellSizeOverride
                                                   : std::min(terrain.width, terrain.depth) /
                                                         static_cast<float>(terrain.samples - 1);

    for (const SceneObject& object : scene.objects) {
        if (!object.solid || Roaming(object) || object.door ||
            object.body != SceneObject::BodyNone) {
            continue;
        }
        const AssetShape* shape = shapes_.Find(object.asset);
        if (shape && shape->gameControlled) continue;
        physics::StaticBody body;
        // Objects with the same asset and kind share one triangle list; the transform is what sets
        // them apart.
        body.triangles = Collider(shape);
        body.transform = MatrixColumns(ObjectPoseMatrix(scene, object, height_, nullptr));
        snapshot.bodies.push_back(std::move(body));
    }

    if (!walls.empty()) {
        // The margins carry the walls well past the terrain at both ends: heights from -3 to 20
        // give walls from -67 to 276.
        const float lo = terrain.minHeight - 64.0f;
        const float hi = terrain.maxHeight + 256.0f;
        auto triangles = std::make_shared<std::vector<physics::Triangle>>();
        triangles->reserve(walls.size() * 4);
        for (const Wall& w : walls) {
            const physics::Vec3 a = V(w.x0, lo, w.z0), b = V(w.x0, hi, w.z0);
            const physics::Vec3 c = V(w.x1, hi, w.z1), d = V(w.x1, lo, w.z1);
            // Each wall is a quad cut into two triangles, and both are added again with reversed
            // winding so that the wall has a face towards either side. That makes the four per
            // wall reserved above.
            triangles->push_back({a, b, c});
            triangles->push_back({a, c, d});
            triangles->push_back({a, c, b});
            triangles->push_back({a, d, c});
        }
        physics::StaticBody body;
        body.triangles = std::move(triangles);
        // Identity, because the wall corners are already in world coordinates.
        body.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        snapshot.bodies.push_back(std::move(body));
    } else if (terrain.boundaryWalls) {
        // The four borders, each as two triangles facing into the map.
        const float lo = terrain.minHeight - 64.0f;
        const float hi = terrain.maxHeight + 256.0f;
        // The origin is the centre of the map: origin 10 and width 100 put the borders at -40 and
        // 60.
        const float x0 = terrain.originX - terrain.width / 2.0f;
        const float x1 = terrain.originX + terrain.width / 2.0f;
        const float z0 = terrain.originZ - terrain.depth / 2.0f;
        const float z1 = terrain.originZ + terrain.depth / 2.0f;
        auto triangles = std::make_shared<std::vector<physics::Triangle>>();
        *triangles = {
            {V(x0, lo, z0), V(x0, hi, z0), V(x0, hi, z1)},
            {V(x0, lo, z0), V(x0, hi, z1), V(x0, lo, z1)},
            {V(x1, lo, z1), V(x1, hi, z1), V(x1, hi, z0)},
            {V(x1, lo, z1), V(x1, hi, z0), V(x1, lo, z0)},
            {V(x1, lo, z0), V(x1, hi, z0), V(x0, hi, z0)},
            {V(x1, lo, z0), V(x0, hi, z0), V(x0, lo, z0)},
            {V(x0, lo, z1), V(x0, hi, z1), V(x1, hi, z1)},
            {V(x0, lo, z1), V(x1, hi, z1), V(x1, lo, z1)},
        };
        physics::StaticBody body;
        body.triangles = std::move(triangles);
        body.transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        snapshot.bodies.push_back(std::move(body));
    }

    const double built = Now();
    if (clock) statistics.buildMs += built - start;
    physics_.Publish(std::move(snapshot));  // a refusal keeps the previous world
    if (clock) statistics.publishMs += Now() - built;
    // Read back from the physics scene, so after a refused publish this still counts the world
    // that stayed in place.
    statistics.triangles = physics_.collision.Triangles().size();
    return physics_.collision;
}

// The builder runs on a miss and its result is stored afterwards, so a builder that throws leaves
// no entry behind. A later call with the same name and kind gets the first result even if its
// builder differs. Clearing the cache does not invalidate lists already handed out.
SimulationWorld::Triangles SimulationWorld::Collider(const std::string& name, AssetCollision kind,
                                                     const ColliderBuilder& builder) {
    const std::uint64_t revision = shapes_.Revision();
    if (revision != collidersRevision_) {
        colliders_.clear();
        collidersRevision_ = revision;
    }
    const auto key = std::make_pair(name, static_cast<int>(kind));
    const auto found = colliders_.find(key);
    if (found != colliders_.end()) return found->second;
    Triangles made = std::make_shared<const std::vector<physics::Triangle>>(builder());
    colliders_.emplace(key, made);
    return made;
}

SimulationWorld::Triangles SimulationWorld::Collider(const AssetShape* shape) {
    if (shape == nullptr) {
        // The kind -1 keeps the box apart from the entries of real assets.
        return Collider(std::string(), static_cast<AssetCollision>(-1),
                        [] { return UnitBoxCollider(); });
    }
    // Capturing the shape pointer is fine because the builder is run, if at all, before this call
    // returns.
    return Collider(shape->id, shape->collision,
                    [this, shape] { return shapes_.BuildCollider(*shape); });
}

// Bodies are rebuilt when the reset generation, document revision or shapes revision differs from
// what they were built with. A replace within the same map keeps their motion; any other change
// starts them again from the document.
void SimulationWorld::SyncDynamics() {
    FollowDocument();
    const std::uint64_t shapesRevision = shapes_.Revision();
    const ObjectDynamics::Source& built = dynamics_.source;
    if (dynamics_.built && built.resetGeneration == document_.resetGeneration &&
        built.revision == document_.revision && built.shapesRevision == shapesRevision) {
        return;
    }
    const double start = Now();
    if (document_.lastChange == DocumentChange::Replace && dynamics_.built &&
        built.resetGeneration == document_.resetGeneration) {
        // Motion must be saved before Build replaces the bodies. The map is keyed by object id, so
        // if object 12 leaves the window its motion waits here until a later replace brings 12
        // back.
        for (const ObjectDynamics::Entry& e : dynamics_.entries) {
            const physics::DynamicBody& body = dynamics_.world.Get(dynamics_.BodyOf(e.object));
            CarriedBody& carried = carriedBodies[e.object];
            carried.position = body.position;
            carried.orientation = body.rotation;
            carried.velocity = body.velocity;
            carried.angularVelocity = body.angularVelocity;
        }
        dynamics_.Build(document_, shapes_, height_);
        for (const ObjectDynamics::Entry& e : dynamics_.entries) {
            const auto found = carriedBodies.find(e.object);
            if (found == carriedBodies.end()) continue;
            const CarriedBody& c = found->second;
            dynamics_.Carry(e.object, c.position, c.orientation, c.velocity, c.angularVelocity);
            // Erased once used, so an old state cannot be applied a second time.
            carriedBodies.erase(found);
        }
    } else {
        // Ids from another map could match by chance, so saved motion is dropped. This has to come
        // before Build, because built refers to the live source stamp.
        if (built.resetGeneration != document_.resetGeneration) carriedBodies.clear();
        dynamics_.Build(document_, shapes_, height_);
    }
    if (clock) statistics.dynamicsMs += Now() - start;
}

// Follows the same pattern as SyncDynamics: on a replace within one map, save the door states,
// sync, then restore those whose ids are present. States of absent doors wait in carriedDoors.
void SimulationWorld::SyncDoors() {
    FollowDocument();
    const bool sameMap = doors_.syncedResetGeneration == document_.resetGeneration;
    // Evaluated before Sync, while doors_ still holds the stamps of the previous sync. The
    // revision test stops later calls for the same replace from saving and restoring again.
    const bool carry = document_.lastChange == DocumentChange::Replace && sameMap &&
                       doors_.syncedRevision != document_.revision;
    const bool timed = !sameMap || doors_.syncedRevision != document_.revision;
    const double start = timed ? Now() : 0.0;
    if (!sameMap) carriedDoors.clear();
    if (carry) {
        for (const DoorSystem::Door& d : doors_.doors) carriedDoors[d.id] = d;
    }
    const Scene& scene = document_.scene;
    doors_.Sync(
        scene, document_.resetGeneration, document_.revision, shapes_.Revision(),
        [this](const SceneObject& object) -> const std::vector<physics::Triangle>& {
            // The returned reference outlives the temporary shared pointer because the cache in
            // colliders_ holds the same list.
            return *Collider(shapes_.Find(object.asset));
        },
        [this, &scene](const SceneObject& object) {
            return ObjectPoseMatrix(scene, object, height_, nullptr);
        });
    if (carry) {
        for (const DoorSystem::Door& d : doors_.doors) {
            const auto found = carriedDoors.find(d.id);
            if (found == carriedDoors.end()) continue;
            doors_.Restore(found->second);
            carriedDoors.erase(found);
        }
    }
    if (timed && clock) statistics.doorsMs += Now() - start;
}

// Doors move first, so bodies step after the doors have reached their new places.
void SimulationWorld::StepDynamics(float step, const ParallelForHook* parallelFor) {
    SyncDoors();
    doors_.Step(step);
    SyncDynamics();
    // With no bodies, the collision world is passed as it stands, which avoids a key check and a
    // possible rebuild on every step. Otherwise Collision brings it up to date first.
    if (dynamics_.entries.empty()) {
        dynamics_.Step(physics_.collision, step, nullptr);
    } else {
        dynamics_.Step(Collision(), step, parallelFor);
    }
}

// A character attached to a parent, or with no radius or speed, does not count as roaming and can
// be part of the static collision.
bool SimulationWorld::Roaming(const SceneObject& object) const {
    return roamingAllowed && object.character && object.animate && object.roamRadius > 0.0f &&
           object.walkSpeed > 0.0f && object.parent == 0;
}

Matrix SimulationWorld::ObjectPose(const SceneObject& object, const ObjectIndex* index) const {
    return ObjectPoseMatrix(document_.scene, object, height_, index);
}

// The storage address and count are checked too, so an object list that was reallocated or resized
// is noticed even if no counter moved. A rebuild destroys the previous index, so references should
// not be kept across edits.
const ObjectIndex& SimulationWorld::Objects() const {
    const std::vector<SceneObject>& objects = document_.scene.objects;
    IndexCache& c = indexCache_;
    if (!c.index || c.resetGeneration != document_.resetGeneration ||
        c.revision != document_.revision || c.objects != objects.data() ||
        c.count != objects.size()) {
        c.index.emplace(document_.scene);
        c.resetGeneration = document_.resetGeneration;
        c.revision = document_.revision;
        c.objects = objects.data();
        c.count = objects.size();
    }
    return *c.index;
}

void SimulationWorld::WriteDynamicsState(CanonicalWriter& writer) const {
    dynamics_.WriteDeterministicState(writer);
}

void SimulationWorld::WriteDoorState(CanonicalWriter& writer) const {
    doors_.WriteDeterministicState(writer);
}

const Scene& SimulationWorld::CurrentScene() const { return document_.scene; }

}  // namespace quorin::core
