#pragma once
// The asset collision the simulation world reads, taken from the world
// runtime's asset library: each entry's collision kind, game-controlled flag,
// bounds, fit and hull points, copied once per library revision.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/runtime/collision_catalog.h"

namespace quorin::core {

class WorldRuntime;
struct SceneAsset;

class LibraryShapes final : public AssetShapes {
public:
    explicit LibraryShapes(WorldRuntime* runtime) : runtime_(runtime) {}

    // Null when the library has no such asset. The pointer stays valid until
    // the same id is refilled or the runtime goes.
    const AssetShape* Find(const std::string& id) const override;
    // The asset's collider in its placed space; an asset the library does not
    // hold gives the 1 m box standing on the origin.
    std::vector<physics::Triangle> BuildCollider(const AssetShape& shape) const override;
    std::uint64_t Revision() const override;
    const AssetDescriptor* Descriptor(const std::string& id) const override;

private:
    struct Cached {
        AssetShape shape;
        std::uint64_t revision = 0;
        bool valid = false;
    };

    WorldRuntime* runtime_;
    mutable std::map<std::string, Cached> cache_;
};

// The collider of an entry of the given kind: from its loaded model's meshes
// when it has any, else from the triangles its package gave.
std::vector<physics::Triangle> AssetCollider(const SceneAsset& asset);

}  // namespace quorin::core
