#pragma once
// The static collision that the game runtime's simulation world publishes:
// snapshots of every placed collider plus the terrain, accepted by source and
// revision and rebuilt into one CollisionWorld. Publish rebuilds in place; the
// owner calls it on its own thread while nothing reads the world.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/physics/collision.h"
#include "core/physics/physics_math.h"

namespace quorin::core::physics {

// One placed collider: shared triangles in the collider's frame and a
// column-major 4 x 4 placement (element (r, k) at k*4 + r).
struct StaticBody {
    std::shared_ptr<std::vector<Triangle> const> triangles;
    std::array<float, 16> transform{};
};

// What a snapshot was built from and how current it is.
struct SnapshotStamp {
    // The scene document's identity and its load generation.
    std::array<std::uint64_t, 2> source{};
    // The scene's edit revision and the collision catalogue's revision.
    std::array<std::uint64_t, 2> revisions{};
    // The collision-relevant options; recorded, never compared.
    std::uint64_t key = 0;
};

struct PhysicsSnapshot {
    std::array<std::uint64_t, 2> source{};
    std::array<std::uint64_t, 2> revisions{};
    std::uint64_t key = 0;
    std::function<float(float, float)> height;  // terrain, possibly empty
    float terrainStep = 1.0f;
    std::vector<StaticBody> bodies;
};

struct PhysicsScene {
    explicit PhysicsScene(float cell = 4.0f) : collision(cell) {}

    // Installs the snapshot when it is for the wanted source and not older
    // than what is published; otherwise counts it in `refused` and changes
    // nothing. The snapshot's `height` moves into the world on acceptance.
    bool Publish(PhysicsSnapshot&& snapshot);

    CollisionWorld collision;
    SnapshotStamp published;
    // Kept current by the owner; only its `source` is compared.
    SnapshotStamp wanted;
    bool hasPublished = false;
    std::uint64_t refused = 0;
};

}  // namespace quorin::core::physics
