#pragma once
// CPU collision of one compiled object package, without a graphics device:
// the manifest "asset.quorin", the compiled bundle (".qrnasset") it names,
// the package geometry and the behaviour profiles. Processes that load no GPU
// models, such as the dedicated server, get asset collision from here.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asset_pipeline/asset_descriptor.h"
#include "core/foundation/error.h"
#include "core/foundation/math_types.h"
#include "core/gpu_assets/collider_triangles.h"
#include "core/physics/shapes/collider_build.h"

namespace quorin::core {

struct CollisionAsset {
    // First, so that a pointer to the asset serves as one to its descriptor.
    AssetDescriptor descriptor;
    float size = 0.0f;
    bool keepPivot = false;
    Matrix placement{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                     0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    BoundingBox bounds;              // placed space
    std::vector<Float3> hullPoints;  // model space
    std::vector<Float3> meshPoints;  // model space, three per triangle
    physics::ColliderSource source;  // every mesh of the bundle
    std::string warning;             // non-fatal notes, joined with "; "

    CollisionAsset() = default;
    CollisionAsset(CollisionAsset&&) noexcept = default;
    CollisionAsset& operator=(CollisionAsset&&) noexcept = default;
    CollisionAsset(const CollisionAsset&) = delete;
    CollisionAsset& operator=(const CollisionAsset&) = delete;

    // Computed anew on every call.
    std::vector<physics::Triangle> Collider() const;
};

struct CollisionAssetResult {
    std::optional<CollisionAsset> asset;
    Error error;  // code 0 and empty texts when the asset is present
};

// `manifest` is the package's "asset.quorin"; its folder is the package.
CollisionAssetResult LoadCollisionAsset(const std::filesystem::path& manifest,
                                        const std::vector<AssetBehaviour>& behaviours);

// The expected header word, or the same word under the earlier product name.
bool SameFileHeader(std::string_view actual, std::string_view expected);

}  // namespace quorin::core
