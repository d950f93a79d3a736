#pragma once
// Asset collision for the simulation: the AssetShapes interface that the
// simulation world, the object dynamics and the script worlds ask, and its
// headless implementation over an asset library folder, which loads every
// object package with LoadCollisionAsset and answers from memory.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "asset_pipeline/asset_descriptor.h"
#include "core/foundation/error.h"
#include "core/foundation/math_types.h"
#include "core/gpu_assets/collider_triangles.h"
#include "core/physics/physics_math.h"
#include "core/runtime/collision_assets.h"

namespace quorin::core {

// The collision description of one asset.
struct AssetShape {
    std::string id;
    AssetCollision collision = kCollisionBox;
    // The asset's behaviour is driven by the game: it stays out of the static
    // collision.
    bool gameControlled = false;
    BoundingBox bounds;  // placed space
    Matrix placement{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                     0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<Float3> hullPoints;  // model space
};

class AssetShapes {
public:
    virtual ~AssetShapes() = default;
    // Null when the id is unknown.
    virtual const AssetShape* Find(const std::string& id) const = 0;
    // The collider triangles of the asset named by the shape's id, in the
    // asset's placed space.
    virtual std::vector<physics::Triangle> BuildCollider(const AssetShape& shape) const = 0;
    // Changes whenever what Find, BuildCollider or Descriptor return may have.
    virtual std::uint64_t Revision() const = 0;
    virtual const AssetDescriptor* Descriptor(const std::string& id) const = 0;
};

class CollisionCatalog final : public AssetShapes {
public:
    const AssetShape* Find(const std::string& id) const override;
    // An id the catalogue does not hold gives the unit box: X and Z from -0.5
    // to 0.5, Y from 0 to 1.
    std::vector<physics::Triangle> BuildCollider(const AssetShape& shape) const override;
    std::uint64_t Revision() const override { return revision; }
    const AssetDescriptor* Descriptor(const std::string& id) const override;

    // Replaces the whole content from the library folder; the outcome is in
    // `problems` and `skipped`. An empty rules path means the folder's
    // "biblioteca.settings". Pointers handed out before stay valid only until
    // the next Load.
    void Load(const std::filesystem::path& library, const std::vector<AssetBehaviour>& behaviours,
              const std::filesystem::path& rules);
    const CollisionAsset* Asset(const std::string& id) const;

    std::vector<CollisionAsset> assets;  // load order
    std::vector<AssetShape> shapes;      // parallel to assets
    std::map<std::string, std::uint64_t> index;
    std::vector<Error> problems;  // of the last Load, in the order met
    std::uint64_t skipped = 0;    // packages the rules or "publicar" left out
    std::uint64_t revision = 0;   // Load calls made
};

// The 1 m box standing on the origin that stands in for an unknown asset.
std::vector<physics::Triangle> UnitBoxCollider();

}  // namespace quorin::core
