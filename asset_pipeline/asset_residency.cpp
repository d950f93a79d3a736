// Residency of the catalogue: what is loaded, unloading idle object packages
// within a byte budget, and releasing everything the library loaded.
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/model.h"
#include "core/render/bundle_upload.h"
#include "core/render/surface_registry.h"

namespace quorin::core {

// Animations are freed whoever owns the model; textures and meshes go only when the entry owns it.
// A borrowed model, such as a tree's trunk, is just forgotten by the reset at the end. `released`
// belongs to the caller and spans a whole pass over several entries, while `met` covers this one
// model.
void ReleaseAssetModel(SceneAsset& entry, std::set<unsigned>& released) {
    if (entry.animations != nullptr) {
        UnloadModelFileAnimations(entry.animations, entry.animationCount);
        entry.animations = nullptr;
        entry.animationCount = 0;
    }
    if (entry.ownsModel) {
        Model& model = entry.model;
        std::set<unsigned> met;
        for (int m = 0; m < model.materialCount && model.materials != nullptr; ++m) {
            Material& material = model.materials[m];
            for (int k = 0; k < kMaterialMaps && material.maps != nullptr; ++k) {
                Texture& texture = material.maps[k].texture;
                // Several maps of a model can hold one texture, so `met` lets its id through once
                // per model. An id that ReleaseBundleTexture takes care of does not enter
                // `released`.
                if (!OwnsTexture(texture) || !met.insert(texture.id).second) continue;
                const unsigned id = texture.id;
                if (ReleaseBundleTexture(texture)) continue;
                // One texture may be shared by several entries of one pass.
                if (released.insert(id).second) ReleaseTexture(texture, 0);
            }
            DetachSurface(material);
        }
        if (model.meshCount > 0) ReleaseModel(model, 0);
    }
    entry.model = Model{};
}

// Retired entries count nowhere, and listed ones without a loaded model add no bytes.
// residentBytes is the figure stored with the entry; the mesh sums are worked out here from the
// arrays present.
AssetLibrary::Residency AssetLibrary::MeasureResidency() const {
    Residency r;
    for (const SceneAsset& entry : entries) {
        if (entry.retired) continue;
        ++r.entries;
        if (entry.listedOnly) ++r.listedOnly;
        if (!entry.loaded) continue;
        ++r.loaded;
        r.residentBytes += entry.residentBytes;
        for (int i = 0; i < entry.model.meshCount && entry.model.meshes != nullptr; ++i) {
            const Mesh& mesh = entry.model.meshes[i];
            // Starts with three position floats. With normals and one set of texcoords a vertex
            // takes 12 + 12 + 8 = 32 bytes, so 1000 vertices and 500 indexed triangles make 32000
            // + 3000 bytes.
            std::uint64_t perVertex = 12;
            if (mesh.normals != nullptr) perVertex += 12;
            if (mesh.texcoords != nullptr) perVertex += 8;
            if (mesh.texcoords2 != nullptr) perVertex += 8;
            if (mesh.tangents != nullptr) perVertex += 16;
            if (mesh.colors != nullptr) perVertex += 4;
            std::uint64_t bytes =
                static_cast<std::uint64_t>(std::max(mesh.vertexCount, 0)) * perVertex;
            if (mesh.indices != nullptr) {
                bytes += 6 * static_cast<std::uint64_t>(std::max(mesh.triangleCount, 0));
            }
            // A mesh held in both memories counts in both sums.
            if (mesh.vertices != nullptr) r.cpuMeshBytes += bytes;
            if (mesh.vaoId != 0) r.gpuMeshBytes += bytes;
        }
    }
    return r;
}

// Unloads idle packages, longest unused first, until the total fits the budget. With 60, 50 and 40
// bytes loaded and a budget of 100, dropping the oldest, of 60, leaves 90 and the loop stops.
int AssetLibrary::Trim(const std::set<std::string>& inUse, double now, std::uint64_t budget,
                       double minAge) {
    clock = now;
    std::uint64_t total = 0;
    std::vector<std::pair<double, std::size_t>> candidates;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SceneAsset& entry = entries[i];
        if (!entry.loaded || entry.manifestPath.empty() || entry.treeIndex >= 0) continue;
        total += entry.residentBytes;
        // A package in use still weighs on the total but cannot be chosen; its idle time starts
        // from this call.
        if (inUse.count(entry.id) != 0) {
            entry.lastUse = now;
        } else if (now - entry.lastUse >= minAge) {
            candidates.emplace_back(entry.lastUse, i);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    int unloaded = 0;
    for (const auto& [lastUse, i] : candidates) {
        if (total <= budget) break;
        total -= entries[i].residentBytes;
        UnloadPackage(static_cast<long long>(i));
        ++unloaded;
    }
    if (unloaded > 0) Changed();
    return unloaded;
}

// The entry keeps its place in the list, so indices held by Trim stay valid while it unloads
// several.
void AssetLibrary::UnloadPackage(long long index) {
    if (index < 0 || static_cast<unsigned long long>(index) >= entries.size()) return;
    SceneAsset& entry = entries[static_cast<std::size_t>(index)];
    if (!entry.loaded || entry.manifestPath.empty() || entry.treeIndex >= 0 || entry.listedOnly) {
        return;
    }
    std::set<unsigned> released;
    ReleaseAssetModel(entry, released);
    entry.loaded = false;
    entry.unloaded = true;
    entry.listedOnly = true;
    // The model is gone, so the entry takes a new load number, as it does when a tree is
    // registered.
    entry.loadGeneration = NextLoadGeneration();
    deferred[entry.id] = entry.manifestPath;
}

void AssetLibrary::Release() {
    for (AssembledTree& tree : trees) ReleaseAssembledTree(tree);
    trees.clear();
    if (leafMaterial.maps != nullptr || leafMaterial.shader.id != 0) {
        // The program is freed by itself and cleared, so ReleaseMaterial receives a material that
        // no longer refers to it.
        ReleaseShader(leafMaterial.shader, 0);
        leafMaterial.shader = Shader{};
        ReleaseMaterial(leafMaterial, 0);
        leafMaterial = Material{};
    }
    std::set<unsigned> released;
    for (SceneAsset& entry : entries) ReleaseAssetModel(entry, released);
    entries.clear();
    // Must come before index.clear() below, or there would be nothing left to write.
    if (indexDirty && !indexFile.empty() && indexRead) {
        WriteIndex();
        indexDirty = false;
    }
    deferred.clear();
    requests.clear();
    // Running preparations finish unobserved; their results are dropped.
    inFlight.clear();
    index.clear();
    knownBounds.clear();
    indexRead = false;
    indexDirty = false;
    // RegisterTree mixes this number into what it hands to Resolve, so a later entry at the same
    // position gets a different value.
    generation = NextLibraryGeneration();
}

}  // namespace quorin::core
