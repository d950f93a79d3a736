/*
 * Answers collision questions about assets from the world runtime's library, keeping a filled
 * shape for each id that was found. Find refills a stored shape when the library revision, the
 * collision kind or the game-controlled flag has changed. BuildCollider, Revision and Descriptor
 * skip the cache and ask the runtime at each call. Triangles come from AssetCollider, which feeds
 * either the loaded model's meshes or the asset's own mesh source into the collider builder.
 */
#include "core/world/library_shapes.h"

#include "asset_pipeline/asset_library.h"
#include "core/world/world_runtime.h"

namespace quorin::core {

namespace {

// The CPU copies of a loaded model's meshes; meshes without them add nothing.
physics::ColliderSource ModelSource(const Model& model) {
    physics::ColliderSource source;
    for (int m = 0; m < model.meshCount; ++m) {
        const Mesh& mesh = model.meshes[m];
        if (mesh.vertices == nullptr || mesh.vertexCount <= 0) continue;
        // A mesh's indices count from its own first vertex, so they are shifted by the vertices
        // gathered before it: after a mesh of 100 vertices, index 5 becomes 105.
        const auto base = static_cast<std::uint32_t>(source.positions.size() / 3);
        source.positions.insert(source.positions.end(), mesh.vertices,
                                mesh.vertices + 3 * static_cast<std::size_t>(mesh.vertexCount));
        const std::size_t corners = 3 * static_cast<std::size_t>(mesh.triangleCount);
        if (mesh.indices != nullptr) {
            for (std::size_t i = 0; i < corners; ++i)
                source.indices.push_back(base + mesh.indices[i]);
        } else {
            const std::size_t count = static_cast<std::size_t>(mesh.vertexCount);
            // Without an index list, vertices in a row form triangles, and a remainder is left
            // out: 10 vertices give 9 indices.
            for (std::size_t i = 0; i < count - count % 3; ++i) {
                source.indices.push_back(base + static_cast<std::uint32_t>(i));
            }
        }
    }
    return source;
}

}  // namespace

std::vector<physics::Triangle> AssetCollider(const SceneAsset& asset) {
    const bool hasModel = asset.loaded && asset.model.meshCount > 0;
    return ColliderTriangles(asset.collision, asset.bounds,
                             hasModel ? ModelSource(asset.model) : asset.meshSource,
                             asset.transform, asset.hullPoints, asset.compoundTriangles);
}

const AssetShape* LibraryShapes::Find(const std::string& id) const {
    const SceneAsset* asset = runtime_->FindAsset(id);
    if (asset == nullptr) return nullptr;
    Cached& entry = cache_[id];
    const std::uint64_t revision = runtime_->library.revision;
    // The kind and the flag are compared besides the revision, so changing either refills the
    // entry under an unchanged revision. Bounds, transform and hull points are refreshed only
    // along with one of these three.
    if (entry.valid && entry.revision == revision && entry.shape.collision == asset->collision &&
        entry.shape.gameControlled == asset->gameControlled) {
        return &entry.shape;
    }
    entry.shape.id = asset->id;
    entry.shape.collision = asset->collision;
    entry.shape.gameControlled = asset->gameControlled;
    entry.shape.bounds = asset->bounds;
    entry.shape.placement = asset->transform;
    entry.shape.hullPoints = asset->hullPoints;
    entry.revision = revision;
    entry.valid = true;
    return &entry.shape;
}

std::vector<physics::Triangle> LibraryShapes::BuildCollider(const AssetShape& shape) const {
    const SceneAsset* asset = runtime_->FindAsset(shape.id);
    return asset != nullptr ? AssetCollider(*asset) : UnitBoxCollider();
}

std::uint64_t LibraryShapes::Revision() const { return runtime_->library.revision; }

const AssetDescriptor* LibraryShapes::Descriptor(const std::string& id) const {
    return runtime_->FindAsset(id);
}

}  // namespace quorin::core
