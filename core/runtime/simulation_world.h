#pragma once
// The simulation side of one world: the static collision (terrain height,
// every solid object, boundary walls), the rigid bodies of the scene's
// physics objects and the doors, each kept in step with the scene document.
// Nothing notifies it of edits: every entry point compares the document's
// counters, the asset shapes' revision and a content key of everything that
// shapes collision, and rebuilds only what is stale. A document replace (a
// streamed window of cells) carries body motion and door states over the
// rebuild; a reset (a new map) does not. Owner's thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/gpu_assets/collider_triangles.h"
#include "core/physics/dynamic_world.h"
#include "core/physics/physics_math.h"
#include "core/physics/physics_scene.h"
#include "core/runtime/door_system.h"
#include "core/runtime/object_dynamics.h"
#include "core/scene/object_pose.h"
#include "core/scene/scene.h"

namespace quorin::core {

struct CanonicalWriter;
class SceneDocument;
class AssetShapes;
struct AssetShape;

// Calls the per-index function once for every index below the count, on any
// threads, and returns when every call has finished.
using ParallelForHook = physics::ParallelForHook;

class SimulationWorld {
public:
    // The motion of one body kept across a rebuild.
    struct CarriedBody {
        physics::Vec3 position{};
        physics::Vec3 velocity{};
        physics::Vec3 angularVelocity{};
        physics::Quat orientation{0.0f, 0.0f, 0.0f, 1.0f};
    };

    struct Statistics {
        std::uint64_t rebuilds = 0;  // static collision rebuilds
        // Milliseconds, accumulated; they stay 0 while no clock is set.
        double keyMs = 0.0;
        double buildMs = 0.0;
        double publishMs = 0.0;
        double dynamicsMs = 0.0;
        double doorsMs = 0.0;
        std::uint64_t triangles = 0;  // of the static world after the last publish
    };

    // A vertical wall above the ground line from (x0, z0) to (x1, z1).
    struct Wall {
        float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f;
    };

    using HeightFunction = std::function<float(float x, float z)>;
    using Triangles = std::shared_ptr<const std::vector<physics::Triangle>>;
    using ColliderBuilder = std::function<std::vector<physics::Triangle>()>;

    // `source` tells this world's snapshots apart from any other; null means
    // the document's address.
    SimulationWorld(SceneDocument& document, const AssetShapes& shapes, HeightFunction height,
                    const void* source);
    virtual ~SimulationWorld();
    SimulationWorld(const SimulationWorld&) = delete;
    SimulationWorld& operator=(const SimulationWorld&) = delete;

    // Drops the static world, the bodies and the collider cache; the next
    // call rebuilds everything. Doors, carried state, walls and settings stay.
    void Release();
    void FollowDocument();
    std::uint64_t CollisionKey() const;
    physics::SnapshotStamp PhysicsSource() const;
    // The static collision world, rebuilt and published first when stale.
    physics::CollisionWorld& Collision();
    // One asset's collider in its own space, shared and immutable, built once
    // per (name, kind) until the shapes' revision changes.
    Triangles Collider(const std::string& name, AssetCollision kind,
                       const ColliderBuilder& builder);
    // With null, the 1 m box standing on the origin.
    Triangles Collider(const AssetShape* shape);

    virtual void SyncDynamics();
    void SyncDoors();
    // One step: doors, then bodies. The hook may be null.
    virtual void StepDynamics(float step, const ParallelForHook* parallelFor);

    // A character that walks about by itself stays out of the static collision.
    bool Roaming(const SceneObject& object) const;
    Matrix ObjectPose(const SceneObject& object, const ObjectIndex* index) const;
    const ObjectIndex& Objects() const;

    // What the simulation host writes and reads.
    virtual void WriteDynamicsState(CanonicalWriter& writer) const;
    virtual void WriteDoorState(CanonicalWriter& writer) const;
    virtual const Scene& CurrentScene() const;

    ObjectDynamics& Dynamics() { return dynamics_; }
    const ObjectDynamics& Dynamics() const { return dynamics_; }
    DoorSystem& Doors() { return doors_; }
    const DoorSystem& Doors() const { return doors_; }
    physics::PhysicsScene& Physics() { return physics_; }
    const SceneDocument& Document() const { return document_; }
    // For those that act on the world through it, such as world scripts.
    SceneDocument& Document() { return document_; }
    // The ground height the world was built with, at (x, z).
    float Height(float x, float z) const { return height_(x, z); }
    const AssetShapes& Shapes() const { return shapes_; }

    bool roamingAllowed = true;
    std::map<int, CarriedBody> carriedBodies;
    std::map<int, DoorSystem::Door> carriedDoors;
    // Set by nothing in the engine yet; a non-empty list replaces the
    // terrain's own borders.
    std::vector<Wall> walls;
    float cellSizeOverride = 0.0f;  // > 0 replaces the terrain sample spacing
    std::function<void(float x, float z, std::array<float, 4>& weights)> materialAdjustment;
    std::function<const Terrain*(float x, float z)> terrainLookup;
    mutable Statistics statistics;
    std::function<double()> clock;  // milliseconds

protected:
    // For stand-ins that replace the stepping and state operations: an
    // empty document of its own, no asset shapes and flat ground.
    SimulationWorld();

private:
    struct KeyCache {
        bool valid = false;
        std::uint64_t resetGeneration = 0;
        std::uint64_t revision = 0;
        std::uint64_t clockOwner = 0;
        std::uint64_t sampleRevision = 0;
        std::uint64_t shapesRevision = 0;
        // Walls and the cell override change no document counter.
        std::vector<Wall> walls;
        float cellSizeOverride = 0.0f;
        std::uint64_t key = 0;
    };
    struct IndexCache {
        std::optional<ObjectIndex> index;
        std::uint64_t resetGeneration = 0;
        std::uint64_t revision = 0;
        const SceneObject* objects = nullptr;
        std::size_t count = 0;
    };

    double Now() const { return clock ? clock() : 0.0; }

    std::unique_ptr<SceneDocument> ownDocument_;  // stand-ins only
    SceneDocument& document_;
    physics::PhysicsScene physics_;
    ObjectDynamics dynamics_;
    DoorSystem doors_;
    const AssetShapes& shapes_;
    HeightFunction height_;
    const void* source_;
    std::uint64_t followedResetGeneration_ = ~std::uint64_t{0};
    std::map<std::pair<std::string, int>, Triangles> colliders_;
    std::uint64_t collidersRevision_ = ~std::uint64_t{0};
    mutable KeyCache keyCache_;
    mutable IndexCache indexCache_;
};

// The matrix whose columns are the three axes and whose translation is the
// position.
Matrix PoseMatrix(const std::array<Vector3, 3>& axes, Vector3 position);
// The object's world pose as a matrix; an object whose parent chain is broken
// stands on the ground at its own x and z.
Matrix ObjectPoseMatrix(const Scene& scene, const SceneObject& object,
                        const std::function<float(float, float)>& height, const ObjectIndex* index);

}  // namespace quorin::core
